#pragma once

// The viewer's page of one video: the engine's picture (widgets/video_gorunumu), a ring
// while the session opens, the failure text when it could not, the middle buttons
// (previous, back 10 s, play/pause, forward 10 s, next) and the gesture layer: a click
// (once the double-click interval has passed, on the clock in force), a double-click, a
// vertical left-button drag and Ctrl+wheel. The viewer decides what each does.
// UI thread.

#include <QPointer>
#include <QWidget>

#include <memory>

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
  // Middle buttons: shown or faded out; which page buttons exist.
  void ortaAyarla(bool gorunur, bool onceki, bool sonraki);
  bool ortaGorunur() const;
  QWidget *gorunum() const { return gorunum_; }
  QWidget *ortaDugmeler() const;

signals:
  void dokunuldu();
  void ciftDokunuldu();
  void dikeySurukleme(qreal dy, bool sagda);
  void yakinlastir(int adim);
  void oncekiIstendi();
  void sonrakiIstendi();
  void geriSarIstendi();
  void ileriSarIstendi();
  void oynatDuraklatIstendi();

protected:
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

  int indeks_;
  QPointer<VideoOturumu> oturum_;
  QWidget *gorunum_ = nullptr;
  QWidget *halka_ = nullptr;
  Orta *orta_ = nullptr;
  QString hata_;
  std::unique_ptr<Zamanlayici> dokunma_;
  std::optional<QPointF> bas_;
  bool dikey_ = false, suruklendi_ = false;
  qreal sonY_ = 0;
};

} // namespace kavilo
