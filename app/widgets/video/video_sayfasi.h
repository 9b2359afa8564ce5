#pragma once

// The viewer's page of one video: the engine's picture (widgets/video_gorunumu), a ring
// while the session opens, the failure text when it could not, the middle buttons
// (previous, back 10 s, play/pause, forward 10 s, next), which fade in and out over
// 450 ms, and the gesture layer: a click or a tap (once the double-click interval has
// passed, on the clock in force), a double-click or double tap, a vertical drag of the
// left button or one finger, a two-finger pinch and Ctrl+wheel. The viewer decides what
// each does. UI thread.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class QTouchEvent;

namespace kavilo {

class MpvMotor;
class VideoOturumu;
class Zamanlayici;

class VideoSayfasi : public QWidget {
  Q_OBJECT
public:
  VideoSayfasi(int indeks, QWidget *ust);
  ~VideoSayfasi() override;

  int indeks() const { return indeks_; }
  // The session shown (null: the ring); its picture view is made at once, so that the
  // GL road's render context exists before the file loads.
  void oturumAyarla(VideoOturumu *o);
  VideoOturumu *oturum() const { return oturum_; }
  // The failure text instead of the ring (empty: none).
  void hataAyarla(const QString &metin);
  QString hataMetni() const { return hata_; }
  // A full download's progress, 0 … 1 (none: no download). Between 0 and 1 the ring
  // stands still at that share, with the percent in it and "goruntuleyici_aciliyor" under it.
  void indirmeAyarla(std::optional<double> pay);
  std::optional<double> indirmePayi() const { return indirme_; }
  // Middle buttons: shown or faded out; which page buttons exist. Before the page's
  // first paint the change is immediate, afterwards it fades over `kOrtaSolmaMs`.
  void ortaAyarla(bool gorunur, bool onceki, bool sonraki);
  // Whether the middle buttons are meant to show (the fade may still run).
  bool ortaGorunur() const;
  // Their opacity now, 0 … 1, and the fade that moves it (tests drive its time).
  qreal ortaOpakligi() const;
  QVariantAnimation *ortaSolmasi() { return &ortaSolma_; }
  static constexpr int kOrtaSolmaMs = 450;
  QWidget *gorunum() const { return gorunum_; }
  QWidget *ortaDugmeler() const;

signals:
  void dokunuldu();
  void ciftDokunuldu();
  void dikeySurukleme(qreal dy, bool sagda);
  void yakinlastir(int adim);
  // Two fingers moved apart (> 1) or together (< 1) by this factor since the last report.
  void sikistir(qreal oran);
  void oncekiIstendi();
  void sonrakiIstendi();
  void geriSarIstendi();
  void ileriSarIstendi();
  void oynatDuraklatIstendi();

protected:
  bool event(QEvent *olay) override;
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;
  void mouseDoubleClickEvent(QMouseEvent *olay) override;
  void wheelEvent(QWheelEvent *olay) override;

private:
  class Orta;
  void yerlestir();
  void dokunma(QTouchEvent *olay);
  void surukle(QPointF nokta);
  // A click or a tap ended at `nokta`: a tap once the double-click interval has passed,
  // a double tap when a second one comes near it before then (`ciftAlgila`).
  void dokunusBitti(QPointF nokta, bool ciftAlgila);

  int indeks_;
  QPointer<VideoOturumu> oturum_;
  QWidget *gorunum_ = nullptr;
  QWidget *halka_ = nullptr;
  Orta *orta_ = nullptr;
  QString hata_;
  std::optional<double> indirme_;
  std::unique_ptr<Zamanlayici> dokunma_;
  std::optional<QPointF> bas_;
  bool dikey_ = false, suruklendi_ = false;
  qreal sonY_ = 0;
  // The current touch: a second finger makes it a pinch (no tap, no drag after it).
  bool dokunCoklu_ = false;
  int dokunParmak_ = 0;
  qreal dokunAralik_ = 0;
  std::optional<QPointF> sonDokunus_;
  QVariantAnimation ortaSolma_;
  bool boyandi_ = false;
};

} // namespace kavilo
