/*
 * Creates a sunken look by laying fading gradient strips along the four edges of a rounded clip.
 * The strip sizes are computed first, then the optional fill is painted and the strips go over it.
 * The shell panel reuses the same painter on an arbitrary path, with its own fill beneath and a
 * border on top.
 */
#include "widgets/krater_boyaci.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>

namespace kavilo {

KraterBoyaci::Seritler KraterBoyaci::seritler(QSizeF b) const {
  const qreal h = b.height(), w = b.width();
  // Half the side caps each strip, so opposite strips can meet but not overlap. With cokuk set,
  // the top strip is 16.8 at height 40 but only 10 at height 20.
  return {std::clamp(12.0 * (cokuk ? 1.4 : 1.0), 0.0, h / 2), std::clamp(7.0, 0.0, h / 2), std::clamp(8.0, 0.0, w / 2)};
}

void KraterBoyaci::paint(QPainter &p, QSizeF b) const {
  p.save();
  QPainterPath yol;
  yol.addRoundedRect(QRectF(QPointF(0, 0), b), radius, radius);
  // Within the caller's clip, if any (the shell's panels clip to their own shape).
  p.setClipPath(yol, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
  const QRectF tum(QPointF(0, 0), b);
  if (dolgu)
    p.fillRect(tum, *dolgu);
  const Seritler s = seritler(b);
  auto saydam = [](QColor c) {
    c.setAlpha(0);
    return c;
  };
  // Scales the colour's own alpha instead of replacing it: 0.2 on a colour of alpha 0.5 gives 0.1.
  auto alfali = [](QColor c, qreal a) {
    c.setAlphaF(a * c.alphaF());
    return c;
  };
  const QColor golge = tema.icGolgeRengi;
  {
    QLinearGradient g(0, 0, 0, s.ust);
    const QColor c = alfali(golge, cokuk ? 0.3 : 0.2);
    g.setColorAt(0, c);
    g.setColorAt(1, saydam(c));
    p.fillRect(QRectF(0, 0, b.width(), s.ust), g);
  }
  {
    QLinearGradient g(0, b.height(), 0, b.height() - s.alt);
    g.setColorAt(0, tema.altIsik);
    g.setColorAt(1, saydam(tema.altIsik));
    p.fillRect(QRectF(0, b.height() - s.alt, b.width(), s.alt), g);
  }
  {
    const QColor c = alfali(golge, 0.07);
    QLinearGradient sol(0, 0, s.yan, 0);
    sol.setColorAt(0, c);
    sol.setColorAt(1, saydam(c));
    p.fillRect(QRectF(0, 0, s.yan, b.height()), sol);
    QLinearGradient sag(b.width(), 0, b.width() - s.yan, 0);
    sag.setColorAt(0, c);
    sag.setColorAt(1, saydam(c));
    p.fillRect(QRectF(b.width() - s.yan, 0, s.yan, b.height()), sag);
  }
  p.restore();
}

bool KraterBoyaci::yenidenBoyamali(const KraterBoyaci &eski) const {
  return !(eski.tema == tema && eski.cokuk == cokuk && eski.radius == radius && eski.dolgu == dolgu);
}

void kabukPaneliCiz(QPainter &p, const QPainterPath &yol, QSizeF boyut, const SadeTema &tema, const QColor &dolgu) {
  p.fillPath(yol, dolgu);
  p.save();
  p.setClipPath(yol);
  // Radius 0 makes the painter's own clip a plain rectangle; intersected with the clip set above,
  // it leaves yol as the shape.
  KraterBoyaci{0, tema, false, std::nullopt}.paint(p, boyut);
  p.restore();
  // Drawn after the restore, since the clip would cut off the outer half of the stroke.
  p.setPen(QPen(tema.kenarRengi, 1));
  p.drawPath(yol);
}

} // namespace kavilo
