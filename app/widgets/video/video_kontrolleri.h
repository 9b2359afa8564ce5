#pragma once

// What the user touches to control the current page's video in the viewer: the
// progress bar with its time labels, and the pills (play/pause, volume, rotate,
// auto-advance, full screen, SD/HD for a remote item), as a row under the bar in portrait or a 64 px column on the
// left in landscape. The pieces are children of the viewer, placed by `yerlestir`; the
// viewer keeps the state they act on and hands it in through `VideoKontrolBaglantilari`.
// UI thread.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavilo {

class SesSeviyesiPopupButonu;
class VideoOturumu;

// The time as "m:ss", or "h:mm:ss" from an hour on.
QString videoSureMetni(qint64 us);

struct VideoKontrolBaglantilari {
  std::function<double()> sesSeviyesi;
  std::function<void(double)> sesDegisti;
  std::function<void()> dondur;
  std::function<bool()> otomatikSonraki;
  std::function<void()> otomatikDegistir;
  std::function<bool()> tamEkran;
  std::function<void()> tamEkranDegistir;
  std::function<void()> geri;
  // The 2 s auto-hide: (re)start, and cancel without a restart.
  std::function<void()> gizlemeyiBaslat;
  std::function<void()> gizlemeyiDurdur;
  // The SD/HD choice of the current item: whether HD is chosen, none for an item of this
  // device (the pill then hidden); and the switch.
  std::function<std::optional<bool>()> hd;
  std::function<void()> hdDegistir;
};

// A round pill with a painted icon.
class KontrolHap : public QWidget {
  Q_OBJECT
public:
  using Cizici = std::function<void(QPainter &, const QRectF &, const QColor &)>;
  KontrolHap(Cizici cizici, QWidget *ust);
  void aktifAyarla(bool aktif);
  void ciziciAyarla(Cizici c);

signals:
  void tiklandi();

protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;

private:
  Cizici cizici_;
  bool aktif_ = false;
};

// The progress bar: position and length labels over a thin track with the buffered
// part; dragging seeks to every value it passes.
class VideoIlerlemeCubugu : public QWidget {
  Q_OBJECT
public:
  explicit VideoIlerlemeCubugu(QWidget *ust);
  void oturumAyarla(VideoOturumu *o);
  bool surukleniyor() const { return surukleniyor_; }

signals:
  void suruklemeBasladi();
  void suruklemeBitti();

protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;
  void mouseReleaseEvent(QMouseEvent *olay) override;

private:
  QRectF iz() const;
  void git(qreal x);
  QPointer<VideoOturumu> oturum_;
  bool surukleniyor_ = false;
  QMetaObject::Connection bag_;
};

class VideoKontrolleri : public QObject {
  Q_OBJECT
public:
  VideoKontrolleri(VideoKontrolBaglantilari b, QWidget *ebeveyn);
  ~VideoKontrolleri() override;

  // The session the controls act on (null: hidden).
  void oturumAyarla(VideoOturumu *o);
  VideoOturumu *oturum() const;
  // Shows the controls in `alan` (the viewer's page area), or hides them.
  void yerlestir(bool gorunur, QRect alan, bool yatay, int seritPayi);
  // Reads the pills' state again (volume, auto-advance, full screen, playing).
  void tazele();

  VideoIlerlemeCubugu *cubuk() const { return cubuk_; }
  QWidget *haplar() const { return haplar_; }
  KontrolHap *oynatHap() const { return oynat_; }
  KontrolHap *dondurHap() const { return dondur_; }
  KontrolHap *otomatikHap() const { return otomatik_; }
  KontrolHap *tamEkranHap() const { return tamEkran_; }
  KontrolHap *sdHdHap() const { return sdHd_; }
  SesSeviyesiPopupButonu *sesDugmesi() const { return ses_; }

private:
  void kur(bool yatay);

  VideoKontrolBaglantilari b_;
  QWidget *ebeveyn_;
  QPointer<VideoOturumu> oturum_;
  // Children of the viewer: it may delete them first.
  QPointer<VideoIlerlemeCubugu> cubuk_;
  QPointer<QWidget> haplar_;
  KontrolHap *oynat_ = nullptr, *dondur_ = nullptr, *otomatik_ = nullptr, *tamEkran_ = nullptr;
  KontrolHap *geri_ = nullptr;
  KontrolHap *sdHd_ = nullptr;
  SesSeviyesiPopupButonu *ses_ = nullptr;
  std::optional<bool> yatay_;
  QMetaObject::Connection durumBag_;
};

// Icons of the video controls, drawn in `alan` with `renk`.
namespace video_simgeleri {
void oynat(QPainter &p, const QRectF &alan, const QColor &renk);
void duraklat(QPainter &p, const QRectF &alan, const QColor &renk);
void dondur(QPainter &p, const QRectF &alan, const QColor &renk);
void sirali(QPainter &p, const QRectF &alan, const QColor &renk);
void onceki(QPainter &p, const QRectF &alan, const QColor &renk);
void sonraki(QPainter &p, const QRectF &alan, const QColor &renk);
void geri10(QPainter &p, const QRectF &alan, const QColor &renk);
void ileri10(QPainter &p, const QRectF &alan, const QColor &renk);
void sd(QPainter &p, const QRectF &alan, const QColor &renk);
void hd(QPainter &p, const QRectF &alan, const QColor &renk);
} // namespace video_simgeleri

} // namespace kavilo
