/*
 * Converts between sRGB colours and hue, chroma and tone. Forward, a colour is made linear, taken
 * to XYZ and on to adapted cone responses, from which hue, chroma and J are read, while tone comes
 * from Y alone. Backward, Newton steps on J look for an exact match, and if they find none, a
 * bisection along the gamut's edge at the same luminance keeps the hue and gives up chroma. Both
 * directions share one set of viewing conditions, built on first use and constant afterwards.
 * Linear RGB and XYZ use a scale of 0 to 100.
 */
#include "tema/hct.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace kavilo::hct {

namespace {

using Vek = std::array<double, 3>;
using Matris = std::array<Vek, 3>;

// The middle row gives Y. Its weights sum to 1, so a grey's Y equals its linear channel value, and
// kenarKesisimi repeats them, so the two places must agree.
constexpr Matris kSrgbdenXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
constexpr Matris kXyzdenSrgb{{{3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
                              {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
                              {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}}};
// CAT16 cone responses from XYZ, and back.
constexpr Matris kXyzdenKoni{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
constexpr Matris kKoniXyz{{{1.86206786, -1.01125463, 0.14918677},
                           {0.38752654, 0.62144744, -0.00897398},
                           {-0.01584150, -0.03412294, 1.04996444}}};
// Matches the row sums of kSrgbdenXyz times 100, so sRGB white lands on it: 0.41233895 +
// 0.35762064 + 0.18051042 gives 95.047.
constexpr Vek kBeyazNokta{95.047, 100.0, 108.883};

Vek carp(const Matris &m, const Vek &v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

double isaret(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// The straight part of the sRGB curve covers channels 0 to 10 (10 / 255 = 0.0392); from 11
// (0.0431) the power applies.
double dogrusallastir(int kanal) {
  const double n = kanal / 255.0;
  return (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4)) * 100.0;
}

// The clamp also absorbs the small excess over 100 that dogrusalBul tolerates.
int dogrusalliktanCikar(double dogrusal) {
  const double n = dogrusal / 100.0;
  const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::lround(d * 255.0)), 0, 255);
}

QRgb dogrusalRgbden(const Vek &l) {
  return qRgb(dogrusalliktanCikar(l[0]), dogrusalliktanCikar(l[1]), dogrusalliktanCikar(l[2]));
}

Vek xyzArgbden(QRgb argb) {
  return carp(kSrgbdenXyz, {dogrusallastir(qRed(argb)), dogrusallastir(qGreen(argb)), dogrusallastir(qBlue(argb))});
}

double labF(double t) {
  constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
  return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// Tests the cube against the same limit as labF, so the two switch branches at the same point, L*
// 8: (8 + 16) / 116 cubed is 216 / 24389.
double labTersF(double ft) {
  constexpr double e = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
  const double ft3 = ft * ft * ft;
  return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double radyan(double derece) { return derece * std::numbers::pi / 180.0; }

// The default viewing conditions, computed once.
struct GorusKosullari {
  double n, aw, nbb, ncb, c, nc, fl, flKok, z;
  Vek rgbD;

  // Nothing called from here may use gk(), whose static is still being initialised at this point.
  GorusKosullari() {
    const double uyumIsigi = 200.0 / std::numbers::pi * yLstardan(50.0) / 100.0;
    const double arkaLstar = 50.0, cevre = 2.0;
    const Vek beyazKoni = carp(kXyzdenKoni, kBeyazNokta);
    // With cevre at 2.0, f is 1.0, which makes c 0.69 and nc 1.0.
    const double f = 0.8 + cevre / 10.0;
    c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-uyumIsigi - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    nc = f;
    // Blends full adaptation, which would bring each cone response of white to 100, with none
    // (factor 1), in the proportion d, here about 0.845.
    for (int i = 0; i < 3; ++i)
      rgbD[i] = d * (100.0 / beyazKoni[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * uyumIsigi + 1.0);
    const double k4 = k * k * k * k, k4F = 1.0 - k4;
    fl = k4 * uyumIsigi + 0.1 * k4F * k4F * std::cbrt(5.0 * uyumIsigi);
    n = yLstardan(arkaLstar) / kBeyazNokta[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vek rgbA;
    // The same compression as uyarlanmisTepki, applied to white. The result, aw, is the divisor
    // that gives white a J of 100.
    for (int i = 0; i < 3; ++i) {
      const double faktor = std::pow(fl * rgbD[i] * beyazKoni[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * faktor / (faktor + 27.13);
    }
    aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    flKok = std::pow(fl, 0.25);
  }
};

const GorusKosullari &gk() {
  static const GorusKosullari g;
  return g;
}

// CAM16 hue, chroma and J back to XYZ.
Vek cam16danXyz(double hue, double chroma, double j) {
  const auto &v = gk();
  // Without the guard, a J of 0 would divide by zero. An alfa of 0 makes t and gamma 0, hence a
  // colour without hue.
  const double alfa = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alfa / std::pow(1.64 - std::pow(0.29, v.n), 0.73), 1.0 / 0.9);
  const double h = radyan(hue);
  const double eHue = 0.25 * (std::cos(h + 2.0) + 3.8);
  const double ac = v.aw * std::pow(j / 100.0, 1.0 / v.c / v.z);
  const double p1 = eHue * (50000.0 / 13.0) * v.nc * v.ncb;
  const double p2 = ac / v.nbb;
  const double hSin = std::sin(h), hCos = std::cos(h);
  // Solves the forward formula for the length of (a, b), which there appears both in the numerator
  // of t and, through u, in its denominator.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos, b = gamma * hSin;
  const Vek rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                 (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vek koni;
  for (int i = 0; i < 3; ++i) {
    const double mutlak = std::abs(rgbA[i]);
    // Inverts x = 400f / (f + 27.13). A response above 400 would give a negative quotient and then
    // NaN from pow, so it is held at 0.
    const double taban = std::max(0.0, 27.13 * mutlak / (400.0 - mutlak));
    koni[i] = isaret(rgbA[i]) * (100.0 / v.fl) * std::pow(taban, 1.0 / 0.42) / v.rgbD[i];
  }
  return carp(kKoniXyz, koni);
}

// The in-gamut linear RGB (0 to 100) of hue, chroma and the Y of a tone, found by
// Newton steps on J; nothing when that chroma does not fit sRGB there.
bool dogrusalBul(double hue, double chroma, double y, Vek &sonuc) {
  // A rough starting J from Y alone: a Y of 25 starts at 55.
  double j = std::sqrt(y) * 11.0;
  for (int tur = 0; tur < 8; ++tur) {
    const Vek xyz = cam16danXyz(hue, chroma, j);
    const Vek l = carp(kXyzdenSrgb, xyz);
    if (l[0] < 0 || l[1] < 0 || l[2] < 0)
      return false;
    const double fnj = xyz[1];
    if (fnj <= 0)
      return false;
    // The upper limit is tested only once Y has converged, since an early J may overshoot; a
    // negative channel, by contrast, ends the search at any step.
    if (std::abs(fnj - y) < 0.0005) {
      if (l[0] > 100.01 || l[1] > 100.01 || l[2] > 100.01)
        return false;
      sonuc = l;
      return true;
    }
    // Treats Y as growing with the square of J, so the slope is 2Y / J. With J 50, Y 20 and a
    // wanted 18, the next J is 50 - 2 * 50 / 40 = 47.5.
    j = j - (fnj - y) * j / (2.0 * fnj);
    // Written as a negation so that NaN fails too.
    if (!(j > 0))
      return false;
  }
  return false;
}

// The adapted, compressed cone responses of CAM16 for a colour given in XYZ.
Vek uyarlanmisTepki(const Vek &xyz) {
  const auto &v = gk();
  const Vek koni = carp(kXyzdenKoni, xyz);
  Vek rgbA;
  for (int i = 0; i < 3; ++i) {
    const double d = v.rgbD[i] * koni[i];
    // The power is taken of the magnitude because a negative base with a fractional exponent gives
    // NaN; the sign returns on the next line.
    const double af = std::pow(v.fl * std::abs(d) / 100.0, 0.42);
    rgbA[i] = isaret(d) * 400.0 * af / (af + 27.13);
  }
  return rgbA;
}

// CAM16 hue (radians) of a linear RGB colour.
double dogrusalHue(const Vek &l) {
  const Vek rgbA = uyarlanmisTepki(carp(kSrgbdenXyz, l));
  const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
  const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
  return std::atan2(b, a);
}

double radyaniDuzelt(double r) {
  // The first fmod keeps the sign, so a turn is added and reduced again: -1 becomes about 5.28.
  constexpr double tam = 2.0 * std::numbers::pi;
  return std::fmod(std::fmod(r, tam) + tam, tam);
}

// Whether b lies on the way from a to c going round in the positive direction.
bool donguSirasinda(double a, double b, double c) { return radyaniDuzelt(b - a) < radyaniDuzelt(c - a); }

// Where the plane of luminance y crosses edge n (0 to 11) of the RGB cube; nothing
// when it does not cross it.
std::optional<Vek> kenarKesisimi(double y, int n) {
  constexpr double kR = 0.2126, kG = 0.7152, kB = 0.0722;
  // a and b are the two channels fixed along the edge, running through the four pairs of 0 and
  // 100; red is free for n below 4, green below 8, then blue. For y 50, edge 0 would need red 235
  // and is missed, while edge 4 gives green 69.9.
  const double a = n % 4 <= 1 ? 0.0 : 100.0;
  const double b = n % 2 == 0 ? 0.0 : 100.0;
  Vek v;
  if (n < 4)
    v = {(y - a * kG - b * kB) / kR, a, b};
  else if (n < 8)
    v = {b, (y - b * kR - a * kB) / kG, a};
  else
    v = {a, b, (y - a * kR - b * kG) / kB};
  const int serbest = n < 4 ? 0 : (n < 8 ? 1 : 2);
  if (v[serbest] < 0.0 || v[serbest] > 100.0)
    return std::nullopt;
  return v;
}

// The colour on the edge of the gamut slice of luminance y whose hue is `hue` (radians):
// the two corners of the slice that bracket the hue, then bisection along the side
// between them (a straight line on one face of the cube).
Vek sinirdaBul(double y, double hue) {
  // Needs y strictly between 0 and 100, which the tone check in Hct::argb ensures; with no corner
  // found, the result would stay black.
  Vek sol{}, sag{};
  double solHue = 0, sagHue = 0;
  bool ilk = true, kesilmemis = true;
  for (int n = 0; n < 12; ++n) {
    const auto orta = kenarKesisimi(y, n);
    if (!orta)
      continue;
    const double ortaHue = dogrusalHue(*orta);
    if (ilk) {
      sol = sag = *orta;
      solHue = sagHue = ortaHue;
      ilk = false;
      continue;
    }
    // While both ends are the same corner the arc between them is empty, so the second corner is
    // taken untested. Later ones count only inside the arc and replace the end that keeps the hue
    // between sol and sag. Corners at 10, 100 and 200 degrees with hue 150 end as 100 and 200.
    if (kesilmemis || donguSirasinda(solHue, ortaHue, sagHue)) {
      kesilmemis = false;
      if (donguSirasinda(solHue, hue, ortaHue)) {
        sag = *orta;
        sagHue = ortaHue;
      } else {
        sol = *orta;
        solHue = ortaHue;
      }
    }
  }
  // Midpoints of a side stay in the cube and at luminance y, so only the hue changes. The test
  // needs just solHue, which is why sagHue is no longer updated.
  for (int tur = 0; tur < 50; ++tur) {
    Vek orta;
    for (int i = 0; i < 3; ++i)
      orta[i] = (sol[i] + sag[i]) / 2.0;
    const double ortaHue = dogrusalHue(orta);
    if (donguSirasinda(solHue, hue, ortaHue)) {
      sag = orta;
    } else {
      sol = orta;
      solHue = ortaHue;
    }
  }
  Vek sonuc;
  for (int i = 0; i < 3; ++i)
    sonuc[i] = (sol[i] + sag[i]) / 2.0;
  return sonuc;
}

} // namespace

double dereceyiDuzelt(double derece) {
  double d = std::fmod(derece, 360.0);
  if (d < 0)
    d += 360.0;
  return d;
}

double yLstardan(double lstar) { return 100.0 * labTersF((lstar + 16.0) / 116.0); }
double lstarYden(double y) { return 116.0 * labF(y / 100.0) - 16.0; }
double lstarArgbden(QRgb argb) { return lstarYden(xyzArgbden(argb)[1]); }

QRgb argbLstardan(double lstar) {
  const double y = yLstardan(lstar);
  const int c = dogrusalliktanCikar(y);
  return qRgb(c, c, c);
}

Cam16 Cam16::argbden(QRgb argb) {
  const auto &v = gk();
  const Vek rgbA = uyarlanmisTepki(xyzArgbden(argb));
  const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
  const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
  const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
  const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
  const double hue = dereceyiDuzelt(std::atan2(b, a) * 180.0 / std::numbers::pi);
  const double ac = p2 * v.nbb;
  const double j = 100.0 * std::pow(ac / v.aw, v.c * v.z);
  // The lift follows the model's hue range but leaves eHue unchanged, as the cosine repeats every
  // 360 degrees; cam16danXyz therefore does without it.
  const double hueUst = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(radyan(hueUst) + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * v.nc * v.ncb;
  // The 0.305 keeps the divisor above zero for black, whose responses are all 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alfa = std::pow(1.64 - std::pow(0.29, v.n), 0.73) * std::pow(t, 0.9);
  Cam16 c;
  c.hue = hue;
  c.chroma = alfa * std::sqrt(j / 100.0);
  c.j = j;
  return c;
}

Hct Hct::argbden(QRgb argb) {
  const Cam16 c = Cam16::argbden(argb);
  return Hct{c.hue, c.chroma, lstarArgbden(argb)};
}

QRgb Hct::argb(double hue, double chroma, double tone) {
  // Near-greys and the ends of the tone scale skip the solver, where hue would hardly matter. Tone
  // 50 gives Y 18.42 and the grey 119.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
    return argbLstardan(tone);
  hue = dereceyiDuzelt(hue);
  const double y = yLstardan(tone);
  Vek l;
  if (dogrusalBul(hue, chroma, y, l))
    return dogrusalRgbden(l);
  // Too colourful for sRGB here: the point of the gamut's edge at this tone whose hue is
  // the wanted one.
  return dogrusalRgbden(sinirdaBul(y, radyan(hue)));
}

} // namespace kavilo::hct
