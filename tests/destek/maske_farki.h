#pragma once

// The first pixel where two one-byte-per-pixel masks differ, as text; empty when they
// are equal (same size, format and bytes).

#include <QImage>

#include <string>

namespace kavilo::test {

inline std::string ilkMaskeFarki(const QImage &a, const QImage &b) {
  if (a.size() != b.size() || a.format() != b.format())
    return "boyut ya da biçim farklı";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.constScanLine(y)[x] != b.constScanLine(y)[x])
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a.constScanLine(y)[x]) +
               " / " + std::to_string(b.constScanLine(y)[x]);
  return {};
}

} // namespace kavilo::test
