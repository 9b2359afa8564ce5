#pragma once

// The gallery's own full-screen slideshow of local photos and videos: each photo for
// `saniye` seconds (on the clock in force), each video through a video engine to its
// end, then the next; after the last item the screen closes (no wrap-around). Space
// pauses and resumes (a resumed photo gets its full time again), Right and Left step,
// Escape closes. Photos decode on a worker at the screen's size. A newer page load
// supersedes an older one that still waits: only the current item's engine survives,
// and an engine opened for a screen that has closed is released at once. The window
// goes full screen while it shows and back afterwards. UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

namespace kavilo {

class VideoMotoru;
class Zamanlayici;

class SlaytGosterisiEkrani final : public QWidget {
  Q_OBJECT
public:
  static constexpr int kAralikSecenekleri[] = {5, 7, 10, 15};

  SlaytGosterisiEkrani(std::vector<Oge> ogeler, int saniye, QWidget *ust = nullptr);
  ~SlaytGosterisiEkrani() override;

  // How engines are made (tests; unset: MpvMotor).
  using MotorFabrikasi = std::function<std::unique_ptr<VideoMotoru>()>;
  static void motorFabrikasiAyarla(MotorFabrikasi f);

  int indeks() const { return indeks_; }
  bool duraklatildi() const { return duraklatildi_; }
  bool kapandi() const { return kapandi_; }
  VideoMotoru *motor() const { return motor_.get(); }
  // The shown photo (null while it decodes or for a video).
  const QImage &resim() const { return resim_; }
  // The position text, "3 / 12".
  QString konumMetni() const;

  void sonrakine();
  void oncekine();
  void duraklatDegistir();
  // Closes as the back action would.
  void kapat();

signals:
  // The screen closed (by a key, its button, or after the last item).
  void kapatildi();
  // A page finished loading (its photo decoded or its engine opened).
  void sayfaYuklendi(int indeks);

protected:
  void keyPressEvent(QKeyEvent *olay) override;
  void paintEvent(QPaintEvent *olay) override;
  void resizeEvent(QResizeEvent *olay) override;

private:
  QCoro::Task<void> sayfayiYukle();
  QCoro::Task<void> videoTemizle();
  void zamanlayiciBaslat();
  void yerlestir();

  std::vector<Oge> ogeler_;
  int saniye_;
  int indeks_ = 0;
  bool duraklatildi_ = false;
  bool kapandi_ = false;
  quint64 yukleme_ = 0; // the newest page load; older ones give way
  std::unique_ptr<Zamanlayici> zamanlayici_;
  std::unique_ptr<VideoMotoru> motor_;
  Abonelik bitisAboneligi_;
  QImage resim_;
  QPointer<QWidget> gorunum_;
  QWidget *halka_ = nullptr;
  QLabel *konum_ = nullptr;
  QToolButton *kapatDugmesi_ = nullptr;
  QToolButton *duraklatDugmesi_ = nullptr;
};

} // namespace kavilo
