/*
 * Completes a one-time string result for awaiting coroutines; the value is stored before the
 * signal, so a woken waiter reads it.
 */
#include "widgets/tek_seferlik_sonuc.h"

#include <qcoro/qcorosignal.h>

namespace kavilo {

void TekSeferlikSonuc::tamamla(QString deger) {
  if (hazir_)
    return;
  hazir_ = true;
  deger_ = std::move(deger);
  emit tamamlandi();
}

QCoro::Task<QString> sonucuBekle(TekSeferlikSonucPtr s) {
  if (!s->hazir()) {
    auto bekleme = qCoro(s.get(), &TekSeferlikSonuc::tamamlandi);
    co_await std::move(bekleme);
  }
  co_return s->deger();
}

} // namespace kavilo
