#pragma once

// The photo editor's canvas: a graphics view whose scene is the canvas area (one unit a
// logical pixel) and whose picture item holds the picture's coordinates, moved to the
// canvas's top-left and scaled by the zoom; the text boxes are its children. The view
// hands mouse, touch, wheel and native zoom to the screen's routing. UI thread.

#include "turev/duzenleme/resim_cizim_painter.h"

#include <QGraphicsObject>
#include <QGraphicsView>

namespace kavilo {

class ResimDuzenleEkrani;
class ResimDuzenleOturumu;

class ResimTuvalOgesi final : public QGraphicsObject {
  Q_OBJECT
public:
  explicit ResimTuvalOgesi(ResimDuzenleOturumu &oturum);
  void boyutAyarla(QSizeF boyut);
  QRectF boundingRect() const override { return {QPointF(0, 0), boyut_}; }
  void paint(QPainter *p, const QStyleOptionGraphicsItem *, QWidget *) override;
  // What the canvas shows, drawn into `p` in picture coordinates at `zoom` (the same steps
  // as on screen: the picture through its view, then the painter without the picture).
  static void ciz(QPainter &p, ResimDuzenleOturumu &o, QSizeF boyut, double zoom, QSize cihazBoyutu);

private:
  ResimDuzenleOturumu &oturum_;
  QSizeF boyut_;
};

class ResimTuvali final : public QGraphicsView {
  Q_OBJECT
public:
  ResimTuvali(ResimDuzenleEkrani &ekran, QGraphicsScene *sahne, QWidget *ust);
  static constexpr int kFare = -1;

protected:
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;
  bool viewportEvent(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

private:
  bool metinAlaninda(QPointF p) const;
  ResimDuzenleEkrani &ekran_;
  bool fareBasili_ = false, metneGecti_ = false;
  QPointF ortaSon_;
  bool orta_ = false;
};

} // namespace kavilo
