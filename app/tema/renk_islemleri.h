#pragma once

// Small colour operations of the theme: opacity, blending, HSL, WCAG luminance and
// contrast. Channels are taken as fractions of full intensity.

#include <QColor>

namespace kavilo::renk {

// `c` with its opacity replaced by `p`.
QColor opaklikla(const QColor &c, double p);
// `c` at opacity `p` blended source-over onto `zemin` (which may be translucent).
QColor ustune(const QColor &c, double p, const QColor &zemin);
// Per-channel linear interpolation a + (b − a) × t of alpha, red, green and blue.
QColor karistir(const QColor &a, const QColor &b, double t);

// The standard HSL model: hue in degrees (0 for greys), the others 0 to 1.
struct Hsl {
  double h = 0, s = 0, l = 0, a = 1;
};
Hsl hsl(const QColor &c);
QColor hsldan(const Hsl &h);

// WCAG 2.0 relative luminance (alpha ignored) and contrast ratio.
double goreliParlaklik(const QColor &c);
double kontrastOrani(const QColor &a, const QColor &b);

} // namespace kavilo::renk
