/*
 * Draws a three-quarter arc whose start angle follows a looping one-second animation.
 */
#include "widgets/ilerleme_halkasi.h"

#include <QPainter>

namespace kavilo {

IlerlemeHalkasi::IlerlemeHalkasi(int boyut, qreal kalinlik, QColor renk, QWidget *ust)
    : QWidget(ust), boyut_(boyut), kalinlik_(kalinlik), renk_(renk) {
  setFixedSize(boyut, boyut);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  anim_.setStartValue(0.0);
  anim_.setEndValue(360.0);
  anim_.setDuration(1000);
  anim_.setLoopCount(-1);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void IlerlemeHalkasi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(renk_, kalinlik_, Qt::SolidLine, Qt::RoundCap));
  // The pen is centred on its path: a 3 px stroke needs 1.5 px inside the edge, plus 0.5 for
  // smoothing.
  const qreal k = kalinlik_ / 2 + 0.5;
  const QRectF r = QRectF(rect()).adjusted(k, k, -k, -k);
  // Qt counts sixteenths of a degree counter-clockwise, so the minus turns it clockwise.
  p.drawArc(r, int(-anim_.currentValue().toReal() * 16), 270 * 16);
}

} // namespace kavilo
