#pragma once

// A zoomable picture on a plain background: a still picture or an animation (QMovie),
// shown whole ("contained") at first and zoomable up to three times the scale at which it
// covers the view. The wheel, Ctrl+wheel and a touchpad pinch zoom at the pointer, a
// double click switches between contained and covered, a drag pans while zoomed in, and
// a single click (once the double-click interval has passed without a second) is
// reported as `dokunuldu`. On a touch screen two fingers pinch (zoom about their middle)
// and pan together, one finger pans while zoomed in, and a tap and a double tap act as
// the click and the double click. A horizontal wheel turn is left to the parent (the
// pager), as are one-finger swipes, which the pager takes through its event filter.
// Instead of a picture it may show a centred failure text. UI thread only.

#include <QImage>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QTouchEvent;

namespace kavilo {

class YakinlastirilabilirResim : public QWidget {
  Q_OBJECT
public:
  explicit YakinlastirilabilirResim(QWidget *ust = nullptr);
  ~YakinlastirilabilirResim() override;

  // A still picture. `yenidenCozum`: the same picture at another resolution (the view
  // keeps its scale and position).
  void resimAyarla(QImage resim, bool yenidenCozum = false);
  // An animation of `yol` (taken as is; it plays while the view is shown).
  void hareketliAyarla(const QString &yol);
  void hataAyarla(const QString &metin);
  void renkAyarla(QColor arkaPlan, QColor onPlan);

  bool resimVar() const { return !resim_.isNull() || film_; }
  QSize resimBoyutu() const;
  QMovie *film() const { return film_; }
  const QImage &resim() const { return resim_; }
  QString hataMetni() const { return hata_; }

  // 1 = contained; `kaplayanOlcek()` covers the view; at most three times that.
  qreal olcek() const { return olcek_; }
  qreal kaplayanOlcek() const;
  qreal enBuyukOlcek() const { return 3 * kaplayanOlcek(); }
  bool yakinlasik() const { return olcek_ > 1.001; }
  // Zooms to `olcek` keeping the picture point under `nokta` (widget coordinates) still.
  void olcekAyarla(qreal olcek, QPointF nokta);
  void sifirla();
  // Where the picture lies in the view now.
  QRectF resimAlani() const;
  // Offset of the picture's centre from the view's centre.
  QPointF kayma() const { return kayma_; }

signals:
  void dokunuldu();
  // The view left or came back to the contained scale.
  void yakinlastirmaDegisti(bool yakinlasik);
  // The first frame with a picture was painted.
  void boyandi();

protected:
  void paintEvent(QPaintEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void mouseDoubleClickEvent(QMouseEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  QSizeF kaynakBoyutu() const;
  qreal tabanOlcek() const; // pixels of the view per pixel of the picture at scale 1
  void kaydirmaSinirla();
  void onbellekHazirla();
  void dokunmaOlayi(QTouchEvent *olay);
  void ciftTik(QPointF nokta);

  QImage resim_;
  QPointer<QMovie> film_;
  QString hata_;
  QColor arka_ = Qt::black, on_ = Qt::white;
  qreal olcek_ = 1;
  QPointF kayma_; // offset of the picture's centre from the view's centre
  bool sonYakinlasik_ = false;
  std::optional<QPointF> basis_;
  QPointF sonNokta_;
  bool suruklendi_ = false;
  QTimer tekTik_;
  // The current touch: where its first finger went down, whether it moved or had two
  // fingers, the fingers' middle and spread at the last event; where the last tap was.
  std::optional<QPointF> dokunBas_;
  bool dokunSuruklendi_ = false;
  bool dokunCoklu_ = false;
  int dokunParmak_ = 0;
  QPointF dokunMerkez_;
  qreal dokunAralik_ = 0;
  QPointF sonDokunusYeri_;
  QPixmap onbellek_; // the picture at its contained size on screen
  qreal onbellekDpr_ = 0;
  bool boyandi_ = false;
};

} // namespace kavilo
