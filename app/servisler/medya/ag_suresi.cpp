/*
 * Tells a declared duration from a growing estimate by a small state machine over successive
 * looks, which leaves canli only through sifirla.
 */
#include "servisler/medya/ag_suresi.h"

#include <cmath>

namespace kavilo {

void AgSuresi::sifirla() {
  karar_ = Karar::belirsiz;
  ilk_.reset();
  bildirilen_ = 0;
}

qint64 AgSuresi::bak(std::optional<double> sure, std::optional<double> tamponSonu, bool sonda) {
  if (!sure || !std::isfinite(*sure) || *sure <= 0) {
    sifirla();
    return 0;
  }
  const double d = *sure;
  if (!ilk_)
    ilk_ = d;
  switch (karar_) {
  case Karar::canli:
    return 0;
  case Karar::belirsiz:
    if (d > *ilk_ + kPaySn) {
      karar_ = Karar::canli;
      return 0;
    }
    // With 60.0 s demuxed, a duration of 60.04 counts as declared and 60.002 does not yet.
    if (sonda || (tamponSonu && std::isfinite(*tamponSonu) && d >= *tamponSonu + kOndeSn)) {
      karar_ = Karar::bildirilmis;
      bildirilen_ = d;
      break;
    }
    return 0;
  case Karar::bildirilmis:
    if (d > bildirilen_ + kPaySn) {
      karar_ = Karar::canli;
      return 0;
    }
    break;
  }
  return qint64(std::llround(d * 1e6));
}

} // namespace kavilo
