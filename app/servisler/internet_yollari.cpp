/*
 * Two independent static pointers hold the signalling and sync roads, so either can be installed
 * or removed without the other.
 */
#include "servisler/internet_yollari.h"

#include "cekirdek/denetim.h"

namespace kavilo {

namespace {

InternetSinyalYolu *&sinyal() {
  static InternetSinyalYolu *y = nullptr;
  return y;
}

InternetSenkronYolu *&senkron() {
  static InternetSenkronYolu *y = nullptr;
  return y;
}

} // namespace

void internetSinyalYoluAyarla(InternetSinyalYolu *yol) { sinyal() = yol; }
InternetSinyalYolu *internetSinyalYolu() { return sinyal(); }
void internetSenkronYoluAyarla(InternetSenkronYolu *yol) { senkron() = yol; }
InternetSenkronYolu *internetSenkronYolu() { return senkron(); }

void internetYokYaz(const QString &bilesen, const QString &neyi) {
  // The key joins component and step, so skipping "b" in component "A" gives "A/internet/b",
  // separate from that component's other steps.
  birKezYaz(bilesen + QStringLiteral("/internet/") + neyi,
            bilesen + QStringLiteral(": internet yolu bu sürümde yok, atlandı: ") + neyi);
}

} // namespace kavilo
