#include "servisler/internet/video_akis_bicim.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace kavilo::video_akis {

namespace {

// A JSON number as a whole number within ±2^53; none for anything else.
std::optional<qint64> tamSayi(const QJsonValue &v) {
  if (!v.isDouble())
    return std::nullopt;
  const double d = v.toDouble();
  if (!std::isfinite(d))
    return std::nullopt;
  constexpr double kSinir = 9007199254740992.0;
  return qint64(std::trunc(std::clamp(d, -kSinir, kSinir)));
}

} // namespace

Kaynak kaynakSec(bool hd, std::optional<qint64> proxyBoyutu, qint64 dosyaBoyutu, qint64 sureMs) {
  const qint64 sure = std::max<qint64>(0, sureMs);
  if (!hd && proxyBoyutu)
    return {QStringLiteral("proxy"), *proxyBoyutu, sure};
  // In whole bits per second; a length near 2^63 would overflow × 8,000, so in double.
  const double bitHizi = sure < 1 ? 0.0 : double(dosyaBoyutu) * 8000.0 / double(sure);
  const bool canli = !hd && bitHizi > double(kCanliEsigiBitSn);
  return {canli ? QStringLiteral("canli") : QStringLiteral("orijinal"), dosyaBoyutu, sure};
}

Aralik parcaAraligi(const QJsonObject &istek, qint64 toplam) {
  const qint64 t = std::max<qint64>(0, toplam);
  const qint64 bas = std::clamp<qint64>(tamSayi(istek.value(QLatin1StringView("bas"))).value_or(0), 0, t);
  const qint64 son = std::clamp<qint64>(tamSayi(istek.value(QLatin1StringView("son"))).value_or(t), bas, t);
  return {bas, son};
}

quint32 parcaEtiketi(const QJsonObject &istek) {
  return quint32(quint64(tamSayi(istek.value(QLatin1StringView("etiket"))).value_or(0)) & 0xffffffffULL);
}

} // namespace kavilo::video_akis
