/*
 * A token bucket on the monotonic clock: a send takes a token at once when nobody waits, otherwise
 * it queues a one-shot completion that the timer-driven drain fires.
 */
#include "servisler/iletisim/sinyal_temposu.h"

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "servisler/iletisim/iletisim_yollari.h"

#include <algorithm>
#include <cmath>

namespace kavilo {

SinyalTemposu::SinyalTemposu(IletisimSinyalYolu &yol) : yol_(yol), sonDolum_(saat().monotonMs()) {}

SinyalTemposu::~SinyalTemposu() = default;

void SinyalTemposu::doldur() {
  const qint64 simdi = saat().monotonMs();
  if (simdi > sonDolum_)
    jeton_ = std::min<double>(kAnlik, jeton_ + double(simdi - sonDolum_) * kSaniyede / 1000.0);
  sonDolum_ = simdi;
}

void SinyalTemposu::sirayiIsle() {
  doldur();
  while (!sira_.empty() && jeton_ >= 1.0) {
    jeton_ -= 1.0;
    sira_.front()->tamamla();
    sira_.pop_front();
  }
  if (sira_.empty())
    return;
  if (!zamanlayici_)
    zamanlayici_ = saat().zamanlayiciYap();
  // Time until one whole token: at 0.25 tokens, 0.75 * 1000 / 40 = 18.75, rounded up to 19 ms.
  const qint64 bekleme = std::max<qint64>(1, qint64(std::ceil((1.0 - jeton_) * 1000.0 / kSaniyede)));
  zamanlayici_->baslat(bekleme, false, [this] { sirayiIsle(); });
}

QCoro::Task<bool> SinyalTemposu::gonder(QString hedefCihazId, QJsonObject veri, bool tekrarlanir) {
  doldur();
  if (sira_.empty() && jeton_ >= 1.0) {
    jeton_ -= 1.0;
  } else {
    auto sira = std::make_shared<TekSeferlikBitis>();
    sira_.push_back(sira);
    // Only the first waiter starts the drain; a later one joins a queue that the drain or its
    // timer already serves.
    if (sira_.size() == 1)
      sirayiIsle();
    co_await sira->bekle();
  }
  if (tekrarlanir && !yol_.bagliMi())
    co_return false;
  yol_.sinyalGonder(hedefCihazId, veri);
  co_return true;
}

} // namespace kavilo
