#include "servisler/medya/yayin_servisi.h"

#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"

#include <QPointer>

namespace kavilo {

namespace {
QPointer<TercihDeposu> &_depo() {
  static QPointer<TercihDeposu> d;
  return d;
}
} // namespace

YayinServisi &YayinServisi::ornek() {
  static YayinServisi *s = new YayinServisi;
  return *s;
}

void YayinServisi::depoAyarla(TercihDeposu *depo) { _depo() = depo; }

void YayinServisi::testIcinSifirla() {
  ayarlarYuklendi_ = false;
  otomatikSonraki_ = true;
}

TercihDeposu *YayinServisi::depo() const {
  if (_depo())
    return _depo();
  return ayarlar ? &ayarlar->depo() : nullptr;
}

QCoro::Task<void> YayinServisi::ayarlariYukle() {
  if (std::exchange(ayarlarYuklendi_, true))
    co_return;
  if (TercihDeposu *d = depo())
    otomatikSonraki_ = d->mantiksal(kOtomatikSonrakiAnahtari).value_or(true);
  emit degisti();
}

QCoro::Task<void> YayinServisi::otomatikSonrakiAyarla(bool deger) {
  otomatikSonraki_ = deger;
  emit degisti();
  if (TercihDeposu *d = depo())
    co_await d->mantiksalYaz(kOtomatikSonrakiAnahtari, deger);
}

} // namespace kavilo
