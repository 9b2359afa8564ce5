#include "sunucu/sunucu_kurallari.h"

#include <QJsonDocument>

#include <algorithm>

namespace kavilo::sunucu {

bool cihazIdGecerliMi(const QJsonValue &deger) {
  if (!deger.isString())
    return false;
  const QString id = deger.toString();
  if (id.isEmpty() || id.size() > kEnUzunCihazId)
    return false;
  return std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() >= 0x21 && c.unicode() <= 0x7e; });
}

std::optional<QString> metinAlani(const QJsonObject &m, const QString &ad) {
  const QJsonValue d = m.value(ad);
  if (d.isUndefined() || d.isNull())
    return QString();
  if (!d.isString() || d.toString().size() > kEnUzunAlan)
    return std::nullopt;
  return d.toString();
}

std::optional<KayitIstegi> kayitOku(const QJsonObject &m) {
  if (!cihazIdGecerliMi(m.value(QStringLiteral("cihazId"))))
    return std::nullopt;
  KayitIstegi k;
  k.cihazId = m.value(QStringLiteral("cihazId")).toString();
  const QJsonValue destek = m.value(QStringLiteral("oturumDestek"));
  if (!destek.isUndefined() && !destek.isNull() && !destek.isBool())
    return std::nullopt;
  k.oturumDestek = destek.toBool(false);
  const std::pair<const char *, QString *> alanlar[] = {
      {"oturumAnahtari", &k.oturumAnahtari}, {"kullaniciId", &k.kullaniciId}, {"kullaniciAdi", &k.kullaniciAdi},
      {"cihazAdi", &k.cihazAdi},             {"platform", &k.platform},       {"dil", &k.dil},
      {"cihazDonanimId", &k.cihazDonanimId}, {"yerelIp", &k.yerelIp},         {"altAg", &k.altAg}};
  for (const auto &[ad, hedef] : alanlar) {
    const std::optional<QString> d = metinAlani(m, QString::fromLatin1(ad));
    if (!d)
      return std::nullopt;
    *hedef = *d;
  }
  const QJsonValue port = m.value(QStringLiteral("yerelPort"));
  if (port.isDouble())
    k.yerelPort = static_cast<qint64>(std::clamp(port.toDouble(), 0.0, 65535.0));
  else if (!port.isUndefined() && !port.isNull())
    return std::nullopt;
  return k;
}

QString cerceve(const QJsonObject &m) { return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)); }

bool HizSiniri::al(qint64 simdiMs) {
  if (son_ >= 0 && simdiMs > son_)
    jeton_ = std::min(kapasite_, jeton_ + double(simdiMs - son_) * hiz_ / 1000.0);
  son_ = simdiMs;
  if (jeton_ < 1.0)
    return false;
  jeton_ -= 1.0;
  return true;
}

} // namespace kavilo::sunucu
