/*
 * Paints the mark from a canvas size alone: ciz does the drawing on whatever painter it is given,
 * and paintEvent hands it the widget's own size.
 */
#include "widgets/kurulum/google_logosu.h"

#include <QPainter>

namespace kavilo {

GoogleLogosu::GoogleLogosu(QWidget *ust) : QWidget(ust) { setFixedSize(22, 22); }

void GoogleLogosu::ciz(QPainter &p, QSizeF boyut) {
  const qreal w = boyut.width(), h = boyut.height();
  const qreal s = std::min(w, h);
  const qreal t = 0.2 * s;
  // Half the stroke lies outside its path, so the radius leaves room for it: at 22 by 22, t is 4.4
  // and r is 8.8, and 8.8 + 2.2 reaches 11, the edge.
  const qreal r = (s - t) / 2;
  const QPointF merkez(w / 2, h / 2);
  const QRectF daire(merkez.x() - r, merkez.y() - r, 2 * r, 2 * r);
  struct Yay {
    QRgb renk;
    qreal bas, sure; // degrees, clockwise from the right
  };
  // The arcs join end to end up to 320 degrees; the last 40 stay open above the bar.
  static constexpr Yay yaylar[] = {
      {0xFF4285F4, 0, 45}, {0xFF34A853, 45, 90}, {0xFFFBBC05, 135, 80}, {0xFFEA4335, 215, 105}};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Yay &y : yaylar) {
    QPen kalem{QColor::fromRgba(y.renk)};
    kalem.setWidthF(t);
    kalem.setCapStyle(Qt::FlatCap);
    p.setPen(kalem);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    p.drawArc(daire, qRound(-y.bas * 16), qRound(-y.sure * 16));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFF4285F4));
  p.drawRect(QRectF(QPointF(w / 2, h / 2 - t / 2), QPointF(w / 2 + r + t / 2, h / 2 + t / 2)));
  p.restore();
}

void GoogleLogosu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  ciz(p, size());
}

} // namespace kavilo
