#pragma once

// The system's cameras over Qt Multimedia: QMediaDevices lists them (a webcam that
// names no side counts as facing the user), QCamera in a QMediaCaptureSession with
// QImageCapture for JPEG stills, QMediaRecorder for videos (MP4 with H.264 and AAC, else
// WebM with VP8 and Opus when the recorder refuses that; without a microphone the
// video alone, said once) and a QVideoSink whose frames count only while the camera is
// active (the backend feeds placeholder frames when there is none). A camera that goes
// from the device list, or fails while open, is reported lost. Qt 6.4 has no exposure
// range and no brightness control. UI thread.

#include "platform/kamera_arayuzu.h"

#include <memory>

namespace kavilo {

class QtKamera final : public KameraArayuzu {
  Q_OBJECT
public:
  explicit QtKamera(QObject *ust = nullptr);
  ~QtKamera() override;

  QList<KameraBilgisi> kameralar() const override;
  QCoro::Task<bool> ac(int sira) override;
  void birak() override;
  bool acikMi() const override;
  double enAzZoom() const override;
  double enFazlaZoom() const override;
  bool zoomAyarla(double zoom) override;
  bool odakla(std::optional<QPointF> nokta) override;
  bool flasAyarla(FlasModu mod) override;
  QCoro::Task<std::optional<QString>> fotografCek(QString klasor) override;
  bool kayitBaslat(QString klasor) override;
  QCoro::Task<std::optional<QString>> kayitDurdur() override;
  bool kayitVar() const override;

private:
  struct Ic;
  std::unique_ptr<Ic> ic_;
  void aygitlarDegisti();
};

} // namespace kavilo
