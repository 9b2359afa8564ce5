/*
 * Turns access log records and their detail lines into compact JSON and back, and gives a kind its
 * label key and text. Writing appends to one byte array, a record calling its details in turn, so
 * the order of the statements is the key order in the file. Reading goes through two field helpers
 * that keep the default for an absent field and fail on a wrong type; one failure, even inside a
 * detail, rejects the whole record. The kind's index ties the key table to the stored number.
 */
#include "servisler/log/iletisim_log_kaydi.h"

#include "cekirdek/json_metni.h"
#include "l10n/app_l10n.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace kavilo {

namespace {

// The position is the LogTur value: index 3, thumbnail, gives "log_kucuk_resim". A new kind needs
// its key at the end along with a larger kLogTurSayisi; raising the count alone would leave a null
// pointer in the last place.
constexpr const char *kTurAnahtarlari[kLogTurSayisi] = {
    "log_yedekleme",   "log_dosya_gonderme", "log_galeri_erisimi", "log_kucuk_resim", "log_icerik_kontrol",
    "log_tarihe_gore", "log_oge_tarama",     "log_karsi_erisim",   "log_biz_erisim",  "log_oge_acildi",
    "log_eslesme",     "log_hizli_erisim",   "log_onizleme",       "log_silme"};

// The JavaScript date range, which every reader of the file can hold.
constexpr double kEnBuyukTarihMs = 8.64e15;

void _sayiEkle(QByteArray &o, qint64 n) { o += QByteArray::number(n); }

// A text field: absent gives "", another type fails.
bool _metin(const QJsonObject &o, QLatin1String k, QString &hedef) {
  const QJsonValue v = o.value(k);
  // The target is left untouched, so the caller's default stands. A JSON null is not undefined and
  // fails the type check below.
  if (v.isUndefined())
    return true;
  if (!v.isString())
    return false;
  hedef = v.toString();
  return true;
}

// A number field taken as an integer (cut towards zero): absent gives 0, another type,
// a non-finite value or one beyond `sinir` fails.
bool _tamsayi(const QJsonObject &o, QLatin1String k, qint64 &hedef, double sinir = 9.0e15) {
  const QJsonValue v = o.value(k);
  if (v.isUndefined())
    return true;
  if (!v.isDouble())
    return false;
  const double d = v.toDouble();
  // Must come before the cast, since converting a double that does not fit qint64 is undefined
  // behaviour.
  if (!std::isfinite(d) || std::abs(d) > sinir)
    return false;
  hedef = static_cast<qint64>(std::trunc(d));
  return true;
}

} // namespace

QString logTurAnahtari(LogTur tur) {
  const int i = static_cast<int>(tur);
  return i >= 0 && i < kLogTurSayisi ? QString::fromLatin1(kTurAnahtarlari[i]) : QString();
}

QString logTurEtiketi(LogTur tur) { return AppL10n::t(logTurAnahtari(tur)); }

QString logTurEtiketi(LogTur tur, LogYon yon) {
  if (tur == LogTur::dosyaGonderme && yon == LogYon::indir)
    return AppL10n::t(QStringLiteral("log_dosya_alma"));
  return logTurEtiketi(tur);
}

void ErisimDetay::jsonYaz(QByteArray &o) const {
  o += "{\"d\":";
  jsonMetniEkle(o, ad);
  o += ",\"i\":";
  jsonMetniEkle(o, bilgi);
  o += ",\"b\":";
  _sayiEkle(o, boyut);
  // The key is left out when empty, and fromJson reads its absence as "", so the value survives
  // the round trip.
  if (!uuid.isEmpty()) {
    o += ",\"u\":";
    jsonMetniEkle(o, uuid);
  }
  o += '}';
}

std::optional<ErisimDetay> ErisimDetay::fromJson(const QJsonObject &o) {
  ErisimDetay d;
  if (!_metin(o, QLatin1String("d"), d.ad) || !_metin(o, QLatin1String("i"), d.bilgi) ||
      !_tamsayi(o, QLatin1String("b"), d.boyut) || !_metin(o, QLatin1String("u"), d.uuid))
    return std::nullopt;
  return d;
}

void IletisimLogKaydi::jsonYaz(QByteArray &o) const {
  o += "{\"id\":";
  jsonMetniEkle(o, id);
  o += ",\"yon\":";
  _sayiEkle(o, static_cast<int>(yon));
  o += ",\"tur\":";
  _sayiEkle(o, static_cast<int>(tur));
  o += ",\"cihazAd\":";
  jsonMetniEkle(o, cihazAd);
  o += ",\"ogeSayisi\":";
  _sayiEkle(o, ogeSayisi);
  o += ",\"tarih\":";
  _sayiEkle(o, tarihMs);
  o += ",\"boyut\":";
  _sayiEkle(o, boyut);
  o += ",\"dosyaTuru\":";
  jsonMetniEkle(o, dosyaTuru);
  if (!detaylar.isEmpty()) {
    o += ",\"detaylar\":[";
    for (qsizetype i = 0; i < detaylar.size(); ++i) {
      if (i > 0)
        o += ',';
      detaylar[i].jsonYaz(o);
    }
    o += ']';
  }
  o += '}';
}

QByteArray IletisimLogKaydi::toJson() const {
  QByteArray o;
  jsonYaz(o);
  return o;
}

std::optional<IletisimLogKaydi> IletisimLogKaydi::fromJson(const QJsonObject &o) {
  IletisimLogKaydi k;
  // Read as wide integers so that the range check sees the number before it becomes an enum.
  qint64 yon = 0, tur = 0;
  if (!_metin(o, QLatin1String("id"), k.id) || !_metin(o, QLatin1String("cihazAd"), k.cihazAd) ||
      !_metin(o, QLatin1String("dosyaTuru"), k.dosyaTuru) || !_tamsayi(o, QLatin1String("yon"), yon) ||
      !_tamsayi(o, QLatin1String("tur"), tur) || !_tamsayi(o, QLatin1String("ogeSayisi"), k.ogeSayisi) ||
      !_tamsayi(o, QLatin1String("boyut"), k.boyut) || !_tamsayi(o, QLatin1String("tarih"), k.tarihMs, kEnBuyukTarihMs))
    return std::nullopt;
  // The fraction is already cut here: a stored kind of 13.9 passes as 13, while 14 rejects the
  // record.
  if (yon < 0 || yon > 1 || tur < 0 || tur >= kLogTurSayisi)
    return std::nullopt;
  k.yon = static_cast<LogYon>(yon);
  k.tur = static_cast<LogTur>(tur);
  const QJsonValue d = o.value(QLatin1String("detaylar"));
  if (!d.isUndefined()) {
    if (!d.isArray())
      return std::nullopt;
    for (const QJsonValue &e : d.toArray()) {
      // An element that is no object is skipped, whereas an object with a bad field rejects the
      // record.
      if (!e.isObject())
        continue;
      auto det = ErisimDetay::fromJson(e.toObject());
      if (!det)
        return std::nullopt;
      k.detaylar.push_back(std::move(*det));
    }
  }
  return k;
}

} // namespace kavilo
