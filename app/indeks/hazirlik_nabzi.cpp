/*
 * Keeps one process-wide optional time stamp: a pulse overwrites it, and a read fills it with the
 * current time while empty.
 */
#include "indeks/hazirlik_nabzi.h"

#include "cekirdek/saat.h"

#include <optional>

namespace kavilo {

namespace {
std::optional<QDateTime> &sonDamga() {
  static std::optional<QDateTime> d;
  return d;
}
} // namespace

QDateTime HazirlikNabzi::sonIlerleme() {
  auto &d = sonDamga();
  if (!d)
    d = saat().simdi();
  return *d;
}

QDateTime HazirlikNabzi::nabiz() {
  sonDamga() = saat().simdi();
  return *sonDamga();
}

} // namespace kavilo
