#pragma once

// Anti-aliased clipping for the collage: QPainter's path clips have hard edges, so a cell
// or an item is drawn into a layer image of its bounds at the canvas's own resolution,
// seen through its paint (colour matrix, blur), cut to its shape by an anti-aliased mask
// (destination-in), its frame band erased (destination-out), and only then composed over
// what lies below. Pure; any thread.

#include "turev/duzenleme/renk_matrisi.h"

#include <QPainterPath>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace kavilo {

struct KolajKatmani {
  QRectF kutu;                            // the layer's bounds, in the painter's coordinates
  std::function<void(QPainter &)> icerik; // draws onto the layer in those same coordinates
  GorselBoya boya;                        // applied to the layer's pixels; σ in painter units
  std::optional<QPainterPath> maske;      // what stays of the layer (anti-aliased)
  double silinenKalinlik = 0;             // a stroke of this width along `maske` is erased
};

// Draws the layer over `tuval`. The layer's pixel grid is the device's when the painter
// neither turns nor shears (composed 1:1, no resampling); otherwise it is the painter's
// own axes at the device's scale, with a transparent pixel of margin so that its edges
// come out smooth. An empty box or a degenerate transform draws nothing.
void kolajKatmanCiz(QPainter &tuval, const KolajKatmani &k);

} // namespace kavilo
