/*
 * Holds the fixed table of seed options and maps a colour to its closest entry by a linear search.
 * The order of the table matters to users of the index: the swatch picker draws index 0 as the
 * split black and white square.
 */
#include "tema/tema_renk_paleti.h"

#include <cstdlib>
#include <limits>

namespace kavilo {

// Built at the first call and shared from then on, so the returned reference stays valid for
// callers.
const QList<TemaRenkSecenegi> &temaRenkPaleti() {
  static const QList<TemaRenkSecenegi> palet{
      {QStringLiteral("Siyah-Beyaz"), QColor::fromRgba(0xFF000000)},
      {QStringLiteral("Kırmızı"), QColor::fromRgba(0xFFE53935)},
      {QStringLiteral("KaVilo Kırmızı"), QColor::fromRgba(0xFFC62828)},
      {QStringLiteral("Turuncu"), QColor::fromRgba(0xFFFB8C00)},
      {QStringLiteral("Amber"), QColor::fromRgba(0xFFF9A825)},
      {QStringLiteral("Yeşil"), QColor::fromRgba(0xFF43A047)},
      {QStringLiteral("Teal"), QColor::fromRgba(0xFF00897B)},
      {QStringLiteral("Mavi"), QColor::fromRgba(0xFF1E88E5)},
      {QStringLiteral("Lacivert"), QColor::fromRgba(0xFF1A237E)},
      {QStringLiteral("Mor"), QColor::fromRgba(0xFF8E24AA)},
      {QStringLiteral("Pembe"), QColor::fromRgba(0xFFEC407A)},
      {QStringLiteral("Gri"), QColor::fromRgba(0xFF607D8B)},
  };
  return palet;
}

int temaRenkPalettenEnYakinIndeks(const QColor &renk) {
  const auto &palet = temaRenkPaleti();
  // Whole 8-bit channels: the same order as fractions of full intensity, and ties stay exact.
  int enIyi = 0;
  // Starts above the largest possible distance, 3 * 255 = 765, so the first option is accepted and
  // the result is a valid index.
  int enKucuk = std::numeric_limits<int>::max();
  for (int i = 0; i < palet.size(); ++i) {
    const QColor &o = palet[i].renk;
    const int uzaklik =
        std::abs(o.red() - renk.red()) + std::abs(o.green() - renk.green()) + std::abs(o.blue() - renk.blue());
    // For 0xFFD03030, index 1 is 21 + 9 + 5 = 35 away and index 2 is 10 + 8 + 8 = 26 away, so
    // index 2 wins.
    if (uzaklik < enKucuk) {
      enKucuk = uzaklik;
      enIyi = i;
    }
  }
  return enIyi;
}

} // namespace kavilo
