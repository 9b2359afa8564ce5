#pragma once

// The blur of a box shadow's 8-bit mask: three box blurs, each along the rows and then
// the columns, that together approximate a Gaussian of `sigma` pixels (pixels outside
// the mask count as 0).
//
// `bulaniklastir` blurs every pixel. `dilimliBulaniklastir` gives the same bytes for
// less work: where a run of identical middle columns (or rows) is wider than the blur
// reaches, as in the straight sides of a rounded box, it blurs the mask with that run
// cut short and widens the result again, so a card's shadow costs about as much as the
// shadow of its corners. A mask without such a run is blurred whole.

#include <QImage>

namespace kavilo::golge {

// Blurs `maske` (Format_Alpha8 or Grayscale8) in place.
void bulaniklastir(QImage &maske, double sigma);
// The blurred copy of `maske`, byte for byte what `bulaniklastir` makes of it.
QImage dilimliBulaniklastir(const QImage &maske, double sigma);

} // namespace kavilo::golge
