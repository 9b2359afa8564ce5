#pragma once

// The collage paper: an A-series sheet centred in its space with the collage drawn on it
// from the previews, the selection marks over it, and the pointer input turned into the
// gestures of `KolajDuzenDurumu`, in paper pixels:
// - a press and release within the drag distance is a tap; the second press of a double
//   click on a text layer asks for its text page;
// - a one-button drag (or one finger) is a scale gesture of scale 1 and no turn;
// - two fingers give the spread ratio and the angle change from the first two points
//   down; a touchpad's zoom and rotate gestures feed the same update;
// - a press held 500 ms within 10 px starts a long-press swap, ended by the release;
// - the wheel zooms, or turns with Shift (either axis, whichever is not zero).
// UI thread.

#include "tema/sakin_yuzey.h"
#include "turev/kolaj/kolaj_jestleri.h"
#include "turev/kolaj/kolaj_katmani.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QNativeGestureEvent;
class QTouchEvent;

namespace kavilo {

class KolajKagidi final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kUzunBasMs = 500;
  static constexpr double kUzunBasPayi = 10.0;
  static constexpr int kKagitPayi = 12;

  KolajKagidi(KolajDuzenDurumu &durum, const QHash<int, QImage> &gorseller, QWidget *ust = nullptr);

  // The sheet inside the widget.
  QRectF kagitAlani() const;
  // Widget point ↔ paper point.
  QPointF kagida(QPointF p) const { return p - kagitAlani().topLeft(); }
  QPointF kagittan(QPointF p) const { return p + kagitAlani().topLeft(); }

  // Paper pixels of one wheel step: angleDelta × 100 / 120, or the pixel delta when the
  // device sends one; positive scrolling down; the vertical axis, else the horizontal.
  static double tekerlekAdimi(QPoint aci, QPoint piksel);

  // The cells' and items' prepared layers: a repaint after only the selection or a text
  // layer changed composes them without drawing them again.
  const KolajKatmanOnbellegi &katmanOnbellegi() const { return katmanlar_; }

signals:
  // The selection, the panel or the collage changed (after each input step).
  void degisti();
  // A double tap on a text layer.
  void metinDuzenleIstendi(int indeks);

protected:
  bool event(QEvent *e) override;
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void wheelEvent(QWheelEvent *e) override;

private:
  void boyutuEsitle();
  void bas(QPointF kagitNoktasi);
  void surukle(QPointF kagitNoktasi);
  void birak(QPointF kagitNoktasi);
  void dokunma(QTouchEvent *e);
  void dogalJest(QNativeGestureEvent *e);
  void uzunBasildi();
  void secimCiz(QPainter &p) const;
  void bildir();
  void yerleriYaz();
  void ekranGorselleriniHazirla(QSizeF kagitPiksel);
  void golgeCiz(QPainter &p, const QRectF &r);

  KolajDuzenDurumu &durum_;
  const QHash<int, QImage> &gorseller_;
  QTimer uzunBas_;
  QPointF basNokta_;
  bool basili_ = false, suruklu_ = false, takas_ = false, ciftDokunus_ = false;
  // two or more fingers: the points' start values
  int parmak_ = 0;
  double aciklik0_ = 0, aci0_ = 0;
  // a touchpad's gesture
  bool dogal_ = false;
  QPointF dogalOdak_;
  double dogalOlcek_ = 1, dogalAci_ = 0;
  QString sonYerler_;
  struct EkranGorseli {
    qint64 anahtar = 0;
    int genislik = 0;
    QImage resim;
  };
  QHash<int, EkranGorseli> ekranGorselleri_;
  KolajKatmanOnbellegi katmanlar_;
  QPixmap golge_;
  QSizeF golgeBoyutu_;
  QList<KutuGolgesi> golgeler_;
};

} // namespace kavilo
