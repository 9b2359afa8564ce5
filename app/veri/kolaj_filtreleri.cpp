/*
 * Holds the colour matrices of the photo filters and effects as two constant lists. The helper
 * satirlar turns three colour rows into the 20 numbers of a RenkMatrisi, so an entry states only
 * what happens to red, green and blue. Each list is built on the first call of its function and
 * then handed out by reference. An entry without a matrix leaves the colours alone.
 */
#include "veri/kolaj_filtreleri.h"

namespace kavilo {

namespace {

// A matrix from its red, green and blue rows; alpha passes unchanged.
constexpr RenkMatrisi satirlar(std::array<double, 5> r, std::array<double, 5> g, std::array<double, 5> b) {
  // Each row is the weights of red, green, blue and alpha, then the offset. The last five numbers,
  // 0, 0, 0, 1, 0, copy the input alpha to the output.
  return {r[0], r[1], r[2], r[3], r[4], g[0], g[1], g[2], g[3], g[4], b[0], b[1], b[2], b[3], b[4], 0, 0, 0, 1, 0};
}

} // namespace

// An output channel is the weighted sum plus the offset. In "Dogpatch" red is 1.3 × red - 30: 100
// stays 100, 50 falls to 35 and 200 rises to 230, which is more contrast around 100. Where a row's
// weights add up to 1, as in "Inkwell", a grey pixel keeps its brightness; (200, 100, 50) becomes
// about 118 in all three channels there. "Addictive Blue" takes a blue of 230 to 280, which the
// clamp brings down to 255.
const QList<KolajFiltre> &kKolajFiltreleri() {
  // Entries 1, 2 and 15 are fixed (blue +50, red +50, the luminance grey); the others are
  // this program's own looks: warm or cool casts, lifted blacks, contrast and saturation.
  static const QList<KolajFiltre> liste = {
      {QStringLiteral("Original"), std::nullopt},
      {QStringLiteral("Addictive Blue"), satirlar({1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 50})},
      {QStringLiteral("Addictive Red"), satirlar({1, 0, 0, 0, 50}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0})},
      {QStringLiteral("Aden"), satirlar({0.92, 0.08, 0, 0, 14}, {0.04, 0.9, 0.06, 0, 10}, {0.02, 0.08, 0.86, 0, 22})},
      {QStringLiteral("Amaro"), satirlar({1.1, 0, 0, 0, 8}, {0, 1.08, 0, 0, 6}, {0, 0, 1.02, 0, 16})},
      {QStringLiteral("Ashby"), satirlar({1.05, 0.05, 0, 0, 10}, {0.02, 1.0, 0.02, 0, 6}, {0, 0.05, 0.9, 0, 0})},
      {QStringLiteral("Brannan"), satirlar({1.12, 0.08, 0, 0, -6}, {0.04, 1.0, 0, 0, -4}, {0.04, 0.06, 0.82, 0, 8})},
      {QStringLiteral("Brooklyn"), satirlar({0.95, 0.05, 0, 0, 18}, {0.05, 0.95, 0.04, 0, 16}, {0, 0.05, 0.9, 0, 14})},
      {QStringLiteral("Clarendon"), satirlar({1.2, -0.1, 0, 0, -10}, {-0.05, 1.2, -0.05, 0, -10}, {0, -0.1, 1.3, 0, -8})},
      {QStringLiteral("Crema"), satirlar({0.9, 0.1, 0.05, 0, 12}, {0.06, 0.9, 0.06, 0, 10}, {0.05, 0.1, 0.8, 0, 12})},
      {QStringLiteral("Dogpatch"), satirlar({1.3, 0, 0, 0, -30}, {0, 1.25, 0, 0, -28}, {0, 0, 1.1, 0, -12})},
      {QStringLiteral("Gingham"), satirlar({0.85, 0.1, 0.05, 0, 28}, {0.08, 0.86, 0.06, 0, 26}, {0.06, 0.1, 0.84, 0, 30})},
      {QStringLiteral("Ginza"), satirlar({1.08, 0.04, 0, 0, 10}, {0.02, 1.04, 0, 0, 6}, {0, 0.02, 0.96, 0, 4})},
      {QStringLiteral("Hefe"), satirlar({1.2, 0.05, 0, 0, -14}, {0, 1.1, 0, 0, -14}, {0, 0, 0.9, 0, -10})},
      {QStringLiteral("Hudson"), satirlar({0.9, 0, 0.05, 0, 0}, {0, 1.0, 0.05, 0, 4}, {0, 0.05, 1.15, 0, 14})},
      {QStringLiteral("Inkwell"), satirlar({0.2126, 0.7152, 0.0722, 0, 0}, {0.2126, 0.7152, 0.0722, 0, 0},
                                           {0.2126, 0.7152, 0.0722, 0, 0})},
      {QStringLiteral("Juno"), satirlar({1.1, 0.05, 0, 0, 4}, {0, 1.12, 0, 0, 2}, {0, 0, 0.95, 0, 0})},
      {QStringLiteral("Lark"), satirlar({1.02, 0, 0, 0, 14}, {0, 1.06, 0, 0, 14}, {0, 0.04, 1.08, 0, 16})},
      {QStringLiteral("Lo-Fi"), satirlar({1.4, -0.1, -0.05, 0, -30}, {-0.05, 1.4, -0.05, 0, -36}, {-0.05, -0.1, 1.35, 0, -32})},
      {QStringLiteral("Ludwig"), satirlar({1.06, 0.04, 0, 0, 2}, {0.02, 1.0, 0.02, 0, 0}, {0, 0.04, 0.92, 0, -2})},
      {QStringLiteral("Moon"), satirlar({0.25, 0.72, 0.08, 0, 8}, {0.25, 0.72, 0.08, 0, 8}, {0.25, 0.72, 0.08, 0, 8})},
      {QStringLiteral("Perpetua"), satirlar({0.95, 0.05, 0, 0, 6}, {0.02, 1.02, 0.04, 0, 10}, {0, 0.06, 1.0, 0, 12})},
      {QStringLiteral("Reyes"), satirlar({0.8, 0.1, 0.05, 0, 40}, {0.08, 0.8, 0.06, 0, 36}, {0.06, 0.1, 0.76, 0, 34})},
      {QStringLiteral("Sierra"), satirlar({0.9, 0.08, 0.02, 0, 20}, {0.06, 0.86, 0.04, 0, 16}, {0.04, 0.08, 0.82, 0, 18})},
      {QStringLiteral("Slumber"), satirlar({0.88, 0.1, 0.02, 0, 16}, {0.06, 0.84, 0.04, 0, 10}, {0.02, 0.06, 0.76, 0, 4})},
      {QStringLiteral("Stinson"), satirlar({0.9, 0.06, 0.04, 0, 24}, {0.05, 0.9, 0.05, 0, 22}, {0.04, 0.06, 0.9, 0, 22})},
      {QStringLiteral("Sutro"), satirlar({0.9, 0.05, 0, 0, -14}, {0, 0.85, 0, 0, -16}, {0, 0, 0.8, 0, -18})},
      {QStringLiteral("Walden"), satirlar({1.0, 0.05, 0, 0, 24}, {0, 1.0, 0.02, 0, 20}, {0, 0, 0.85, 0, 30})},
      {QStringLiteral("Willow"), satirlar({0.3, 0.6, 0.1, 0, 18}, {0.28, 0.62, 0.1, 0, 14}, {0.26, 0.6, 0.14, 0, 16})},
      {QStringLiteral("X-Pro II"), satirlar({1.3, 0, -0.05, 0, -20}, {0, 1.2, 0, 0, -16}, {0, 0.05, 0.9, 0, 10})},
  };
  // The list is a function-local static, so its construction is safe when several threads make the
  // first call, and the reference stays valid until the process ends its statics.
  return liste;
}

// "kontrast" computes 1.45 × value - 58, which leaves about 129 in place: 40 becomes 0 and 200
// becomes 232. "negatif" computes 255 - value. "soluk" lifts black to 30, while white reaches
// 279.9 and is clamped. The red weights of "sepya" add up to 1.351, so bright pixels clamp in red
// before they do in blue, whose weights add up to 0.937.
const QList<KolajEfekt> &kKolajEfektleri() {
  // The last number of an entry is the blur: 0.004 of a width of 1,000 is a σ of 4. "bulanik"
  // blurs without a matrix and "yok" has neither. Since `ad` is also part of the label's key, a
  // renamed entry needs its text renamed with it.
  static const QList<KolajEfekt> liste = {
      {QStringLiteral("yok"), std::nullopt, 0},
      {QStringLiteral("sb"),
       satirlar({0.2126, 0.7152, 0.0722, 0, 0}, {0.2126, 0.7152, 0.0722, 0, 0}, {0.2126, 0.7152, 0.0722, 0, 0}), 0},
      {QStringLiteral("sepya"), satirlar({0.393, 0.769, 0.189, 0, 0}, {0.349, 0.686, 0.168, 0, 0}, {0.272, 0.534, 0.131, 0, 0}),
       0},
      {QStringLiteral("soguk"), satirlar({0.9, 0, 0, 0, 0}, {0, 1.0, 0, 0, 8}, {0, 0, 1.15, 0, 22}), 0},
      {QStringLiteral("sicak"), satirlar({1.15, 0, 0, 0, 18}, {0, 1.04, 0, 0, 6}, {0, 0, 0.88, 0, 0}), 0},
      {QStringLiteral("kontrast"), satirlar({1.45, 0, 0, 0, -58}, {0, 1.45, 0, 0, -58}, {0, 0, 1.45, 0, -58}), 0},
      {QStringLiteral("soluk"), satirlar({0.78, 0.1, 0.1, 0, 30}, {0.1, 0.78, 0.1, 0, 30}, {0.1, 0.1, 0.78, 0, 30}), 0},
      {QStringLiteral("vintage"), satirlar({0.9, 0.25, 0.05, 0, 10}, {0.2, 0.8, 0.05, 0, 5}, {0.15, 0.2, 0.55, 0, 0}), 0},
      {QStringLiteral("negatif"), satirlar({-1, 0, 0, 0, 255}, {0, -1, 0, 0, 255}, {0, 0, -1, 0, 255}), 0},
      {QStringLiteral("bulanik"), std::nullopt, 0.004},
  };
  return liste;
}

} // namespace kavilo
