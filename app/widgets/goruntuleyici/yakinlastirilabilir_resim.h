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
// Instead of a picture it may show a centred failure text. An animation decodes on a
// thread of its own (one for every view of the process), which hands each frame to the
// view; the view scales a frame to its contained size once and paints that copy. UI
// thread only.

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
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
  // Tells why an animation cannot be played (empty when it can); runs on the
  // animation's thread, before its first frame.
  using Denetim = std::function<QString(const QString &yol)>;
  // An animation of `yol` (a QMovie; it plays from its first frame on). When `denetim`
  // refuses the file, or its first frame does not decode, `hareketliHata` reports why.
  void hareketliAyarla(const QString &yol, Denetim denetim = {});
  void hataAyarla(const QString &metin);
  void renkAyarla(QColor arkaPlan, QColor onPlan);

  // A picture to show: the still, or the animation's first frame has come.
  bool resimVar() const { return !kaynak().isNull(); }
  // An animation is set (its first frame may still be on its way).
  bool hareketli() const { return static_cast<bool>(film_); }
  // The animation's frame now on screen, at its own size (null before the first).
  const QImage &kare() const { return kare_; }
  QSize resimBoyutu() const;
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
  // The animation cannot be shown: refused, or its first frame did not decode.
  void hareketliHata(const QString &neden);

protected:
  void paintEvent(QPaintEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;
  void showEvent(QShowEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void mouseDoubleClickEvent(QMouseEvent *olay) override;
  bool event(QEvent *olay) override;

private:
  struct Film;
  void filmiBirak();
  void kareGeldi(QImage kare, QImage olcekli, const QString &hata);
  void kareUygula(QImage kare, QImage olcekli);
  void bekleyenKareyiAl();
  static constexpr int kIlkKareBeklemeMs = 40;
  // Tells the animation's thread the size its frames are shown at.
  void filmBoyutuBildir();
  // The device-pixel size of a picture of `kaynak` contained in a view of `gorunum`.
  static QSize iceren(QSize kaynak, QSizeF gorunum, qreal dpr);
  // The picture drawn at the contained scale: the still, or the animation's frame.
  const QImage &kaynak() const { return film_ ? kare_ : resim_; }
  QSizeF kaynakBoyutu() const;
  qreal tabanOlcek() const; // pixels of the view per pixel of the picture at scale 1
  void kaydirmaSinirla();
  void onbellekHazirla();
  void dokunmaOlayi(QTouchEvent *olay);
  void ciftTik(QPointF nokta);

  QImage resim_;
  // The animation's state shared with its thread, and its latest frame.
  std::shared_ptr<Film> film_;
  QImage kare_;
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
