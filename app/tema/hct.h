#pragma once

// Colour maths of the dynamic colour system: CAM16 under the default viewing conditions
// (D65 white, adapting luminance of L* 50 grey, average surround), the L* tone of CIE
// L*a*b*, and HCT (CAM16 hue and chroma with L* tone) with its solver that finds the sRGB
// colour of a hue, chroma and tone, giving up chroma (never hue or tone) when the wanted
// one lies outside sRGB. Tonal palettes hold one hue and chroma across tones 0 to 100.

#include <QRgb>

namespace kavilo::hct {

// L* (0 to 100) of an sRGB colour, and the grey of an L*.
double lstarArgbden(QRgb argb);
QRgb argbLstardan(double lstar);
// Y (0 to 100) of an L*, and the reverse.
double yLstardan(double lstar);
double lstarYden(double y);

// A colour in CAM16 under the default viewing conditions.
struct Cam16 {
  double hue = 0, chroma = 0, j = 0;
  static Cam16 argbden(QRgb argb);
};

struct Hct {
  double hue = 0, chroma = 0, tone = 0;

  static Hct argbden(QRgb argb);
  // The opaque sRGB colour of hue, chroma and tone; chroma is reduced to the highest
  // that sRGB holds at that hue and tone.
  static QRgb argb(double hue, double chroma, double tone);
};

// A palette of one hue and chroma; `ton(t)` is the colour at tone t.
class TonalPalet {
public:
  TonalPalet() = default;
  TonalPalet(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  QRgb ton(double t) const { return Hct::argb(hue_, chroma_, t); }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

private:
  double hue_ = 0, chroma_ = 0;
};

// Degrees brought into [0, 360).
double dereceyiDuzelt(double derece);

} // namespace kavilo::hct
