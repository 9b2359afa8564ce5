#pragma once

// The inset box that frames chips, cards and buttons: the theme's panel colour (the
// selected-surface colour when selected), a 1 px border, the card shadow, and the shell's
// inset shading (`KraterBoyaci`) under the child. The child sits inside the insets,
// clipped to the rounded corners; with a tap action the box answers taps with a ripple.

#include <QMargins>
#include <QWidget>

#include <functional>

class QPainter;

namespace kavilo {

namespace widgets {
class Dalga;
class YuvarlakKap;
} // namespace widgets

// The whole box (shadow, fill, shading and border) without a child.
void kraterKutuCiz(QPainter &p, const QRectF &kutu, qreal yaricap, bool secili);

class KraterKutu : public QWidget {
  Q_OBJECT
public:
  KraterKutu(QWidget *icerik, qreal yaricap = 12, QMargins ic = {}, bool secili = false,
             std::function<void()> dokunma = {}, QWidget *ust = nullptr);
  void seciliAyarla(bool secili);
  bool secili() const { return secili_; }

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

private:
  qreal yaricap_;
  bool secili_;
  std::function<void()> dokunma_;
  widgets::Dalga *dalga_ = nullptr;
};

} // namespace kavilo
