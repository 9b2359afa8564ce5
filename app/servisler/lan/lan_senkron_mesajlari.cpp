/*
 * Writes and reads the JSON lines of the LAN sync port. Builders chain members through JsonYazici,
 * so the order of the calls is the order of the keys on the wire; lists are made of entries
 * serialized beforehand and embedded as raw bytes. Readers take typed fields through the
 * mesaj_alani helpers, and indexDataOku sorts the entries of an answer into live, deleted and
 * skipped ones. The free functions keep no state between calls; DosyaYanitiAkisi does, and its
 * cipher moves on with each line. satirBasindakiTip and istekSatiriSiniri can together give a
 * line's size limit from its opening bytes, without parsing JSON.
 */
#include "servisler/lan/lan_senkron_mesajlari.h"

#include "servisler/lan/json_yazici.h"
#include "servisler/lan/mesaj_alanlari.h"
#include "veritabani/sql_deger.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kavilo::lan_senkron {

namespace {

using Yazici = JsonYazici;

QByteArray yalnizTip(const char *t) { return Yazici(t).bitir(); }

// The names are data rather than fixed keys, so each goes through jsonMetniEkle for its quotes and
// escapes before it becomes a member name. One pair ("a", {2, 10}) gives
// {"a":{"adet":2,"boyut":10}}.
QByteArray ozetNesnesi(const OzetTablosu &t) {
  Yazici y;
  for (const auto &[ad, ab] : t) {
    QByteArray anahtar;
    jsonMetniEkle(anahtar, ad);
    y.uyeler(anahtar + ':' + Yazici().sayi("adet", ab.adet).sayi("boyut", ab.boyut).bitir());
  }
  return y.bitir();
}

using mesaj_alani::diziOku;
using mesaj_alani::metinOku;
using mesaj_alani::secimliMetinOku;
using mesaj_alani::tamsayiOku;

// Keeps order and duplicates. An element of another type is passed over instead of ending the
// read, so the result can be shorter than the array: ["a",1,"b"] gives a and b.
QStringList metinElemanlari(const QJsonArray &a) {
  QStringList l;
  l.reserve(a.size());
  for (const QJsonValue &v : a)
    if (v.isString())
      l << v.toString();
  return l;
}

// The bit of `alan` when the member `anahtar` of `o` is absent or null.
unsigned eksikBiti(const QJsonObject &o, QLatin1StringView anahtar, IndeksGirdisi::Alan alan) {
  // value() gives Undefined for a missing key and Null for an explicit null, so both are tested. A
  // present value of the wrong type sets no bit here; the typed reader of that field deals with
  // it.
  const QJsonValue v = o.value(anahtar);
  return v.isUndefined() || v.isNull() ? unsigned(alan) : 0u;
}

// Expects a non-empty `uuid` already read by indexDataOku. "thumbnail_yolu" is not taken from the
// peer, so thumbnailYolu stays empty in an entry read here, although canliGirdiYaz writes that
// key.
IndeksGirdisi canliGirdiOku(const QJsonObject &o, const QString &uuid) {
  IndeksGirdisi g;
  g.uuid = uuid;
  // Taken from the raw object because the reads below turn an absent member into "" or 0, which
  // can no longer be told from a value the peer really sent. An entry without "tur" and "boyut"
  // gets 1 | 2 = 3.
  g.eksik = eksikBiti(o, QLatin1StringView("tur"), IndeksGirdisi::eksikTur) |
            eksikBiti(o, QLatin1StringView("boyut"), IndeksGirdisi::eksikBoyut) |
            eksikBiti(o, QLatin1StringView("dosya_adi"), IndeksGirdisi::eksikDosyaAdi) |
            eksikBiti(o, QLatin1StringView("klasor_yolu"), IndeksGirdisi::eksikKlasorYolu) |
            eksikBiti(o, QLatin1StringView("goreli_yol"), IndeksGirdisi::eksikGoreliYol);
  g.tur = metinOku(o, QLatin1StringView("tur"));
  g.boyut = tamsayiOku(o, QLatin1StringView("boyut")).value_or(0);
  // A text that is not a date leaves `tarih` none and keeps the entry; one badly formed date does
  // not cost the whole answer.
  if (const auto t = secimliMetinOku(o, QLatin1StringView("tarih")))
    g.tarih = tarihOku(*t);
  g.dosyaAdi = metinOku(o, QLatin1StringView("dosya_adi"));
  g.klasorYolu = metinOku(o, QLatin1StringView("klasor_yolu"));
  g.goreliYol = metinOku(o, QLatin1StringView("goreli_yol"));
  g.albumAdi = secimliMetinOku(o, QLatin1StringView("album_adi"));
  g.paylasilanAlbum = secimliMetinOku(o, QLatin1StringView("paylasilan_album"));
  g.sure = tamsayiOku(o, QLatin1StringView("sure")).value_or(0);
  // The media reader has an exception type of its own. It is turned into MesajTurHatasi so that
  // callers have a single type to catch for a malformed message.
  try {
    g.medya = MedyaBilgiJson::oku(o);
  } catch (const MedyaBilgiTurHatasi &e) {
    throw MesajTurHatasi(e.what());
  }
  g.imza = metinOku(o, QLatin1StringView("imza"));
  return g;
}

} // namespace

// ---- value forms

QString tarihYaz(const QDateTime &tarih) {
  // An invalid date becomes an empty text, which tarihOku reads back as none because it is shorter
  // than 19 characters.
  if (!tarih.isValid())
    return {};
  const QDateTime yerel = tarih.toLocalTime();
  const QDate g = yerel.date();
  // The buffer below has room for exactly four year digits: year 12345 would come out as 2345, and
  // a negative year would not give digits at all. Such years take the slower general formatter.
  if (g.year() < 1000 || g.year() > 9999)
    return yerel.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  // The usual years written by hand, digit by digit ("yyyy-MM-ddTHH:mm:ss.zzz"): a
  // whole index has one date per entry.
  const QTime s = yerel.time();
  // Left uninitialized, so the digit groups and the separators together must cover all 23 cells:
  // the separators take 4, 7, 10, 13, 16 and 19, the digits the rest.
  char16_t b[23];
  // Fills the field from its last digit to its first, which pads with zeros on the left: yaz(20,
  // 3, 7) writes 007.
  const auto yaz = [&b](int bas, int basamak, int deger) {
    for (int i = bas + basamak - 1; i >= bas; --i, deger /= 10)
      b[i] = char16_t(u'0' + deger % 10);
  };
  yaz(0, 4, g.year());
  yaz(5, 2, g.month());
  yaz(8, 2, g.day());
  yaz(11, 2, s.hour());
  yaz(14, 2, s.minute());
  yaz(17, 2, s.second());
  yaz(20, 3, s.msec());
  b[4] = b[7] = u'-';
  b[10] = u'T';
  b[13] = b[16] = u':';
  b[19] = u'.';
  return QString(reinterpret_cast<const QChar *>(b), 23);
}

// Checks the fixed 19 characters first, then the optional fraction and zone, and leaves calendar
// ranges to QDate and QTime. `sayi` checks nothing itself, so it may only be called on positions
// already known to hold digits.
std::optional<QDateTime> tarihOku(const QString &metin) {
  // yyyy-MM-ddTHH:mm:ss, then .f to .fffffffff, then Z or ±hh:mm; one final line feed is
  // allowed, as a regular expression's "$" allows it.
  const auto *p = reinterpret_cast<const char16_t *>(metin.constData());
  qsizetype n = metin.size();
  if (n > 0 && p[n - 1] == u'\n')
    --n;
  // The bound is part of the test, so scans may run up to the end of the text without a check of
  // their own. Only ASCII digits count, since `sayi` computes with the distance from '0'.
  const auto rakamMi = [&](qsizetype i) { return i < n && p[i] >= u'0' && p[i] <= u'9'; };
  const auto sayi = [&](qsizetype i, int k) {
    int v = 0;
    for (int j = 0; j < k; ++j)
      v = v * 10 + (p[i + j] - u'0');
    return v;
  };
  // 'd' stands for a digit, any other character for itself. Only the shape is tested here:
  // 2024-02-31T10:00:00 passes and is refused later by gun.isValid().
  static constexpr char kKalip[] = "dddd-dd-ddTdd:dd:dd";
  if (n < 19)
    return std::nullopt;
  for (qsizetype i = 0; i < 19; ++i)
    if (kKalip[i] == 'd' ? !rakamMi(i) : p[i] != char16_t(kKalip[i]))
      return std::nullopt;
  qsizetype i = 19;
  int milisaniye = 0;
  if (i < n && p[i] == u'.') {
    qsizetype k = 0;
    while (rakamMi(i + 1 + k))
      ++k;
    if (k < 1 || k > 9)
      return std::nullopt;
    // Digits after the third are cut, not rounded, and missing ones count as 0: ".5" gives 500 and
    // ".1239" gives 123.
    for (qsizetype j = 0; j < 3; ++j)
      milisaniye = milisaniye * 10 + (j < k ? p[i + 1 + j] - u'0' : 0);
    i += 1 + k;
  }
  enum class Bolge {
    yerel,
    utc,
    fark
  } bolge = Bolge::yerel;
  int fark = 0;
  // The end of the text is tested first because the other branches read p[i]. Anything left over
  // that is not exactly one zone form refuses the whole text.
  if (i == n) {
    bolge = Bolge::yerel;
  } else if (p[i] == u'Z' && i + 1 == n) {
    bolge = Bolge::utc;
  } else if ((p[i] == u'+' || p[i] == u'-') && n - i == 6 && rakamMi(i + 1) && rakamMi(i + 2) && p[i + 3] == u':' &&
             rakamMi(i + 4) && rakamMi(i + 5)) {
    const int saatFarki = sayi(i + 1, 2);
    const int dakikaFarki = sayi(i + 4, 2);
    if (saatFarki > 23 || dakikaFarki > 59)
      return std::nullopt;
    // The sign applies to hours and minutes together: "-05:30" gives (18000 + 1800) * -1 = -19800
    // seconds.
    fark = (saatFarki * 3600 + dakikaFarki * 60) * (p[i] == u'-' ? -1 : 1);
    bolge = Bolge::fark;
  } else {
    return std::nullopt;
  }
  const QDate gun(sayi(0, 4), sayi(5, 2), sayi(8, 2));
  const QTime saat(sayi(11, 2), sayi(14, 2), sayi(17, 2), milisaniye);
  // Refuses values that fit the pattern but do not exist, such as month 13, hour 24 or second 60.
  if (!gun.isValid() || !saat.isValid())
    return std::nullopt;
  QDateTime t;
  if (bolge == Bolge::yerel)
    t = QDateTime(gun, saat);
  else if (bolge == Bolge::utc)
    t = QDateTime(gun, saat, QTimeZone::utc());
  else
    t = QDateTime(gun, saat, QTimeZone(fark));
  // Catches what the checks above let through, such as an offset within 23:59 that lies outside
  // the range QTimeZone supports.
  if (!t.isValid())
    return std::nullopt;
  return t;
}

// ---- builders

QByteArray syncAuth(const QString &guvenToken) {
  return Yazici(tip::syncAuth).metin("guven_token", guvenToken).bitir();
}
QByteArray syncApproved() { return yalnizTip(tip::syncApproved); }
QByteArray syncRejected() {
  return Yazici(tip::syncRejected).metin("mesaj", QString::fromUtf8(kReddedildiMesaji)).bitir();
}
QByteArray ozetIstek() { return yalnizTip(tip::ozetIstek); }

QByteArray ozetData(const OzetTablosu &kategoriler, const OzetTablosu &klasorler) {
  return Yazici(tip::ozetData)
      .ham("kategoriler", ozetNesnesi(kategoriler))
      .ham("klasorler", ozetNesnesi(klasorler))
      .bitir();
}

QByteArray indexRequest(std::optional<qint64> sinceMs, const std::optional<QStringList> &kategoriler) {
  Yazici y(tip::indexRequest);
  // A list that is present but empty is still written; indexRequestOku reads it like a missing
  // key, as all kinds.
  if (kategoriler)
    y.metinler("kategoriler", *kategoriler);
  if (sinceMs)
    y.sayi("sinceMs", *sinceMs);
  return y.bitir();
}

QByteArray canliGirdi(const IndeksGirdisi &g) {
  QByteArray o;
  canliGirdiEkle(o, g);
  return o;
}

namespace {

// The members of a live entry in the wire's order, for an entry read as values or
// straight from a stored row.
template <typename G>
void canliGirdiYaz(QByteArray &o, const G &g, const QString &tarih) {
  Yazici y(o);
  y.metin("uuid", g.uuid)
      .metin("tur", g.tur)
      .sayi("boyut", g.boyut)
      .metin("tarih", tarih)
      .metin("dosya_adi", g.dosyaAdi)
      .metin("klasor_yolu", g.klasorYolu)
      .metin("goreli_yol", g.goreliYol)
      .metin("thumbnail_yolu", g.thumbnailYolu)
      .metinYaDaNull("album_adi", g.albumAdi);
  // An std::optional and a pointer are tested and dereferenced alike, which lets one template
  // serve both entry forms and keeps their bytes equal.
  if (g.paylasilanAlbum)
    y.metin("paylasilan_album", *g.paylasilanAlbum);
  // Leaving out a duration of 0 and an empty `imza` loses nothing: canliGirdiOku reads the missing
  // members back as 0 and "".
  if (g.sure > 0)
    y.sayi("sure", g.sure);
  y.medya(g.medya);
  if (!g.imza.isEmpty())
    y.metin("imza", g.imza);
  y.mantik("silindi", false).bitir();
}

} // namespace

void canliGirdiEkle(QByteArray &o, const IndeksGirdisi &g) {
  // An entry without a date still carries the "tarih" key, with an empty text that the reader
  // turns back into none.
  canliGirdiYaz(o, g, g.tarih ? tarihYaz(*g.tarih) : QString());
}

void canliGirdiEkle(QByteArray &o, const HamIndeksGirdisi &g) {
  canliGirdiYaz(o, g, tarihYaz(vt::saniyeTarih(g.tarihSaniye)));
}

QByteArray silinmisGirdi(const QString &uuid) {
  QByteArray o;
  silinmisGirdiEkle(o, uuid);
  return o;
}

void silinmisGirdiEkle(QByteArray &o, const QString &uuid) {
  // No other members are needed: indexDataOku tests "silindi" before it would read the rest of an
  // entry.
  Yazici(o).metin("uuid", uuid).mantik("silindi", true).bitir();
}

void silinmisGirdiEkle(QByteArray &o, QByteArrayView uuid) {
  Yazici(o).metin("uuid", uuid).mantik("silindi", true).bitir();
}

QByteArray gunEtiketiGirdi(const GunEtiketiGirdisi &e) {
  return Yazici()
      .metin("klasor", e.klasor)
      .metin("gun", e.gun)
      .metin("etiket", e.etiket)
      .sayi("guncellemeMs", e.guncellemeMs)
      .bitir();
}

QByteArray indexData(const QList<QByteArray> &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                     const QString &cihazAdi) {
  // Both forms end in the same writer, so the key order of "index_data" is kept in one place.
  return indexDataBirlesik(ogeler.join(','), gunEtiketleri, tam, damga, cihazAdi);
}

QByteArray indexDataBirlesik(const QByteArray &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                             const QString &cihazAdi) {
  return Yazici(tip::indexData)
      .birlesikDizi("ogeler", ogeler)
      .dizi("gun_etiketleri", gunEtiketleri)
      .mantik("tam", tam)
      .sayi("damga", damga)
      .metin("cihazAdi", cihazAdi)
      .bitir();
}

// Without "damga" and "cihazAdi" the reader gets 0 and "", while the explicit "tam" makes it set
// tamVar.
QByteArray indexDataBilinmeyenCihaz() { return Yazici(tip::indexData).ham("ogeler", "[]").mantik("tam", true).bitir(); }
QByteArray yedekListeIstek() { return yalnizTip(tip::yedekListeIstek); }
QByteArray yedekListe(const QStringList &uuidler) {
  return Yazici(tip::yedekListe).metinler("uuidler", uuidler).bitir();
}
QByteArray esitlenenIstek() { return yalnizTip(tip::esitlenenIstek); }

QList<QByteArray> esitlenenGirdileri(const QList<EsitlenenGirdisi> &ogeler) {
  QList<QByteArray> l;
  l.reserve(ogeler.size());
  for (const auto &o : ogeler)
    l << Yazici()
             .metin("uuid", o.uuid)
             .metin("kaynak_uuid", o.kaynakUuid)
             .metin("tur", o.tur)
             .sayi("boyut", o.boyut)
             .metin("tarih", tarihYaz(o.tarih))
             .metin("dosya_adi", o.dosyaAdi)
             .bitir();
  return l;
}

QByteArray esitlenenYanit(const QList<EsitlenenGirdisi> &ogeler) {
  return Yazici(tip::esitlenenYanit).dizi("ogeler", esitlenenGirdileri(ogeler)).bitir();
}

// ogeVarMiSatiriOku matches the exact opening and closing bytes of this line. A member added here
// would send every such line to the general JSON reader instead.
QByteArray ogeVarMi(const QStringList &uuidler) { return Yazici(tip::ogeVarMi).metinler("uuidler", uuidler).bitir(); }
QByteArray ogeVarMi(const std::vector<QByteArrayView> &uuidler) {
  return Yazici(tip::ogeVarMi).metinler("uuidler", uuidler).bitir();
}
QByteArray ogeVarYanit(const QStringList &yok) { return Yazici(tip::ogeVarYanit).metinler("yok", yok).bitir(); }
QByteArray thumbnailRequest(const QString &uuid) { return Yazici(tip::thumbnailRequest).metin("uuid", uuid).bitir(); }

QByteArray thumbnailData(const QString &uuid, const QByteArray &bayt) {
  return Yazici(tip::thumbnailData).metin("uuid", uuid).base64("bytes", bayt).bitir();
}

QByteArray thumbnailBatchRequest(const QStringList &uuidler) {
  return Yazici(tip::thumbnailBatchRequest).metinler("uuidler", uuidler).bitir();
}

QByteArray thumbnailBatchData(const QByteArray &zip) {
  return Yazici(tip::thumbnailBatchData).base64("bytes", zip).bitir();
}

QByteArray fileRequest(const QString &uuid, bool yedek) {
  Yazici y(tip::fileRequest);
  y.metin("uuid", uuid);
  // Only true is written, since dogruMu reads a missing key as false.
  if (yedek)
    y.mantik("yedek", true);
  return y.bitir();
}

// `sira` counts from 0 and `toplam` is the number of lines, so the last line has "chunk" equal to
// "toplam_chunk" - 1. The file's details are repeated in each line, so each can be read without
// the ones before it.
QByteArray fileData(const DosyaBasligi &b, const QByteArray &parca, qint64 sira, qint64 toplam) {
  return Yazici(tip::fileData)
      .metin("uuid", b.uuid)
      .base64("bytes", parca)
      .sayi("chunk", sira)
      .sayi("toplam_chunk", toplam)
      .metin("dosya_adi", b.dosyaAdi)
      .metin("klasor_yolu", b.klasorYolu)
      .metin("goreli_yol", b.goreliYol)
      .metin("tur", b.tur)
      .sayi("boyut", b.boyut)
      .metin("tarih", tarihYaz(b.tarih))
      .metinYaDaNull("album_adi", b.albumAdi)
      .bitir();
}

// Keeps the shape of a delivery of one chunk, but with empty "bytes". fileDataOku gives an empty
// `bayt`, a `toplam` of 1 and no `boyut` for it.
QByteArray fileDataReddi(const QString &uuid) {
  return Yazici(tip::fileData)
      .metin("uuid", uuid)
      .ham("bytes", "\"\"")
      .sayi("chunk", 0)
      .sayi("toplam_chunk", 1)
      .bitir();
}

QList<QByteArray> fileDataSatirlari(const DosyaBasligi &baslik, const QByteArray &sifreliYuk) {
  const qint64 parca = LanTelSifreleme::kParcaBoyutu;
  // Division rounded up: with a chunk size P, a payload of 2P + 1 bytes gives 3P / P = 3 lines. An
  // empty payload would give 0, so the lower bound of 1 makes sure that the receiver still gets a
  // line.
  const qint64 toplam = std::max<qint64>(1, (sifreliYuk.size() + parca - 1) / parca);
  QList<QByteArray> satirlar;
  satirlar.reserve(toplam);
  // mid() stops at the end of the payload, so the last chunk may be shorter than the others.
  for (qint64 i = 0; i < toplam; ++i)
    satirlar << fileData(baslik, sifreliYuk.mid(i * parca, parca), i, toplam);
  return satirlar;
}

// Progress lives in the cipher alone; the header is kept beside it because each line repeats it.
DosyaYanitiAkisi::DosyaYanitiAkisi(DosyaBasligi baslik, const QString &guvenToken, qint64 dosyaBoyutu,
                                   const QByteArray &nonce)
    : baslik_(std::move(baslik)), sifreleyici_(guvenToken, dosyaBoyutu, nonce) {}

// Give the same device on each call, as the file is read on from one chunk to the next, and stop
// once bittiMi() is true.
QByteArray DosyaYanitiAkisi::sonrakiSatir(QIODevice &dosya) {
  // The number is taken before the chunk is made, because making it moves the cipher on; taken
  // afterwards, the first line would be numbered 1.
  const qint64 sira = sifreleyici_.siradakiParca();
  const QByteArray parca = sifreleyici_.sonrakiParca(dosya);
  return fileData(baslik_, parca, sira, sifreleyici_.toplamParca());
}

QByteArray klasorYonBildir(const QString &klasorAdi, const QString &yon, std::optional<bool> otoKabul) {
  Yazici y(tip::klasorYonBildir);
  y.metin("klasor_adi", klasorAdi).metin("yon", yon);
  // Tests whether a value is given, not whether it is true: false is sent as false, and only none
  // leaves the key out.
  if (otoKabul)
    y.mantik("oto_kabul", *otoKabul);
  return y.bitir();
}

QByteArray kayitliSayisiIstek() { return yalnizTip(tip::kayitliSayisiIstek); }
QByteArray kayitliSayisiData(qint64 adet) { return Yazici(tip::kayitliSayisiData).sayi("adet", adet).bitir(); }
QByteArray klasorListesiIstek() { return yalnizTip(tip::klasorListesiIstek); }

QList<QByteArray> klasorGirdileri(const QList<KlasorAyarGirdisi> &klasorler) {
  QList<QByteArray> l;
  l.reserve(klasorler.size());
  for (const auto &k : klasorler)
    l << Yazici()
             .metin("ad", k.ad)
             .metin("yon", k.yon)
             .mantik("otomatik_yedek", k.otomatikYedek)
             .mantik("sadece_wifi", k.sadeceWifi)
             .metin("izin_turu", k.izinTuru)
             .bitir();
  return l;
}

QByteArray klasorListesiData(const QList<KlasorAyarGirdisi> &klasorler) {
  return Yazici(tip::klasorListesiData).dizi("klasorler", klasorGirdileri(klasorler)).bitir();
}

QByteArray baglantiListeIstek(bool bildir) {
  Yazici y(tip::baglantiListeIstek);
  if (bildir)
    y.mantik("bildir", true);
  return y.bitir();
}

// `uyeler` is copied as it stands, without escaping or checks, so it must be finished members
// joined by commas, without the outer braces and without a "tip" of its own.
QByteArray baglantiListeData(QByteArrayView uyeler) {
  QByteArray b;
  // The frame needs 30 bytes: 8 for the opening, 19 for the kind and one each for the quote, the
  // comma and the brace.
  b.reserve(uyeler.size() + 40);
  b = "{\"tip\":\"";
  b += tip::baglantiListeData;
  b += '"';
  // The comma belongs to the members that follow; written without any, it would make the object
  // invalid JSON.
  if (!uyeler.isEmpty()) {
    b += ',';
    b.append(uyeler.data(), uyeler.size());
  }
  b += '}';
  return b;
}

QByteArray baglantiListeRed() { return Yazici(tip::baglantiListeData).mantik("red", true).bitir(); }

QByteArray karsiKlasorYonAyarla(const QString &klasorAdi, const std::optional<QString> &yon,
                                std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi) {
  Yazici y(tip::karsiKlasorYonAyarla);
  y.metin("klasor_adi", klasorAdi);
  if (yon)
    y.metin("yon", *yon);
  if (otomatikYedek)
    y.mantik("otomatik_yedek", *otomatikYedek);
  if (sadeceWifi)
    y.mantik("sadece_wifi", *sadeceWifi);
  return y.bitir();
}

QByteArray senkronTetikle(const QStringList &otoKabulKlasorler) {
  Yazici y(tip::senkronTetikle);
  y.metin("klasor_adi", QString());
  if (!otoKabulKlasorler.isEmpty())
    y.metinler("oto_kabul_klasorler", otoKabulKlasorler);
  return y.bitir();
}

QByteArray ogeSil(const QString &uuid) { return Yazici(tip::ogeSil).metin("uuid", uuid).bitir(); }
QByteArray syncDone() { return yalnizTip(tip::syncDone); }

// ---- readers

std::optional<QString> mesajTipi(const QJsonObject &m) { return secimliMetinOku(m, QLatin1StringView("tip")); }

QString syncAuthOku(const QJsonObject &m) { return metinOku(m, QLatin1StringView("guven_token")); }

IndeksIstegi indexRequestOku(const QJsonObject &m) {
  IndeksIstegi i;
  i.kategoriler = metinElemanlari(diziOku(m, QLatin1StringView("kategoriler")));
  const auto since = tamsayiOku(m, QLatin1StringView("sinceMs"));
  // The test sees the number already cut to an integer, so 0.9 becomes 0 and asks for the whole
  // index.
  if (since && *since > 0)
    i.sinceMs = since;
  return i;
}

QStringList uuidlerOku(const QJsonObject &m) { return metinElemanlari(diziOku(m, QLatin1StringView("uuidler"))); }

// A single pass over the raw bytes that gives up at the first deviation. None means "not in this
// form", not "invalid"; an empty list of keys gives an empty result, not none.
std::optional<QStringList> ogeVarMiSatiriOku(QByteArrayView satir) {
  static constexpr QByteArrayView kBas = R"({"tip":"oge_var_mi","uuidler":[)";
  static constexpr QByteArrayView kSon = "]}";
  // The size test keeps `son` from lying before `p`, on which the pointer arithmetic below relies.
  if (!satir.startsWith(kBas) || !satir.endsWith(kSon) || satir.size() < kBas.size() + kSon.size())
    return std::nullopt;
  const char *p = satir.data() + kBas.size();
  const char *const son = satir.data() + satir.size() - kSon.size();
  QStringList l;
  // Keys are 34 bytes with their quotes and comma.
  l.reserve((son - p) / 35 + 1);
  while (p < son) {
    // A comma is expected before each key but the first, and `p` does not move while the list is
    // empty. After a comma the next test demands an opening quote, so a trailing comma is refused.
    if (!l.isEmpty() && *p++ != ',')
      return std::nullopt;
    if (p >= son || *p++ != '"')
      return std::nullopt;
    const char *const bas = p;
    while (p < son && *p != '"') {
      // With escapes, control bytes and non-ASCII bytes refused, the raw bytes are the decoded
      // text and can be copied as Latin-1. The cast matters where char is signed: bytes from 0x80
      // up would otherwise be negative.
      const auto u = uchar(*p);
      if (u < 0x20 || u >= 0x7f || u == '\\')
        return std::nullopt;
      ++p;
    }
    // The closing quote was not found before the end of the list.
    if (p >= son)
      return std::nullopt;
    l << QString::fromLatin1(bas, p - bas);
    ++p; // the closing quote
  }
  return l;
}

QString uuidOku(const QJsonObject &m) { return metinOku(m, QLatin1StringView("uuid")); }

bool dogruMu(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  return v.isBool() && v.toBool();
}

KlasorYonBildirimi klasorYonBildirOku(const QJsonObject &m) {
  KlasorYonBildirimi b;
  b.klasorAdi = metinOku(m, QLatin1StringView("klasor_adi"));
  b.yon = metinOku(m, QLatin1StringView("yon"));
  const QJsonValue oto = m.value(QLatin1StringView("oto_kabul"));
  if (oto.isBool())
    b.otoKabul = oto.toBool();
  return b;
}

KarsiKlasorYonu karsiKlasorYonAyarlaOku(const QJsonObject &m) {
  KarsiKlasorYonu k;
  k.klasorAdi = metinOku(m, QLatin1StringView("klasor_adi"));
  k.yon = secimliMetinOku(m, QLatin1StringView("yon"));
  k.otomatikYedek = mesaj_alani::mantikOku(m, QLatin1StringView("otomatik_yedek"));
  k.sadeceWifi = mesaj_alani::mantikOku(m, QLatin1StringView("sadece_wifi"));
  return k;
}

SenkronTetigi senkronTetikleOku(const QJsonObject &m) {
  SenkronTetigi t;
  t.klasorAdi = metinOku(m, QLatin1StringView("klasor_adi"));
  // Read without diziOku, so a value of another type counts as absent instead of throwing.
  const QJsonValue l = m.value(QLatin1StringView("oto_kabul_klasorler"));
  if (l.isArray())
    t.otoKabulKlasorler = metinElemanlari(l.toArray());
  return t;
}

IndeksYaniti indexDataOku(const QJsonObject &m) {
  IndeksYaniti y;
  const QJsonValue tam = m.value(QLatin1StringView("tam"));
  // A value that is neither absent, null nor a boolean does not throw: "tam": 1 gives `tam` false
  // with `tamVar` true. An absent key gives true with `tamVar` false.
  y.tam = tam.isUndefined() || tam.isNull() || (tam.isBool() && tam.toBool());
  y.tamVar = !tam.isUndefined() && !tam.isNull();
  y.damga = tamsayiOku(m, QLatin1StringView("damga")).value_or(0);
  y.cihazAdi = metinOku(m, QLatin1StringView("cihazAdi"));
  const QJsonArray ogeler = diziOku(m, QLatin1StringView("ogeler"));
  y.canlilar.reserve(ogeler.size());
  for (const QJsonValue &v : ogeler) {
    if (!v.isObject())
      throw MesajTurHatasi("LanSenkron: \"ogeler\" öğesi nesne değil");
    const QJsonObject o = v.toObject();
    const QString uuid = metinOku(o, QLatin1StringView("uuid"));
    // An entry without a key cannot be matched to an item, so it is counted and passed over; a
    // "uuid" that is not a string still throws.
    if (uuid.isEmpty()) {
      ++y.atlanan;
      continue;
    }
    // Tested before the other fields are read, so a deleted entry needs only its key, and wrong
    // types in its other members do not matter.
    if (dogruMu(o, QLatin1StringView("silindi"))) {
      y.silinenler << uuid;
      continue;
    }
    y.canlilar << canliGirdiOku(o, uuid);
  }
  // Elements are read leniently, unlike "ogeler": one that is not an object is passed over, and a
  // member of the wrong type becomes "" or 0.
  for (const QJsonValue &v : diziOku(m, QLatin1StringView("gun_etiketleri"))) {
    if (!v.isObject())
      continue;
    const QJsonObject o = v.toObject();
    GunEtiketiGirdisi e;
    e.klasor = o.value(QLatin1StringView("klasor")).toString();
    e.gun = o.value(QLatin1StringView("gun")).toString();
    e.etiket = o.value(QLatin1StringView("etiket")).toString();
    const QJsonValue ms = o.value(QLatin1StringView("guncellemeMs"));
    // toInteger returns its default when the number is not a whole one that fits, so the default
    // is the value cut towards zero: 1700.9 gives 1700. The clamp comes before the cast because
    // converting a double outside the range of qint64 is undefined; 1e300 gives 9e18.
    e.guncellemeMs = ms.isDouble() ? ms.toInteger(qint64(std::clamp(ms.toDouble(), -9e18, 9e18))) : 0;
    y.gunEtiketleri << e;
  }
  return y;
}

// "chunk" is not handed on, so the caller has only the order of the lines to put the pieces
// together.
DosyaParcasi fileDataOku(const QJsonObject &m) {
  DosyaParcasi p;
  const QString bayt = metinOku(m, QLatin1StringView("bytes"));
  if (!bayt.isEmpty()) {
    // Qt's decoder accepts text without its padding, hence the separate length test: "QQ==" gives
    // one byte, "QQ" is refused. toLatin1 turns characters outside Latin-1 into '?', which is not
    // in the base64 alphabet and so fails too.
    auto cozum = QByteArray::fromBase64Encoding(bayt.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!cozum || bayt.size() % 4 != 0)
      throw MesajTurHatasi("LanSenkron: \"bytes\" base64 değil");
    p.bayt = std::move(*cozum);
  }
  p.toplam = tamsayiOku(m, QLatin1StringView("toplam_chunk")).value_or(1);
  p.dosyaAdi = metinOku(m, QLatin1StringView("dosya_adi"));
  // Stays optional, so that an absent size can be told from a size of 0.
  p.boyut = tamsayiOku(m, QLatin1StringView("boyut"));
  return p;
}

// ---- line limits

qint64 istekSatiriSiniri(QStringView t, qint64 uzunListe) {
  // The length of these lines grows with the number of keys, so the caller sets their limit.
  if (t == QLatin1StringView(tip::ogeVarMi) || t == QLatin1StringView(tip::thumbnailBatchRequest))
    return uzunListe;
  // The match is exact, and a kind missing from this list falls through to the general limit:
  // "sync_done" gets 4096 bytes, "klasor_yon_bildir" and unknown kinds 65536.
  static const QLatin1StringView kisalar[] = {
      QLatin1StringView(tip::indexRequest),       QLatin1StringView(tip::thumbnailRequest),
      QLatin1StringView(tip::fileRequest),        QLatin1StringView(tip::ogeSil),
      QLatin1StringView(tip::syncDone),           QLatin1StringView(tip::ozetIstek),
      QLatin1StringView(tip::yedekListeIstek),    QLatin1StringView(tip::esitlenenIstek),
      QLatin1StringView(tip::kayitliSayisiIstek), QLatin1StringView(tip::klasorListesiIstek),
      QLatin1StringView(tip::baglantiListeIstek)};
  for (const QLatin1StringView k : kisalar)
    if (t == k)
      return kKisaIstekSiniri;
  return kIstekSatiriSiniri;
}

// `bas` may be just the first part of a line, as long as it reaches the quote that closes the
// kind. The result points into `bas` and is valid only as long as those bytes are.
std::optional<QByteArrayView> satirBasindakiTip(QByteArrayView bas) {
  static constexpr QByteArrayView kBas = "{\"tip\":\"";
  if (!bas.startsWith(kBas))
    return std::nullopt;
  const QByteArrayView geri = bas.sliced(kBas.size());
  const qsizetype son = geri.indexOf('"');
  // `son` is -1 when the closing quote is not there and 0 for an empty kind. A backslash means
  // that the raw bytes are not the decoded text, or that the quote found was itself escaped: for
  // a\"b the search stops after a\.
  if (son <= 0 || geri.first(son).contains('\\'))
    return std::nullopt;
  return geri.first(son);
}

} // namespace kavilo::lan_senkron
