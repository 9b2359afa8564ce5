#pragma once

// The inset painter `KraterBoyaci`, and the rounded panel of the shell that is painted
// with it.

#include "tema/sakin_yuzey.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class QPainter;
class QPainterPath;

namespace kavilo {

// The inset look: a top shade strip, a bottom highlight strip and two side strips over
// an optional fill, clipped to a rounded rectangle.
struct KraterBoyaci {
  qreal radius = 0;
  SadeTema tema;
  bool cokuk = false;
  std::optional<QColor> dolgu;

  // Heights and widths of the strips for an area of `boyut`.
  struct Seritler {
    qreal ust, alt, yan;
  };
  Seritler seritler(QSizeF boyut) const;
  void paint(QPainter &p, QSizeF boyut) const;
  // Whether a painter that replaces `eski` has to repaint.
  bool yenidenBoyamali(const KraterBoyaci &eski) const;
};

// A rounded panel of the shell (the rail, the profile button): `yol` filled with `dolgu`,
// the inset shading of `tema` over an area of `boyut` clipped to `yol`, and a 1 px
// border of `tema.kenarRengi` along it.
void kabukPaneliCiz(QPainter &p, const QPainterPath &yol, QSizeF boyut, const SadeTema &tema, const QColor &dolgu);

} // namespace kavilo
