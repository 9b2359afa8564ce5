#pragma once

// What the blur tests share: a mask drawn by a painter, and the first pixel where two
// one-byte-per-pixel masks differ.

#include <QImage>
#include <QPainter>

#include <functional>
#include <string>

namespace kavilo::test {

// A picture of `boyut` in `bicim`, cleared, with what `ciz` draws in opaque black
// (antialiased, no pen).
inline QImage maskeYap(QSize boyut, QImage::Format bicim, const std::function<void(QPainter &)> &ciz) {
  QImage m(boyut, bicim);
  m.fill(Qt::transparent);
  QPainter p(&m);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  ciz(p);
  return m;
}

// The first pixel where the masks differ, as text; empty when they are equal (same size,
// format and bytes).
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
