#pragma once

// The base of the tappable elements: taps land only inside the element's shape, and a
// press starts the ripple over that shape. Subclasses paint the ripple with dalga().

#include <QAbstractButton>
#include <QPainterPath>

namespace kavilo::widgets {

class Dalga;

class DalgaliDugme : public QAbstractButton {
  Q_OBJECT
public:
  explicit DalgaliDugme(QWidget *ust = nullptr);

protected:
  // The shape that takes taps and holds the ripple, in widget coordinates.
  virtual QPainterPath dokunmaSekli() const = 0;
  Dalga *dalga() const { return dalga_; }

  bool hitButton(const QPoint &nokta) const override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  Dalga *dalga_;
};

} // namespace kavilo::widgets
