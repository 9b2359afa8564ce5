/*
 * Mouse events go both to QAbstractButton and to the ripple, and one path from dokunmaSekli()
 * bounds them.
 */
#include "widgets/dalgali_dugme.h"

#include "widgets/cizim_yardimcilari.h"

#include <QMouseEvent>

namespace kavilo::widgets {

DalgaliDugme::DalgaliDugme(QWidget *ust) : QAbstractButton(ust), dalga_(new Dalga(this)) {}

bool DalgaliDugme::hitButton(const QPoint &nokta) const { return dokunmaSekli().contains(QPointF(nokta)); }

void DalgaliDugme::mousePressEvent(QMouseEvent *e) {
  QAbstractButton::mousePressEvent(e);
  // The base class sets the down state only for a press it accepts, so other presses start no
  // ripple.
  if (isDown())
    dalga_->basildi(e->position(), dokunmaSekli().boundingRect());
}

void DalgaliDugme::mouseReleaseEvent(QMouseEvent *e) {
  dalga_->birakildi();
  QAbstractButton::mouseReleaseEvent(e);
}

} // namespace kavilo::widgets
