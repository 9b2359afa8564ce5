#pragma once

// A camera for tests and walks, chosen by KAVILO_TEST_KAMERA: "desen" plays GStreamer's
// moving test pattern as a live camera, any other value names a video file played once
// as the camera's picture (its end is the camera being lost). After either, ",bozuk"
// adds a second camera that never opens, ",zoom" a digital zoom of 1× to 4× (the centre
// of each frame cut out and scaled back) and ",pozlama" an exposure offset of −2 to +2 EV
// (each frame's levels multiplied by 2^EV); without them zoom and exposure have no range.
// The pipeline is built element by element (source, videoconvert, videoscale, videorate,
// a caps filter of RGBx 1280×720 at 30 frames, appsink); GStreamer is opened on first
// use. A photo is the newest frame (zoom and exposure applied) as a JPEG of quality 92;
// a recording pipes the frames to `ffmpeg` (libx264). UI thread.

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
  double enAzZoom() const override { return 1.0; }
  double enFazlaZoom() const override { return zoomVar_ ? 4.0 : 1.0; }
  bool zoomAyarla(double zoom) override;
  double enAzPozlama() const override { return pozlamaVar_ ? -2.0 : 0.0; }
  double enFazlaPozlama() const override { return pozlamaVar_ ? 2.0 : 0.0; }
  bool pozlamaAyarla(double ev) override;
  double zoom() const { return zoom_; }
  double pozlama() const { return pozlama_; }

  // Frames handed since the camera opened.
  int kareSayisi() const { return kareSayisi_; }

  // What the pipeline's threads post to the UI thread (for pipeline `nesil`).
  struct Boru;
  void kareGeldi(const QImage &k, quint64 nesil);
  void akisBitti(quint64 nesil);

private:
  void yoluDinle();
  void kaybet(const QString &neden);
  // The zoom and the exposure applied to a frame as it arrives.
  QImage isle(QImage k) const;
  // The frame as the recording's raw input.
  void kayitaYaz(const QImage &k);

  QString kaynak_;
  bool bozukIkinci_ = false, zoomVar_ = false, pozlamaVar_ = false;
  double zoom_ = 1.0, pozlama_ = 0.0;
  Boru *boru_ = nullptr;
  QTimer yolDinleyici_;
  int kareSayisi_ = 0;
  quint64 nesil_ = 0;
  QPointer<QProcess> kayit_;
  QString kayitYolu_;
};

} // namespace kavilo
