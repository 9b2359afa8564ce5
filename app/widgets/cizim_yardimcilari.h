#pragma once

// Drawing helpers shared by the widgets of this folder: soft shadows from a cached
// blurred pixmap, colour blending, the ease-out curve, the tap ripple and a holder that
// clips its children to rounded corners. UI thread only.

#include <QColor>
#include <QEasingCurve>
#include <QIcon>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

class QPainter;
class QVariantAnimation;

namespace kavilo::widgets {

// A soft drop shadow: colour, offset, blur radius and spread (logical pixels). The blur
// radius is converted to a Gaussian sigma as 0.57735 × radius + 0.5.
struct Golge {
  QColor renk;
  QPointF kayma;
  qreal bulaniklik = 0;
  qreal yayilma = 0;
  bool operator==(const Golge &) const = default;
};

// Gaussian sigma of a blur radius (0 for no blur).
qreal bulaniklikSigmasi(qreal bulaniklik);

// How far beyond its box a shadow visibly reaches (offset, spread and two sigmas;
// what lies further is below one percent of the shadow's alpha).
qreal golgeUzanimi(const Golge &g);

// Paints `g` under a rounded box (corner radius `yaricap`; half the shorter side makes
// a circle). The blurred shape is cached by size, radius, blur and device-pixel ratio;
// with `onbellekli` false it is made for this paint alone and no pixmap is touched,
// which is how a worker thread paints it.
void golgeCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const Golge &g, bool onbellekli = true);

// Blurs the alpha of `resim` (any format; converted to Alpha8) in place with three box
// passes that approximate a Gaussian of `sigma` pixels.
void alfaBulaniklastir(QImage &resim, qreal sigma);

// The device pixels per logical pixel when `alan` lands on whole device pixels unscaled
// but for that ratio (a kept picture can then be copied 1:1), or 0 when it does not. The
// ratio is the device transform's: a painter handed to QWidget::render carries its own
// scale there, whatever its device's ratio.
qreal tamPikselOrani(const QPainter &p, const QRectF &alan);

// A kept picture copied 1:1, its device pixels onto whole device pixels (see
// tamPikselOrani). With smooth pixmap transforms on (a view's painter has them), the
// raster engine sends even an unscaled copy down its filtered road span by span, a tall
// one through its thread pool: many times the plain blend, for the same pixels.
void birebirCiz(QPainter &p, const QPointF &yer, const QPixmap &resim);

// Per-channel linear blend of alpha, red, green and blue: a + (b − a) × t.
QColor karistir(const QColor &a, const QColor &b, qreal t);

// `renk` with its alpha replaced by `opaklik` (0 to 1).
QColor opakligiyla(QColor renk, qreal opaklik);

// Paints `ikon` in `alan`, every pixel tinted `renk` (alpha of the icon kept).
void renkliIkonCiz(QPainter &p, const QIcon &ikon, const QRectF &alan, const QColor &renk);

// The ease-out curve of the application's small animations (cubic Bézier 0, 0, 0.58, 1).
QEasingCurve yavaslayarakBiten();

// The ripple of a tap: grows from the press point over the shape and fades after the
// release. Owned by the widget that paints it; calls `guncelle` on every step.
class Dalga : public QObject {
public:
  explicit Dalga(QWidget *sahip);
  void basildi(const QPointF &nokta, const QRectF &alan);
  void birakildi();
  // Paints the ripple clipped to `sekil` in `renk` (its alpha scaled by the fade).
  void ciz(QPainter &p, const QPainterPath &sekil, const QColor &renk) const;
  bool etkin() const;

private:
  QWidget *sahip_;
  QVariantAnimation *buyume_;
  QVariantAnimation *solma_;
  QPointF merkez_;
  qreal azamiYaricap_ = 0;
  bool basili_ = false;
};

// Holds child widgets clipped to a rounded rectangle (the mask follows the size).
// Children that paint opaque backgrounds are cut at the corners; the corners of the
// mask are whole pixels.
class YuvarlakKap : public QWidget {
public:
  explicit YuvarlakKap(qreal yaricap, QWidget *ust = nullptr);
  void yaricapAyarla(qreal yaricap);

protected:
  void resizeEvent(QResizeEvent *e) override;

private:
  void maskeyiYenile();
  qreal yaricap_;
};

} // namespace kavilo::widgets
