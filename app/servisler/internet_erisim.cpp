/*
 * One function-local static pointer, reached by reference, backs both the setter and the getter,
 * without any locking.
 */
#include "servisler/internet_erisim.h"

namespace kavilo {

namespace {

InternetErisimKaynagi *&kurulu() {
  static InternetErisimKaynagi *k = nullptr;
  return k;
}

} // namespace

void internetErisimKaynagiAyarla(InternetErisimKaynagi *kaynak) { kurulu() = kaynak; }

InternetErisimKaynagi *internetErisimKaynagi() { return kurulu(); }

} // namespace kavilo
