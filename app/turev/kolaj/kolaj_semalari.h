#pragma once

// The collage's layout templates for a number of photos, built afresh at every call from
// eight small geometric routines (rows, columns, grids, split pairs, one big cell and the
// rest, a big middle band, two big cells, mosaics), repeats of an earlier geometry
// dropped, ordered by group; and the two painters that draw a layout and a cell shape in
// miniature (the picker's tiles, the editor's shape list). Pure; any thread.

#include "turev/kolaj/kolaj_modeli.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace kavilo {

// Every template for `adet` photos; landscape forms ("_y") when `yatay`. Same arguments,
// same list.
QList<KolajSema> kolajSemalari(int adet, bool yatay);

// A template's geometry key: each cell as "<shape index>:<left>,<top>,<width>,<height>"
// (three decimals), the cells joined by "|".
QString kolajGeometriAnahtari(const QList<KolajHucre> &hucreler);

// The lightness of preview cell `i`: 0.38 + 0.42 × ((37 i) mod 100) / 100, within 0.2…0.85.
double kolajOnizlemeAcikligi(int i);

// The preview tile of a layout in a tile of `boyut`: white, each cell filled in `renk`'s
// hue and saturation at its own lightness, outlined in white (3 % of the width when
// `cerceveli`, else a 0.8 px hairline).
void kolajOnizlemeCiz(QPainter &p, QSizeF boyut, const KolajSema &sema, bool cerceveli, const QColor &renk);

// The icon of a cell shape in an area of `boyut`: filled at alpha 0.25 when `secili`,
// stroked 2 px in `renk`.
void sekilSimgesiCiz(QPainter &p, QSizeF boyut, KolajSekil sekil, const QColor &renk, bool secili);

} // namespace kavilo
