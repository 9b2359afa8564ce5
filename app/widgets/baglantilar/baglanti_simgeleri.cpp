/*
 * Chooses an icon from a link's kind and draws it in a given colour, scaled to the given
 * rectangle. Two icons are passed on to the shared line icons; the others are drawn here from
 * points given as fractions of an inset area, so their shape follows the rectangle at any size.
 */
#include "widgets/baglantilar/baglanti_simgeleri.h"

#include "widgets/cizgi_simgeleri.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>

namespace kavilo {

BaglantiSimgesi turSimgesi(const QString &tur, bool rozet) {
  if (tur == u"ses")
    return BaglantiSimgesi::nota;
  if (tur == u"canli")
    return rozet ? BaglantiSimgesi::yayin : BaglantiSimgesi::canliTv;
  if (tur == u"sayfa")
    return BaglantiSimgesi::kure;
  if (tur == u"liste")
    return BaglantiSimgesi::klasor;
  return BaglantiSimgesi::film;
}

void baglantiSimgesiCiz(QPainter &p, BaglantiSimgesi s, const QRectF &a, const QColor &renk) {
  switch (s) {
  case BaglantiSimgesi::nota:
    simgeCiz(p, Simge::muzik, a, renk);
    return;
  case BaglantiSimgesi::kure:
    simgeCiz(p, Simge::kure, a, renk);
    return;
  default:
    break;
  }
  // Pen, brush and render hint change below; the matching restore gives the caller its own back.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = a.width();
  // The line grows with the icon: 2 at width 24, and 1.2 for widths up to 14.4.
  p.setPen(QPen(renk, std::max<qreal>(1.2, w / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  const QRectF r = a.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08);
  // Maps 0 to 1 on both axes onto the inset area, so (0.5, 0.5) is its centre.
  auto nokta = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
  switch (s) {
  case BaglantiSimgesi::canliTv:
    p.drawRoundedRect(QRectF(nokta(0, 0.28), nokta(1, 0.92)), w * 0.08, w * 0.08);
    p.drawLine(nokta(0.3, 0.02), nokta(0.5, 0.26));
    p.drawLine(nokta(0.7, 0.02), nokta(0.5, 0.26));
    break;
  case BaglantiSimgesi::klasor: {
    QPainterPath yol;
    yol.moveTo(nokta(0, 0.18));
    yol.lineTo(nokta(0.38, 0.18));
    yol.lineTo(nokta(0.48, 0.3));
    yol.lineTo(nokta(1, 0.3));
    yol.lineTo(nokta(1, 0.88));
    yol.lineTo(nokta(0, 0.88));
    yol.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawPath(yol);
    break;
  }
  case BaglantiSimgesi::film:
    p.drawRect(QRectF(nokta(0.05, 0.1), nokta(0.95, 0.9)));
    p.drawLine(nokta(0.28, 0.1), nokta(0.28, 0.9));
    p.drawLine(nokta(0.72, 0.1), nokta(0.72, 0.9));
    p.drawLine(nokta(0.05, 0.5), nokta(0.28, 0.5));
    p.drawLine(nokta(0.72, 0.5), nokta(0.95, 0.5));
    break;
  case BaglantiSimgesi::yayin: {
    const QPointF m = r.center();
    p.setBrush(renk);
    p.drawEllipse(m, r.width() * 0.08, r.width() * 0.08);
    p.setBrush(Qt::NoBrush);
    for (qreal k : {0.26, 0.46}) {
      const QRectF yay(m - QPointF(r.width() * k, r.width() * k), QSizeF(r.width() * k * 2, r.width() * k * 2));
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: -40 to
      // 40 degrees is the right-hand wave, 140 to 220 the left-hand one.
      p.drawArc(yay, -40 * 16, 80 * 16);
      p.drawArc(yay, 140 * 16, 80 * 16);
    }
    break;
  }
  case BaglantiSimgesi::onayDairesi:
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawEllipse(r);
    // The tick is a fixed translucent black whatever `renk` is, and comes after the disc, which
    // would otherwise cover it.
    p.setPen(QPen(QColor(0, 0, 0, 140), std::max<qreal>(1.5, w / 9.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({nokta(0.26, 0.52), nokta(0.44, 0.7), nokta(0.76, 0.34)}));
    break;
  default:
    break;
  }
  p.restore();
}

} // namespace kavilo
