/*
 * Keeps one process-wide progress timestamp: nabiz() sets it to now, while sonIlerleme() returns
 * it, starting it at now when unset.
 */
#include "servisler/hazirlik_iptal.h"

#include "cekirdek/saat.h"

#include <optional>

namespace kavilo {

namespace {
std::optional<QDateTime> &sonDamga() {
  static std::optional<QDateTime> d;
  return d;
}
} // namespace

QDateTime HazirlikIptal::sonIlerleme() {
  auto &d = sonDamga();
  if (!d)
    d = saat().simdi();
  return *d;
}

QDateTime HazirlikIptal::nabiz() {
  sonDamga() = saat().simdi();
  return *sonDamga();
}

} // namespace kavilo
