/*
 * Chooses the form in which a video is streamed, reads the peer's JSON offers and range requests,
 * and sizes the window of unacknowledged bytes. Missing or odd fields become defaults or are
 * clamped instead of failing. OnayPenceresi is fed by onaylandi, and pencere turns the recent
 * acknowledgements into a limit.
 */
#include "servisler/internet/video_akis_bicim.h"

#include "servisler/internet/internet_senkron_mesajlari.h"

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
  // Clamped before the conversion, which is undefined outside qint64: 1e300 becomes 2^53.
  return qint64(std::trunc(std::clamp(d, -kSinir, kSinir)));
}

} // namespace

Kaynak kaynakSec(bool hd, std::optional<qint64> proxyBoyutu, qint64 dosyaBoyutu, qint64 sureMs) {
  const qint64 sure = std::max<qint64>(0, sureMs);
  if (!hd && proxyBoyutu)
    return {QStringLiteral("proxy"), *proxyBoyutu, sure};
  // In whole bits per second; a length near 2^63 would overflow × 8,000, so in double.
  const double bitHizi = sure < 1 ? 0.0 : double(dosyaBoyutu) * 8000.0 / double(sure);
  // 10,000,000 bytes over 10,000 ms are 8,000,000 bits per second. An unknown length counts as 0
  // and so gives "orijinal".
  const bool canli = !hd && bitHizi > double(kCanliEsigiBitSn);
  return {canli ? QStringLiteral("canli") : QStringLiteral("orijinal"), dosyaBoyutu, sure};
}

Kaynak teklifOku(const QJsonObject &yanit) {
  Kaynak k;
  const QJsonValue kaynak = yanit.value(QLatin1StringView("kaynak"));
  k.kaynak = kaynak.isString() ? kaynak.toString() : QString();
  k.boyut = internet_mesaj::metaBoyutu(yanit).value_or(0);
  const QJsonValue sure = yanit.value(QLatin1StringView("sure"));
  const double s = sure.isDouble() ? sure.toDouble() : 0.0;
  // The upper bound keeps the conversion within qint64; anything outside the range becomes 0, an
  // unknown length.
  k.sureMs = std::isfinite(s) && s >= 1 && s < 9.0e15 ? qint64(s) : 0;
  return k;
}

bool parcaliKullanilirMi(const Kaynak &k) {
  return (k.kaynak == QLatin1StringView("proxy") || k.kaynak == QLatin1StringView("orijinal")) && k.boyut > 0;
}

Aralik parcaAraligi(const QJsonObject &istek, qint64 toplam) {
  const qint64 t = std::max<qint64>(0, toplam);
  // `son` is clamped from `bas` up, so the range is never negative: with 1000 bytes, 1200 to 500
  // gives the empty {1000, 1000}. Without both fields it is the whole file.
  const qint64 bas = std::clamp<qint64>(tamSayi(istek.value(QLatin1StringView("bas"))).value_or(0), 0, t);
  const qint64 son = std::clamp<qint64>(tamSayi(istek.value(QLatin1StringView("son"))).value_or(t), bas, t);
  return {bas, son};
}

quint32 parcaEtiketi(const QJsonObject &istek) {
  // Keeps the low 32 bits; -1 becomes 4294967295.
  return quint32(quint64(tamSayi(istek.value(QLatin1StringView("etiket"))).value_or(0)) & 0xffffffffULL);
}

namespace {
constexpr qint64 kOrnekSuresiMs = 2'000;
constexpr qint64 kEnAzOlcumMs = 500;
constexpr qint64 kHedefMs = 250;
constexpr std::size_t kEnFazlaOrnek = 1'024;
} // namespace

void OnayPenceresi::onaylandi(qint64 simdiMs, qint64 yeniBayt) {
  if (yeniBayt <= 0)
    return;
  toplam_ += yeniBayt;
  ornekler_.push_back({simdiMs, toplam_, yeniBayt});
  while (!ornekler_.empty() &&
         (ornekler_.front().ms < simdiMs - kOrnekSuresiMs || ornekler_.size() > kEnFazlaOrnek))
    ornekler_.pop_front();
}

qint64 OnayPenceresi::pencere(qint64 simdiMs) const {
  const Ornek *ilk = nullptr;
  qint64 enBuyukAdim = 0;
  for (const Ornek &o : ornekler_) {
    // Old samples are skipped here too, as time may have passed since onaylandi last pruned them.
    if (o.ms < simdiMs - kOrnekSuresiMs || o.ms > simdiMs)
      continue;
    if (!ilk)
      ilk = &o;
    enBuyukAdim = std::max(enBuyukAdim, o.adim);
  }
  // Under 500 ms of samples give no reliable rate, so the window stays fully open.
  if (!ilk || simdiMs - ilk->ms < kEnAzOlcumMs)
    return kEnFazla;
  // Bytes acknowledged after the first kept acknowledgement, over the time since it.
  const double baytMs = double(toplam_ - ilk->toplam) / double(simdiMs - ilk->ms);
  // 1,000,000 bytes in 1000 ms are 1000 per ms, so 250,000 for the 250 ms target. The largest step
  // plus two parts is the floor, within kEnFazla.
  const double hiz = std::min(baytMs * double(kHedefMs), double(kEnFazla));
  return std::min(kEnFazla, std::max(qint64(hiz), enBuyukAdim + 2 * kParca));
}

} // namespace kavilo::video_akis
