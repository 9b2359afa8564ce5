#include "servisler/lan/lan_senkron_mesajlari.h"

#include "servisler/lan/mesaj_alanlari.h"
#include "veritabani/sql_deger.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QTimeZone>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kavilo::lan_senkron {

namespace {

// Writes one object member by member in the order called.
class Yazici {
public:
  explicit Yazici(const char *tipAdi) : b_(sahip_) {
    b_ = "{\"tip\":\"";
    b_ += tipAdi;
    b_ += '"';
    bos_ = false;
  }
  Yazici() : b_(sahip_) { b_ = "{"; }
  // Writes at the end of `hedef` instead (bitir then gives nothing back).
  explicit Yazici(QByteArray &hedef) : b_(hedef) { b_ += '{'; }
  Yazici(const Yazici &) = delete;
  Yazici &operator=(const Yazici &) = delete;

  Yazici &metin(const char *anahtar, const QString &deger) {
    ad(anahtar);
    metinEkle(deger);
    return *this;
  }
  // A text given as UTF-8 bytes: written as its decoded form would be.
  Yazici &metin(const char *anahtar, QByteArrayView utf8) {
    ad(anahtar);
    utf8Ekle(utf8);
    return *this;
  }
  // `deger` an optional text or a pointer to one: none writes null.
  template <typename M>
  Yazici &metinYaDaNull(const char *anahtar, const M &deger) {
    if (!deger)
      return ham(anahtar, "null");
    return metin(anahtar, *deger);
  }
  Yazici &sayi(const char *anahtar, qint64 deger) {
    ad(anahtar);
    // QByteArray::number's digits, without a buffer of their own.
    char d[24];
    char *son = d + sizeof d, *p = son;
    quint64 u = deger < 0 ? 0 - quint64(deger) : quint64(deger);
    do {
      *--p = char('0' + u % 10);
      u /= 10;
    } while (u);
    if (deger < 0)
      *--p = '-';
    b_.append(p, son - p);
    return *this;
  }
  Yazici &mantik(const char *anahtar, bool deger) { return ham(anahtar, deger ? "true" : "false"); }
  Yazici &metinler(const char *anahtar, const QStringList &l) {
    ad(anahtar);
    b_ += '[';
    for (qsizetype i = 0; i < l.size(); ++i) {
      if (i)
        b_ += ',';
      metinEkle(l[i]);
    }
    b_ += ']';
    return *this;
  }
  // Texts given as UTF-8 bytes, written as their decoded forms would be.
  Yazici &metinler(const char *anahtar, const std::vector<QByteArrayView> &l) {
    ad(anahtar);
    qsizetype n = 2;
    for (const QByteArrayView v : l)
      n += v.size() + 3;
    b_.reserve(b_.size() + n);
    b_ += '[';
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (i)
        b_ += ',';
      utf8Ekle(l[i]);
    }
    b_ += ']';
    return *this;
  }
  // An array of elements already written and joined by commas.
  Yazici &birlesikDizi(const char *anahtar, const QByteArray &ogeler) {
    b_.reserve(b_.size() + ogeler.size() + 256);
    ad(anahtar);
    b_ += '[';
    b_ += ogeler;
    b_ += ']';
    return *this;
  }
  Yazici &dizi(const char *anahtar, const QList<QByteArray> &ogeler) {
    ad(anahtar);
    b_ += '[';
    b_ += ogeler.join(',');
    b_ += ']';
    return *this;
  }
  Yazici &ham(const char *anahtar, QByteArrayView json) {
    ad(anahtar);
    b_.append(json.data(), json.size());
    return *this;
  }
  // `veri` as a base64 text (the standard alphabet, padded, no line breaks: the form of
  // QByteArray::toBase64), encoded by OpenSSL straight into the line, several times faster
  // than Qt's for a file chunk. Room for the members after it is kept as well.
  Yazici &base64(const char *anahtar, QByteArrayView veri) {
    ad(anahtar);
    const qsizetype uzunluk = 4 * ((veri.size() + 2) / 3);
    const qsizetype bas = b_.size();
    b_.reserve(bas + uzunluk + 512);
    b_.resize(bas + uzunluk + 3); // the quotes and the encoder's closing NUL
    b_[bas] = '"';
    const int yazilan = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b_.data() + bas + 1),
                                        reinterpret_cast<const unsigned char *>(veri.data()), int(veri.size()));
    b_[bas + 1 + yazilan] = '"';
    b_.resize(bas + 2 + yazilan);
    return *this;
  }
  // The media members of `d` in their order, after members already written.
  Yazici &medya(const MedyaBilgiDegerleri &d) {
    const qsizetype bas = b_.size();
    MedyaBilgiJson::uyeleriEkle(b_, d);
    if (bos_ && b_.size() > bas) {
      b_.remove(bas, 1);
      bos_ = false;
    }
    return *this;
  }
  // Members already written as text, comma-separated ("" for none).
  Yazici &uyeler(const QByteArray &metinHali) {
    if (metinHali.isEmpty())
      return *this;
    if (!bos_)
      b_ += ',';
    b_ += metinHali;
    bos_ = false;
    return *this;
  }
  QByteArray bitir() {
    b_ += '}';
    return std::move(sahip_);
  }

private:
  // Printable ASCII without a quote or a backslash goes as it is; anything else through
  // jsonMetniEkle.
  void metinEkle(const QString &s) {
    const auto *p = reinterpret_cast<const char16_t *>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i)
      if (p[i] < 0x20 || p[i] >= 0x7f || p[i] == u'"' || p[i] == u'\\') {
        jsonMetniEkle(b_, s);
        return;
      }
    const qsizetype bas = b_.size();
    b_.resize(bas + n + 2);
    char *o = b_.data() + bas;
    *o++ = '"';
    for (qsizetype i = 0; i < n; ++i)
      *o++ = char(p[i]);
    *o = '"';
  }
  void utf8Ekle(QByteArrayView utf8) {
    for (const char c : utf8) {
      const auto u = uchar(c);
      if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
        jsonMetniEkle(b_, utf8MetniBomlarla(utf8));
        return;
      }
    }
    char *o = yer(utf8.size() + 2);
    *o++ = '"';
    if (!utf8.isEmpty())
      std::memcpy(o, utf8.data(), std::size_t(utf8.size()));
    o[utf8.size()] = '"';
  }
  // Room for `n` more bytes at the end, returned to be written.
  char *yer(qsizetype n) {
    const qsizetype bas = b_.size();
    b_.resize(bas + n);
    return b_.data() + bas;
  }
  // `"anahtar":`, after a comma unless it is the first member, in one step: a whole
  // index writes it for every member of every entry.
  void ad(const char *anahtar) {
    const auto n = qsizetype(std::strlen(anahtar));
    char *o = yer(n + (bos_ ? 3 : 4));
    if (!bos_)
      *o++ = ',';
    bos_ = false;
    *o++ = '"';
    std::memcpy(o, anahtar, std::size_t(n));
    o += n;
    *o++ = '"';
    *o = ':';
  }
  QByteArray sahip_;
  QByteArray &b_;
  bool bos_ = true;
};

QByteArray yalnizTip(const char *t) { return Yazici(t).bitir(); }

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

QStringList metinElemanlari(const QJsonArray &a) {
  QStringList l;
  l.reserve(a.size());
  for (const QJsonValue &v : a)
    if (v.isString())
      l << v.toString();
  return l;
}

IndeksGirdisi canliGirdiOku(const QJsonObject &o, const QString &uuid) {
  IndeksGirdisi g;
  g.uuid = uuid;
  g.tur = metinOku(o, QLatin1StringView("tur"));
  g.boyut = tamsayiOku(o, QLatin1StringView("boyut")).value_or(0);
  if (const auto t = secimliMetinOku(o, QLatin1StringView("tarih")))
    g.tarih = tarihOku(*t);
  g.dosyaAdi = metinOku(o, QLatin1StringView("dosya_adi"));
  g.klasorYolu = metinOku(o, QLatin1StringView("klasor_yolu"));
  g.goreliYol = metinOku(o, QLatin1StringView("goreli_yol"));
  g.albumAdi = secimliMetinOku(o, QLatin1StringView("album_adi"));
  g.paylasilanAlbum = secimliMetinOku(o, QLatin1StringView("paylasilan_album"));
  g.sure = tamsayiOku(o, QLatin1StringView("sure")).value_or(0);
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
  if (!tarih.isValid())
    return {};
  const QDateTime yerel = tarih.toLocalTime();
  const QDate g = yerel.date();
  if (g.year() < 1000 || g.year() > 9999)
    return yerel.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
  // The usual years written by hand, digit by digit ("yyyy-MM-ddTHH:mm:ss.zzz"): a
  // whole index has one date per entry.
  const QTime s = yerel.time();
  char16_t b[23];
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

std::optional<QDateTime> tarihOku(const QString &metin) {
  // yyyy-MM-ddTHH:mm:ss, then .f to .fffffffff, then Z or ±hh:mm; one final line feed is
  // allowed, as a regular expression's "$" allows it.
  const auto *p = reinterpret_cast<const char16_t *>(metin.constData());
  qsizetype n = metin.size();
  if (n > 0 && p[n - 1] == u'\n')
    --n;
  const auto rakamMi = [&](qsizetype i) { return i < n && p[i] >= u'0' && p[i] <= u'9'; };
  const auto sayi = [&](qsizetype i, int k) {
    int v = 0;
    for (int j = 0; j < k; ++j)
      v = v * 10 + (p[i + j] - u'0');
    return v;
  };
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
    fark = (saatFarki * 3600 + dakikaFarki * 60) * (p[i] == u'-' ? -1 : 1);
    bolge = Bolge::fark;
  } else {
    return std::nullopt;
  }
  const QDate gun(sayi(0, 4), sayi(5, 2), sayi(8, 2));
  const QTime saat(sayi(11, 2), sayi(14, 2), sayi(17, 2), milisaniye);
  if (!gun.isValid() || !saat.isValid())
    return std::nullopt;
  QDateTime t;
  if (bolge == Bolge::yerel)
    t = QDateTime(gun, saat);
  else if (bolge == Bolge::utc)
    t = QDateTime(gun, saat, QTimeZone::utc());
  else
    t = QDateTime(gun, saat, QTimeZone(fark));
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
  if (g.paylasilanAlbum)
    y.metin("paylasilan_album", *g.paylasilanAlbum);
  if (g.sure > 0)
    y.sayi("sure", g.sure);
  y.medya(g.medya);
  if (!g.imza.isEmpty())
    y.metin("imza", g.imza);
  y.mantik("silindi", false).bitir();
}

} // namespace

void canliGirdiEkle(QByteArray &o, const IndeksGirdisi &g) {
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

QByteArray indexDataBilinmeyenCihaz() { return Yazici(tip::indexData).ham("ogeler", "[]").mantik("tam", true).bitir(); }
QByteArray yedekListeIstek() { return yalnizTip(tip::yedekListeIstek); }
QByteArray yedekListe(const QStringList &uuidler) {
  return Yazici(tip::yedekListe).metinler("uuidler", uuidler).bitir();
}
QByteArray esitlenenIstek() { return yalnizTip(tip::esitlenenIstek); }

QByteArray esitlenenYanit(const QList<EsitlenenGirdisi> &ogeler) {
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
  return Yazici(tip::esitlenenYanit).dizi("ogeler", l).bitir();
}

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
  if (yedek)
    y.mantik("yedek", true);
  return y.bitir();
}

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
  const qint64 toplam = std::max<qint64>(1, (sifreliYuk.size() + parca - 1) / parca);
  QList<QByteArray> satirlar;
  satirlar.reserve(toplam);
  for (qint64 i = 0; i < toplam; ++i)
    satirlar << fileData(baslik, sifreliYuk.mid(i * parca, parca), i, toplam);
  return satirlar;
}

DosyaYanitiAkisi::DosyaYanitiAkisi(DosyaBasligi baslik, const QString &guvenToken, qint64 dosyaBoyutu,
                                   const QByteArray &nonce)
    : baslik_(std::move(baslik)), sifreleyici_(guvenToken, dosyaBoyutu, nonce) {}

QByteArray DosyaYanitiAkisi::sonrakiSatir(QIODevice &dosya) {
  const qint64 sira = sifreleyici_.siradakiParca();
  const QByteArray parca = sifreleyici_.sonrakiParca(dosya);
  return fileData(baslik_, parca, sira, sifreleyici_.toplamParca());
}

QByteArray klasorYonBildir(const QString &klasorAdi, const QString &yon, std::optional<bool> otoKabul) {
  Yazici y(tip::klasorYonBildir);
  y.metin("klasor_adi", klasorAdi).metin("yon", yon);
  if (otoKabul)
    y.mantik("oto_kabul", *otoKabul);
  return y.bitir();
}

QByteArray kayitliSayisiIstek() { return yalnizTip(tip::kayitliSayisiIstek); }
QByteArray kayitliSayisiData(qint64 adet) { return Yazici(tip::kayitliSayisiData).sayi("adet", adet).bitir(); }
QByteArray klasorListesiIstek() { return yalnizTip(tip::klasorListesiIstek); }

QByteArray klasorListesiData(const QList<KlasorAyarGirdisi> &klasorler) {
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
  return Yazici(tip::klasorListesiData).dizi("klasorler", l).bitir();
}

QByteArray baglantiListeIstek(bool bildir) {
  Yazici y(tip::baglantiListeIstek);
  if (bildir)
    y.mantik("bildir", true);
  return y.bitir();
}

QByteArray baglantiListeData(QByteArrayView uyeler) {
  QByteArray b;
  b.reserve(uyeler.size() + 40);
  b = "{\"tip\":\"";
  b += tip::baglantiListeData;
  b += '"';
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
  if (since && *since > 0)
    i.sinceMs = since;
  return i;
}

QStringList uuidlerOku(const QJsonObject &m) { return metinElemanlari(diziOku(m, QLatin1StringView("uuidler"))); }

std::optional<QStringList> ogeVarMiSatiriOku(QByteArrayView satir) {
  static constexpr QByteArrayView kBas = R"({"tip":"oge_var_mi","uuidler":[)";
  static constexpr QByteArrayView kSon = "]}";
  if (!satir.startsWith(kBas) || !satir.endsWith(kSon) || satir.size() < kBas.size() + kSon.size())
    return std::nullopt;
  const char *p = satir.data() + kBas.size();
  const char *const son = satir.data() + satir.size() - kSon.size();
  QStringList l;
  // Keys are 34 bytes with their quotes and comma.
  l.reserve((son - p) / 35 + 1);
  while (p < son) {
    if (!l.isEmpty() && *p++ != ',')
      return std::nullopt;
    if (p >= son || *p++ != '"')
      return std::nullopt;
    const char *const bas = p;
    while (p < son && *p != '"') {
      const auto u = uchar(*p);
      if (u < 0x20 || u >= 0x7f || u == '\\')
        return std::nullopt;
      ++p;
    }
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
  const QJsonValue l = m.value(QLatin1StringView("oto_kabul_klasorler"));
  if (l.isArray())
    t.otoKabulKlasorler = metinElemanlari(l.toArray());
  return t;
}

IndeksYaniti indexDataOku(const QJsonObject &m) {
  IndeksYaniti y;
  const QJsonValue tam = m.value(QLatin1StringView("tam"));
  y.tam = tam.isUndefined() || tam.isNull() || (tam.isBool() && tam.toBool());
  y.damga = tamsayiOku(m, QLatin1StringView("damga")).value_or(0);
  y.cihazAdi = metinOku(m, QLatin1StringView("cihazAdi"));
  const QJsonArray ogeler = diziOku(m, QLatin1StringView("ogeler"));
  y.canlilar.reserve(ogeler.size());
  for (const QJsonValue &v : ogeler) {
    if (!v.isObject())
      throw MesajTurHatasi("LanSenkron: \"ogeler\" öğesi nesne değil");
    const QJsonObject o = v.toObject();
    const QString uuid = metinOku(o, QLatin1StringView("uuid"));
    if (uuid.isEmpty()) {
      ++y.atlanan;
      continue;
    }
    if (dogruMu(o, QLatin1StringView("silindi"))) {
      y.silinenler << uuid;
      continue;
    }
    y.canlilar << canliGirdiOku(o, uuid);
  }
  for (const QJsonValue &v : diziOku(m, QLatin1StringView("gun_etiketleri"))) {
    if (!v.isObject())
      continue;
    const QJsonObject o = v.toObject();
    GunEtiketiGirdisi e;
    e.klasor = o.value(QLatin1StringView("klasor")).toString();
    e.gun = o.value(QLatin1StringView("gun")).toString();
    e.etiket = o.value(QLatin1StringView("etiket")).toString();
    const QJsonValue ms = o.value(QLatin1StringView("guncellemeMs"));
    e.guncellemeMs = ms.isDouble() ? ms.toInteger(qint64(std::clamp(ms.toDouble(), -9e18, 9e18))) : 0;
    y.gunEtiketleri << e;
  }
  return y;
}

DosyaParcasi fileDataOku(const QJsonObject &m) {
  DosyaParcasi p;
  const QString bayt = metinOku(m, QLatin1StringView("bytes"));
  if (!bayt.isEmpty()) {
    auto cozum = QByteArray::fromBase64Encoding(bayt.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!cozum || bayt.size() % 4 != 0)
      throw MesajTurHatasi("LanSenkron: \"bytes\" base64 değil");
    p.bayt = std::move(*cozum);
  }
  p.toplam = tamsayiOku(m, QLatin1StringView("toplam_chunk")).value_or(1);
  p.dosyaAdi = metinOku(m, QLatin1StringView("dosya_adi"));
  p.boyut = tamsayiOku(m, QLatin1StringView("boyut"));
  return p;
}

// ---- line limits

qint64 istekSatiriSiniri(QStringView t, qint64 uzunListe) {
  if (t == QLatin1StringView(tip::ogeVarMi) || t == QLatin1StringView(tip::thumbnailBatchRequest))
    return uzunListe;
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

std::optional<QByteArrayView> satirBasindakiTip(QByteArrayView bas) {
  static constexpr QByteArrayView kBas = "{\"tip\":\"";
  if (!bas.startsWith(kBas))
    return std::nullopt;
  const QByteArrayView geri = bas.sliced(kBas.size());
  const qsizetype son = geri.indexOf('"');
  if (son <= 0 || geri.first(son).contains('\\'))
    return std::nullopt;
  return geri.first(son);
}

} // namespace kavilo::lan_senkron
