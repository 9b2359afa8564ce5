/*
 * Does the arithmetic on QColor values that the theme is built from: opacity, compositing, mixing,
 * conversion to HSL and back, and contrast. The functions keep no state and return new values. hsl
 * and hsldan undo each other up to rounding, so a caller can change one field in between;
 * kontrastOrani rests on goreliParlaklik.
 */
#include "tema/renk_islemleri.h"

#include <algorithm>
#include <cmath>

namespace kavilo::renk {

QColor opaklikla(const QColor &c, double p) {
  QColor r = c;
  r.setAlphaF(static_cast<float>(std::clamp(p, 0.0, 1.0)));
  return r;
}

// The opacity of c itself is ignored and p stands in for it. Channels are weighted by alpha and
// divided by the resulting alpha: p 0.3 over a ground of alpha 0.05 gives 0.3 + 0.05 × 0.7 =
// 0.335.
QColor ustune(const QColor &c, double p, const QColor &zemin) {
  const double sa = std::clamp(p, 0.0, 1.0), za = zemin.alphaF();
  const double a = sa + za * (1.0 - sa);
  if (a <= 0)
    return QColor::fromRgbF(0, 0, 0, 0);
  auto kanal = [&](double s, double z) { return (s * sa + z * za * (1.0 - sa)) / a; };
  return QColor::fromRgbF(static_cast<float>(kanal(c.redF(), zemin.redF())),
                          static_cast<float>(kanal(c.greenF(), zemin.greenF())),
                          static_cast<float>(kanal(c.blueF(), zemin.blueF())), static_cast<float>(a));
}

QColor karistir(const QColor &a, const QColor &b, double t) {
  auto ara = [t](double x, double y) { return static_cast<float>(x + (y - x) * t); };
  return QColor::fromRgbF(ara(a.redF(), b.redF()), ara(a.greenF(), b.greenF()), ara(a.blueF(), b.blueF()),
                          ara(a.alphaF(), b.alphaF()));
}

Hsl hsl(const QColor &c) {
  const double r = c.redF(), g = c.greenF(), b = c.blueF();
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  const double d = mx - mn;
  Hsl h;
  h.a = c.alphaF();
  h.l = (mx + mn) / 2.0;
  // Greys leave here with hue and saturation 0, which also spares the divisions by d below.
  if (d <= 0)
    return h;
  h.s = h.l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
  h.s = std::clamp(h.s, 0.0, 1.0);
  double hue;
  if (mx == r)
    hue = std::fmod((g - b) / d, 6.0);
  else if (mx == g)
    hue = (b - r) / d + 2.0;
  else
    hue = (r - g) / d + 4.0;
  hue *= 60.0;
  // Reds leaning towards blue come out negative: (1, 0, 0.5) gives −0.5 × 60 = −30, stored as 330.
  if (hue < 0)
    hue += 360.0;
  h.h = hue;
  return h;
}

QColor hsldan(const Hsl &h) {
  const double l = std::clamp(h.l, 0.0, 1.0), s = std::clamp(h.s, 0.0, 1.0);
  const double c = (1.0 - std::abs(2.0 * l - 1.0)) * s;
  // The second fmod brings negative hues into range, so −30 becomes 330 and hp 5.5.
  const double hp = std::fmod(std::fmod(h.h, 360.0) + 360.0, 360.0) / 60.0;
  const double x = c * (1.0 - std::abs(std::fmod(hp, 2.0) - 1.0));
  double r = 0, g = 0, b = 0;
  if (hp < 1) {
    r = c;
    g = x;
  } else if (hp < 2) {
    r = x;
    g = c;
  } else if (hp < 3) {
    g = c;
    b = x;
  } else if (hp < 4) {
    g = x;
    b = c;
  } else if (hp < 5) {
    r = x;
    b = c;
  } else {
    r = c;
    b = x;
  }
  const double m = l - c / 2.0;
  auto k = [m](double v) { return static_cast<float>(std::clamp(v + m, 0.0, 1.0)); };
  return QColor::fromRgbF(k(r), k(g), k(b), static_cast<float>(std::clamp(h.a, 0.0, 1.0)));
}

double goreliParlaklik(const QColor &c) {
  auto kanal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * kanal(c.redF()) + 0.7152 * kanal(c.greenF()) + 0.0722 * kanal(c.blueF());
}

double kontrastOrani(const QColor &a, const QColor &b) {
  const double la = goreliParlaklik(a), lb = goreliParlaklik(b);
  // The larger luminance goes on top, so the order of the arguments does not matter and the result
  // runs from 1 to 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace kavilo::renk
