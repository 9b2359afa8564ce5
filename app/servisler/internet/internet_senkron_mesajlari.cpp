/*
 * Turns JSON requests of the sync protocol into Istek values and builds the JSON replies. An
 * incoming object goes through istekOku, which picks the kind from a constant table and then reads
 * just the fields of that kind. Most replies begin in yanit, gain their own members and end in
 * bitir, which echoes the request's istekId. Index entries take another path: the callbacks from
 * indeksGirdiYazici write them into a byte buffer, the form in which indeksYaniti takes them. The
 * rest packs and unpacks link documents, cuts data blocks into pieces and checks received values.
 * No state is kept between calls.
 */
#include "servisler/internet/internet_senkron_mesajlari.h"

#include "cekirdek/gzip.h"
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan/json_yazici.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/mesaj_alanlari.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/kodlar.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <cmath>
#include <utility>

namespace kavilo::internet_mesaj {

namespace {

using mesaj_alani::diziOku;
using mesaj_alani::mantikOku;
using mesaj_alani::metinOku;
using mesaj_alani::secimliMetinOku;
using mesaj_alani::tamsayiOku;

// Maps the wire text to the request kind. The array size is part of the type, so a new row needs
// the 17 raised too, and istekOku needs a matching case if the kind carries fields.
constexpr std::array<std::pair<const char *, Istek::Tur>, 17> kTurler{{
    {"index_istek", Istek::Tur::indeks},
    {"yedek_liste_istek", Istek::Tur::yedekListe},
    {"esitlenen_istek", Istek::Tur::esitlenen},
    {"oge_var_mi", Istek::Tur::ogeVarMi},
    {"thumb_istek", Istek::Tur::thumb},
    {"thumb_toplu_istek", Istek::Tur::thumbToplu},
    {"orta_istek", Istek::Tur::orta},
    {"dosya_istek", Istek::Tur::dosya},
    {"video_bilgi_istek", Istek::Tur::videoBilgi},
    {"parca_istek", Istek::Tur::parca},
    {"parca_ack", Istek::Tur::parcaAck},
    {"video_proxy_istek", Istek::Tur::videoProxy},
    {"dosya_eof_ack", Istek::Tur::dosyaEofAck},
    {"medya_istek_iptal", Istek::Tur::medyaIptal},
    {"klasor_listesi_istek", Istek::Tur::klasorListesi},
    {"baglanti_liste_istek", Istek::Tur::baglantiListe},
    {"karsi_klasor_yon_ayarla", Istek::Tur::karsiKlasorYon},
}};

// Every element of a list member a text (absent or null: empty).
QStringList metinListesi(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonArray a = diziOku(m, anahtar);
  QStringList l;
  l.reserve(a.size());
  for (const QJsonValue &v : a) {
    // An element of the wrong type is reported through turHatasi, whereas anahtarKumesi and
    // nesneListesi pass over such elements.
    if (!v.isString())
      mesaj_alani::turHatasi(anahtar, "metin dizisi");
    l << v.toString();
  }
  return l;
}

// True for the JSON literal true and nothing else: a missing member, null, 1 or "true" all give
// false without an error, so a malformed flag reads as not set.
bool tamDogruMu(const QJsonObject &m, QLatin1StringView anahtar) {
  const QJsonValue v = m.value(anahtar);
  return v.isBool() && v.toBool();
}

// Starts a reply of kind `tip`.
JsonYazici yanit(const char *tip) { return JsonYazici(tip); }

// Finishes a reply. The id is written last and left out when the request had none, so members must
// be added before this call.
QByteArray bitir(JsonYazici &y, const std::optional<QString> &istekId) {
  if (istekId)
    y.metin("istekId", *istekId);
  return y.bitir();
}

} // namespace

// A missing or non-text tip returns the default Istek at once, without an istekId. An unknown tip
// keeps its text and id but leaves tur at its default. A non-text istekId is treated as absent.
Istek istekOku(const QJsonObject &m) {
  Istek i;
  const QJsonValue tip = m.value(QLatin1StringView("tip"));
  if (!tip.isString())
    return i;
  i.tip = tip.toString();
  for (const auto &[ad, tur] : kTurler)
    if (i.tip == QLatin1StringView(ad))
      i.tur = tur;
  const QJsonValue id = m.value(QLatin1StringView("istekId"));
  if (id.isString())
    i.istekId = id.toString();
  switch (i.tur) {
  case Istek::Tur::indeks:
    // Without a value the start time is 0.
    i.sinceMs = tamsayiOku(m, QLatin1StringView("sinceMs")).value_or(0);
    break;
  case Istek::Tur::ogeVarMi:
  case Istek::Tur::thumbToplu:
    i.uuidler = metinListesi(m, QLatin1StringView("uuidler"));
    break;
  case Istek::Tur::thumb:
  case Istek::Tur::orta:
  case Istek::Tur::videoProxy:
    i.uuid = metinOku(m, QLatin1StringView("uuid"));
    break;
  case Istek::Tur::dosya:
    i.uuid = metinOku(m, QLatin1StringView("uuid"));
    i.bayrak = tamDogruMu(m, QLatin1StringView("yedek"));
    break;
  case Istek::Tur::videoBilgi:
    i.uuid = metinOku(m, QLatin1StringView("uuid"));
    i.bayrak = tamDogruMu(m, QLatin1StringView("hd"));
    break;
  case Istek::Tur::parcaAck:
    i.alinan = tamsayiOku(m, QLatin1StringView("alinan")).value_or(0);
    break;
  case Istek::Tur::baglantiListe:
    i.bayrak = tamDogruMu(m, QLatin1StringView("bildir"));
    break;
  case Istek::Tur::karsiKlasorYon:
    i.karsi.klasorAdi = metinOku(m, QLatin1StringView("klasorAdi"));
    i.karsi.yon = secimliMetinOku(m, QLatin1StringView("yon"));
    i.karsi.otomatikYedek = mantikOku(m, QLatin1StringView("otomatik_yedek"));
    i.karsi.sadeceWifi = mantikOku(m, QLatin1StringView("sadece_wifi"));
    break;
  // These kinds read no further members. There is no default label, so compilers that warn about
  // unhandled enumerators will point here when a kind is added.
  case Istek::Tur::bilinmeyen:
  case Istek::Tur::yedekListe:
  case Istek::Tur::esitlenen:
  case Istek::Tur::parca:
  case Istek::Tur::dosyaEofAck:
  case Istek::Tur::medyaIptal:
  case Istek::Tur::klasorListesi:
    break;
  }
  return i;
}

// Writes one live entry into the caller's buffer. Seconds become milliseconds, so 1700000000 is
// sent as 1700000000000. Duration, signature and shared album are omitted when not positive, empty
// or null respectively, so a reader must accept their absence.
void canliGirdiEkle(QByteArray &o, const CihazSorgulari::YerelIndeksSatiri &s, const QString *paylasilanAlbum) {
  JsonYazici y(o);
  y.metin("uuid", s.uuid)
      .metin("tur", s.tur)
      .sayi("boyut", s.boyut)
      .sayi("tarihMs", s.tarihSaniye * 1000)
      .metin("dosyaAdi", s.dosyaAdi)
      .metin("klasorYolu", s.klasorYolu)
      .metin("goreliYol", s.goreliYol);
  if (s.sure > 0)
    y.sayi("sure", s.sure);
  // An empty codec is passed as a null QString, not as an empty text.
  y.medya({s.genislik, s.yukseklik, s.donus, s.faststart, s.codec.isEmpty() ? QString() : QString::fromUtf8(s.codec)});
  if (!s.icerikImzasi.isEmpty())
    y.metin("imza", s.icerikImzasi);
  if (paylasilanAlbum)
    y.metin("paylasilan_album", *paylasilanAlbum);
  y.mantik("silindi", false).bitir();
}

void silinmisGirdiEkle(QByteArray &o, QByteArrayView uuid) {
  JsonYazici(o).metin("uuid", uuid).mantik("silindi", true).bitir();
}

// The third argument of canli is ignored. The lambdas capture nothing, so the returned object
// depends on no other object's lifetime.
SenkronSunucuCekirdegi::GirdiYazici indeksGirdiYazici() {
  SenkronSunucuCekirdegi::GirdiYazici y;
  y.canli = [](QByteArray &o, const CihazSorgulari::YerelIndeksSatiri &r, const QString *, const QString *paylasilan) {
    canliGirdiEkle(o, r, paylasilan);
  };
  y.silinmis = [](QByteArray &o, QByteArrayView uuid) { silinmisGirdiEkle(o, uuid); };
  return y;
}

// Sends the folder as klasorSonAd gives it, not the stored path. An invalid update time is written
// as 0.
QByteArray gunEtiketi(const GunEtiketi &e) {
  return JsonYazici()
      .metin("klasor", klasorSonAd(e.klasorYolu))
      .metin("gun", e.gun)
      .metin("etiket", e.etiket)
      .sayi("guncellemeMs", e.guncelleme.isValid() ? e.guncelleme.toMSecsSinceEpoch() : 0)
      .bitir();
}

QByteArray indeksYaniti(const QByteArray &ogeler, const QList<QByteArray> &gunEtiketleri, bool tam, qint64 damga,
                        const QString &cihazAdi, const std::optional<QString> &istekId) {
  JsonYazici y = yanit("index_yanit");
  y.birlesikDizi("ogeler", ogeler)
      .dizi("gun_etiketleri", gunEtiketleri)
      .mantik("tam", tam)
      .sayi("damga", damga)
      .metin("cihazAdi", cihazAdi);
  return bitir(y, istekId);
}

// Uses the same tip as indeksYaniti, so a receiver tells the two apart by tekrarDene. The item
// list is empty, tam is false and no damga is sent.
QByteArray indeksTekrarDene(const std::optional<QString> &istekId) {
  JsonYazici y = yanit("index_yanit");
  y.ham("ogeler", "[]").mantik("tam", false).mantik("tekrarDene", true);
  return bitir(y, istekId);
}

QByteArray yedekListeYaniti(const QStringList &uuidler, const std::optional<QString> &istekId) {
  JsonYazici y = yanit("yedek_liste_yanit");
  y.metinler("uuidler", uuidler);
  return bitir(y, istekId);
}

QByteArray esitlenenYaniti(const std::vector<Oge> &ogeler, const std::optional<QString> &istekId) {
  QList<lan_senkron::EsitlenenGirdisi> l;
  l.reserve(qsizetype(ogeler.size()));
  // The initialiser is positional: its order must follow the member order of EsitlenenGirdisi.
  for (const Oge &o : ogeler)
    l << lan_senkron::EsitlenenGirdisi{o.uuid, o.kaynakUuid, o.tur, o.boyut, o.tarih, o.dosyaAdi};
  JsonYazici y = yanit("esitlenen_yanit");
  y.dizi("ogeler", lan_senkron::esitlenenGirdileri(l));
  return bitir(y, istekId);
}

QByteArray ogeVarYaniti(const QStringList &yok, const std::optional<QString> &istekId) {
  JsonYazici y = yanit("oge_var_yanit");
  y.metinler("yok", yok);
  return bitir(y, istekId);
}

QByteArray klasorListesiYaniti(const std::vector<SunulanKlasor> &klasorler, const std::optional<QString> &istekId) {
  QList<lan_senkron::KlasorAyarGirdisi> l;
  l.reserve(qsizetype(klasorler.size()));
  for (const SunulanKlasor &k : klasorler)
    l << lan_senkron::KlasorAyarGirdisi{k.ad, k.yon, k.otomatikYedek, k.sadeceWifi, k.izinTuru};
  JsonYazici y = yanit("klasor_listesi_yanit");
  y.dizi("klasorler", lan_senkron::klasorGirdileri(l));
  return bitir(y, istekId);
}

QByteArray baglantiListeRed(const std::optional<QString> &istekId) {
  JsonYazici y = yanit("baglanti_liste_yanit");
  y.mantik("red", true);
  return bitir(y, istekId);
}

// Shares its tip with baglantiListeRed, so a reply of this kind carries exactly one of red, veri
// or buyuk. A text of exactly kBaglantiVeriSiniri characters is still sent; one more and only the
// buyuk flag goes out.
QByteArray baglantiListeYaniti(const QString &veri, const std::optional<QString> &istekId) {
  JsonYazici y = yanit("baglanti_liste_yanit");
  if (veri.size() <= kBaglantiVeriSiniri)
    y.metin("veri", veri);
  else
    y.mantik("buyuk", true);
  return bitir(y, istekId);
}

// Duplicates collapse without being counted as skipped: for the valid keys A, B, C, A and the
// number 7, the set has three entries and atlanan becomes 1. The pointer may be null.
QSet<QString> anahtarKumesi(const QJsonObject &m, QLatin1StringView anahtar, int *atlanan) {
  QSet<QString> k;
  const QJsonArray a = diziOku(m, anahtar);
  k.reserve(a.size());
  int atla = 0;
  for (const QJsonValue &v : a) {
    if (v.isString() && ogeAnahtariMi(v.toString()))
      k.insert(v.toString());
    else
      ++atla;
  }
  if (atlanan)
    *atlanan = atla;
  return k;
}

// Elements that are not objects are dropped silently; the order and any duplicates of the others
// are kept.
QList<QJsonObject> nesneListesi(const QJsonObject &m, QLatin1StringView anahtar) {
  QList<QJsonObject> l;
  for (const QJsonValue &v : diziOku(m, anahtar))
    if (v.isObject())
      l << v.toObject();
  return l;
}

std::optional<QString> baglantiAktarimKodla(const QJsonObject &aktarim) {
  return baglantiBelgesiKodla(QJsonDocument(aktarim).toJson(QJsonDocument::Compact));
}

// Gzip first, then padded base64, so 300 compressed bytes become 400 characters. The length is
// always a multiple of 4, which baglantiAktarimCoz demands. Failed compression gives nullopt.
std::optional<QString> baglantiBelgesiKodla(const QByteArray &json) {
  const std::optional<QByteArray> gz = gzipSikistir(json, 6);
  if (!gz)
    return std::nullopt;
  return QString::fromLatin1(gz->toBase64());
}

std::optional<QJsonObject> baglantiAktarimCoz(const QString &veri) {
  // Base64 of the standard alphabet, padded; the text is checked before it is decoded.
  if (veri.size() % 4 != 0)
    return std::nullopt;
  // toLatin1 cannot represent characters beyond Latin-1, so converting back and comparing reveals
  // any that were lost.
  const QByteArray latin = veri.toLatin1();
  if (QString::fromLatin1(latin) != veri)
    return std::nullopt;
  // Without the abort option Qt would skip invalid characters and decode the rest.
  auto cozum = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
  if (!cozum)
    return std::nullopt;
  const std::optional<QByteArray> json = gzipAc(*cozum, kBaglantiAktarimSiniri);
  if (!json)
    return std::nullopt;
  // A parse exception becomes nullopt, the same result as for bad base64 or gzip.
  try {
    return jsonSatiriCoz(*json);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// Returns offset and length pairs that cover the block in order without gaps. A limit below 1
// gives an empty list, as the loop could not advance.
std::vector<std::pair<qsizetype, qsizetype>> veriParcalari(QByteArrayView blok, qsizetype sinir) {
  std::vector<std::pair<qsizetype, qsizetype>> l;
  if (sinir < 1)
    return l;
  qsizetype i = 0;
  while (i < blok.size()) {
    qsizetype n = std::min(sinir, blok.size() - i);
    // No piece of 8 or more bytes may start with MPV2, so such a piece is cut to its first byte
    // and the next begins at P. With a limit of 8, the 10 bytes MPV2abcdef give (0,1), (1,8),
    // (9,1). The length test also keeps sliced within the block.
    if (n >= 8 && blok.sliced(i, 4) == QByteArrayView("MPV2"))
      n = 1;
    l.emplace_back(i, n);
    i += n;
  }
  return l;
}

// The iptal member appears only when true; a normal end of file leaves it out.
SiraliJson dosyaEof(const std::optional<QString> &istekId, bool iptal) {
  SiraliJson j = SiraliJson::nesne();
  j.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("dosya_eof")));
  if (iptal)
    j.ekle(QStringLiteral("iptal"), SiraliJson::mantiksal(true));
  if (istekId)
    j.ekle(QStringLiteral("istekId"), SiraliJson::metin(*istekId));
  return j;
}

std::optional<qint64> metaBoyutu(const QJsonObject &meta) {
  const QJsonValue v = meta.value(QLatin1StringView("boyut"));
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  // Accepts whole numbers from 0 up to but excluding 2^53, beyond which a double cannot hold every
  // integer. The negated comparison also rejects NaN; 12.5 fails the floor test.
  if (!(d >= 0) || d >= 9007199254740992.0 || d != std::floor(d))
    return std::nullopt;
  return qint64(d);
}

// Dots are refused only when they are the whole name, so "..a.jpg" passes. Both slash styles are
// refused on every platform, as are control characters.
bool dosyaAdiGecerliMi(const QString &ad) {
  if (ad.isEmpty() || ad == QLatin1StringView(".") || ad == QLatin1StringView(".."))
    return false;
  for (const QChar c : ad)
    if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
      return false;
  return true;
}

} // namespace kavilo::internet_mesaj
