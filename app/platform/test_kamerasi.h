#pragma once

// A camera for tests and walks, chosen by KAVILO_TEST_KAMERA: "desen" plays GStreamer's
// moving test pattern as a live camera, any other value names a video file played once
// as the camera's picture (its end is the camera being lost). ",bozuk" after either adds
// a second camera that never opens. The pipeline is built element by element (source,
// videoconvert, videoscale, videorate, a caps filter of RGBx 1280×720 at 30 frames,
// appsink); GStreamer is opened on first use. A photo is the newest frame as a JPEG of
// quality 92; a recording pipes the frames to `ffmpeg` (libx264). UI thread.

#include "platform/kamera_arayuzu.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace kavilo {

class TestKamerasi final : public KameraArayuzu {
  Q_OBJECT
public:
  static constexpr int kGenislik = 1280, kYukseklik = 720, kKareHizi = 30;

  explicit TestKamerasi(QString kaynak, QObject *ust = nullptr);
  ~TestKamerasi() override;

  QList<KameraBilgisi> kameralar() const override;
  QCoro::Task<bool> ac(int sira) override;
  void birak() override;
  bool acikMi() const override { return boru_ != nullptr; }
  QCoro::Task<std::optional<QString>> fotografCek(QString klasor) override;
  bool kayitBaslat(QString klasor) override;
  QCoro::Task<std::optional<QString>> kayitDurdur() override;
  bool kayitVar() const override { return kayit_ != nullptr; }

  // Frames handed since the camera opened.
  int kareSayisi() const { return kareSayisi_; }

  // What the pipeline's threads post to the UI thread (for pipeline `nesil`).
  struct Boru;
  void kareGeldi(const QImage &k, quint64 nesil);
  void akisBitti(quint64 nesil);

private:
  void yoluDinle();
  void kaybet(const QString &neden);
  // The frame as the recording's raw input.
  void kayitaYaz(const QImage &k);

  QString kaynak_;
  bool bozukIkinci_ = false;
  Boru *boru_ = nullptr;
  QTimer yolDinleyici_;
  int kareSayisi_ = 0;
  quint64 nesil_ = 0;
  QPointer<QProcess> kayit_;
  QString kayitYolu_;
};

} // namespace kavilo
