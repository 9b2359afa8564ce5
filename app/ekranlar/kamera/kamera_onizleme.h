#pragma once

// The camera screen's picture area and its exposure bar.
//
// KameraOnizleme draws the newest frame fitted into the area and letter-boxed on black,
// the framing grid over the whole area when it is on, and turns input into the screen's
// gestures: a tap (mouse, or one finger that barely moved) is a focus point; two fingers
// or a touchpad pinch are a zoom gesture reporting its scale since the gesture began
// (one-finger drags do nothing); the wheel steps the zoom.
//
// YatayPozlamaPaneli is the horizontal exposure bar: a dark translucent bar with rounded
// ends holding a dim-brightness icon, a slider from 0 to 1 with an amber thumb and active
// track, a bright-brightness icon and the position as a whole percentage. UI thread.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QSlider;
class QTouchEvent;

namespace kavilo {

class KameraOnizleme final : public QWidget {
  Q_OBJECT
public:
  std::function<void(QPointF)> dokunus;
  std::function<void(int)> tekerlek;
  std::function<void()> sikistirmaBasladi;
  // The scale of the pinch since it began (2.0: the fingers are twice as far apart).
  std::function<void(double)> sikistirma;
  std::function<void()> boyutDegisti;

  explicit KameraOnizleme(QWidget *ust);
  void kareKoy(const QImage &k);
  void izgaraAyarla(bool acik);
  bool izgara() const { return izgara_; }

protected:
  bool event(QEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

private:
  void dokunmaOlayi(QTouchEvent *olay);

  QImage kare_;
  bool izgara_ = false;
  // touch: where the first finger went down, whether two fingers took part, the span of
  // the fingers when the pinch began
  std::optional<QPointF> dokunBas_;
  bool dokunSuruklendi_ = false, dokunCoklu_ = false, ikiParmak_ = false;
  double basAralik_ = 0;
  // touchpad pinch: its scale so far, while one runs
  std::optional<double> yerelOlcek_;
};

class YatayPozlamaPaneli final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAdim = 1000;

  explicit YatayPozlamaPaneli(QWidget *ust);
  // The slider's position (clamped into 0..1), without calling `degisti`.
  void kesirAyarla(double kesir);
  double kesir() const;
  QSlider *kaydirici() const { return kaydirici_; }
  QString yuzde() const;
  // "0%" … "100%": the fraction × 100, rounded.
  static QString yuzdeMetni(double kesir);

  // The user moved the slider to this fraction.
  std::function<void(double)> degisti;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QSlider *kaydirici_ = nullptr;
  QLabel *yuzde_ = nullptr;
};

} // namespace kavilo
