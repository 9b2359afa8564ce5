#pragma once

// What the collage's benchmarks share: the 3 × 3 layout they measure and the percentile.

#include "turev/kolaj/kolaj_modeli.h"

#include <algorithm>
#include <vector>

namespace kavilo::bench {

inline KolajSema kolajIzgara3x3() {
  KolajSema s{QStringLiteral("9-olcum"), 2, {}};
  for (int i = 0; i < 9; ++i)
    s.hucreler.push_back({QRectF((i % 3) / 3.0, (i / 3) / 3.0, 1.0 / 3, 1.0 / 3)});
  return s;
}

inline double yuzdelik(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace kavilo::bench
