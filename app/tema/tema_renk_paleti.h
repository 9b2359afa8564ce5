#pragma once

// The seed palette: the twelve colours the user picks the theme's seed from.

#include <QColor>
#include <QList>
#include <QString>

namespace kavilo {

// One palette option: its display name (the swatch's tooltip, a fixed text) and colour.
struct TemaRenkSecenegi {
  QString ad;
  QColor renk;
  bool operator==(const TemaRenkSecenegi &) const = default;
};

// The twelve options in swatch order; the first, black, is the black-and-white style.
const QList<TemaRenkSecenegi> &temaRenkPaleti();

// The index (0 to 11) of the option nearest to `renk`: the smallest sum of red, green and
// blue differences (alpha ignored); a tie keeps the lower index.
int temaRenkPalettenEnYakinIndeks(const QColor &renk);

} // namespace kavilo
