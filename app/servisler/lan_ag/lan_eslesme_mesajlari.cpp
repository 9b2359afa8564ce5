/*
 * Builds the pairing port's JSON messages and checks some of the values that arrive in them. Each
 * message comes from a small chained builder that writes the kind first and the other members in
 * call order, and gives back one object without a line end. The pairing data for a QR code can be
 * had both as text and as a JSON object. The layer reader goes the other way and keeps an absent
 * layer apart from an invalid one.
 */
#include "servisler/lan_ag/lan_eslesme_mesajlari.h"

#include "cekirdek/json_metni.h"

#include <QJsonValue>

#include <cmath>

namespace kavilo::lan_eslesme {

namespace {

// Members written in the order called, "tip" first.
class Satir {
public:
  // The object starts with its "tip", so each later member can begin with a comma without a
  // special case for the first.
  explicit Satir(const char *tipAdi) {
    b_ = "{\"tip\":\"";
    b_ += tipAdi;
    b_ += '"';
  }
  // Only the value goes through jsonMetniEkle. Kinds and member names are written raw, so they
  // must be plain constants that need no escaping.
  Satir &metin(const char *anahtar, const QString &deger) {
    ad(anahtar);
    jsonMetniEkle(b_, deger);
    return *this;
  }
  Satir &sayi(const char *anahtar, qint64 deger) {
    ad(anahtar);
    b_ += QByteArray::number(deger);
    return *this;
  }
  Satir &mantik(const char *anahtar, bool deger) {
    ad(anahtar);
    b_ += deger ? "true" : "false";
    return *this;
  }
  // Moves the buffer out, so it must be the last call on a builder and be made once.
  QByteArray bitir() { return std::move(b_) + '}'; }

private:
  void ad(const char *anahtar) {
    b_ += ",\"";
    b_ += anahtar;
    b_ += "\":";
  }
  QByteArray b_;
};

using mesaj_alani::turHatasi;

} // namespace

// Compares with '0' to '9' directly, because QChar::isDigit would also accept digits of other
// scripts. "004217" passes with its leading zeros; "12345" and "12 456" do not.
bool kodBicimindeMi(const QString &kod) {
  if (kod.size() != 6)
    return false;
  for (const QChar c : kod)
    if (c.unicode() < u'0' || c.unicode() > u'9')
      return false;
  return true;
}

QByteArray pairingRequestQr(const QString &cihazId, const QString &cihazAd, const QString &qrKod, qint64 katman) {
  return Satir(tip::pairingRequestQr)
      .metin("cihaz_id", cihazId)
      .metin("cihaz_ad", cihazAd)
      .metin("qr_kod", qrKod)
      .sayi("katman", katman)
      .bitir();
}

QByteArray pairingPending() { return Satir(tip::pairingPending).bitir(); }

QByteArray pairingApproved(const QString &guvenToken, const QString &sunucuId, const QString &sunucuAd) {
  return Satir(tip::pairingApproved)
      .metin("guven_token", guvenToken)
      .metin("sunucu_id", sunucuId)
      .metin("sunucu_ad", sunucuAd)
      .bitir();
}

QByteArray pairingRejected(const QString &mesaj) { return Satir(tip::pairingRejected).metin("mesaj", mesaj).bitir(); }

QByteArray tekrarEslesmeIstegi(const QString &cihazId, const QString &cihazAd) {
  return Satir(tip::tekrarEslesmeIstegi).metin("cihaz_id", cihazId).metin("cihaz_ad", cihazAd).bitir();
}

// The token and the server's id and name are independent of each other, and an unset one is left
// out rather than written as null. The asking side accepts the answer only with a true "onay" and
// a token.
QByteArray tekrarEslesmeYanit(bool onay, const std::optional<QString> &guvenToken,
                              const std::optional<std::pair<QString, QString>> &sunucu) {
  Satir s(tip::tekrarEslesmeYanit);
  s.mantik("onay", onay);
  if (guvenToken)
    s.metin("guven_token", *guvenToken);
  // The pair holds the id first and the name second.
  if (sunucu)
    s.metin("sunucu_id", sunucu->first).metin("sunucu_ad", sunucu->second);
  return s.bitir();
}

QByteArray unpair(const QString &cihazId) { return Satir(tip::unpair).metin("cihaz_id", cihazId).bitir(); }

QByteArray adBildir(const QString &cihazId, const QString &yeniAd) {
  return Satir(tip::adBildir).metin("cihaz_id", cihazId).metin("yeni_ad", yeniAd).bitir();
}

QByteArray katmanBildir(const QString &cihazId, qint64 katman) {
  // For the id "a" and layer 1 the members after "tip" read "cihaz_id":"a","katman":1, with the
  // number unquoted.
  return Satir(tip::katmanBildir).metin("cihaz_id", cihazId).sayi("katman", katman).bitir();
}

QByteArray katmanIstegi(const QString &cihazId, qint64 katman) {
  return Satir(tip::katmanIstegi).metin("cihaz_id", cihazId).sayi("katman", katman).bitir();
}

QByteArray katmanYanit(const QString &cihazId, qint64 katman, bool onay) {
  return Satir(tip::katmanYanit).metin("cihaz_id", cihazId).sayi("katman", katman).mantik("onay", onay).bitir();
}

// Written by hand to keep this member order; a QJsonObject would sort its keys.
QByteArray QrEslesmeVerisi::json() const {
  QByteArray b = "{\"ip\":";
  jsonMetniEkle(b, ip);
  b += ",\"port\":" + QByteArray::number(port) + ",\"sunucu_id\":";
  jsonMetniEkle(b, sunucuId);
  b += ",\"sunucu_ad\":";
  jsonMetniEkle(b, sunucuAd);
  b += ",\"qr_kod\":";
  jsonMetniEkle(b, qrKod);
  b += ",\"gecerlilik_ms\":" + QByteArray::number(gecerlilikMs) + '}';
  return b;
}

// Carries the same six members as json(), so a member added to one belongs in the other too.
QJsonObject QrEslesmeVerisi::nesne() const {
  return QJsonObject{{QStringLiteral("ip"), ip},
                     {QStringLiteral("port"), port},
                     {QStringLiteral("sunucu_id"), sunucuId},
                     {QStringLiteral("sunucu_ad"), sunucuAd},
                     {QStringLiteral("qr_kod"), qrKod},
                     {QStringLiteral("gecerlilik_ms"), gecerlilikMs}};
}

std::optional<qint64> katmanOku(const QJsonObject &m) {
  const QLatin1StringView anahtar("katman");
  const QJsonValue v = m.value(anahtar);
  // An absent or null layer is no error: it gives no value, and the caller decides what that
  // means.
  if (v.isUndefined() || v.isNull())
    return std::nullopt;
  // A number in quotes, such as "1", is a type error and is not converted.
  if (!v.isDouble())
    turHatasi(anahtar, "sayı");
  // The fraction is dropped before the range check: 1.9 is read as layer 1, while 3 is an error.
  // The negated test that follows also catches NaN, for which both comparisons are false.
  const double d = std::trunc(v.toDouble());
  // A layer this program does not know is never read as one it does (least of all as
  // the own-device layer, which sees everything).
  if (!(d >= 0 && d <= 2))
    turHatasi(anahtar, "0-2 arası bir katman");
  return qint64(d);
}

} // namespace kavilo::lan_eslesme
