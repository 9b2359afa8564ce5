#pragma once

// The camera as the camera screen drives it: list the cameras, open one, zoom, focus,
// flash, take a JPEG, record a video, hand the preview frames as QImages and say when
// the camera is lost. No Widgets. UI thread.
//
// kameraArayuzuYap() makes the one in force: under KAVILO_TEST_KAMERA=desen|<clip> the
// test camera (test_kamerasi.h), which plays a moving pattern or a video file as a live
// camera; otherwise the system's cameras over Qt Multimedia (qt_kamera.h).

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

enum class KameraYonu {
  on,
  arka,
  harici
};
enum class FlasModu {
  kapali,
  otomatik,
  herZaman,
  fener
};

struct KameraBilgisi {
  QString kimlik, ad;
  KameraYonu yon = KameraYonu::harici;
};

class KameraArayuzu : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  ~KameraArayuzu() override = default;

  virtual QList<KameraBilgisi> kameralar() const = 0;
  // Opens camera `sira` (the one open before is released first); false with hata().
  virtual QCoro::Task<bool> ac(int sira) = 0;
  // Releases the open camera; a running recording is dropped (stop it first to keep it).
  virtual void birak() = 0;
  virtual bool acikMi() const = 0;
  // The reason of the last failure.
  QString hata() const { return hata_; }

  virtual double enAzZoom() const { return 1.0; }
  virtual double enFazlaZoom() const { return 1.0; }
  virtual bool zoomAyarla(double) { return false; }
  // The exposure offset in EV; an empty range (the default) has no exposure control.
  virtual double enAzPozlama() const { return 0.0; }
  virtual double enFazlaPozlama() const { return 0.0; }
  virtual bool pozlamaAyarla(double) { return false; }
  // A point with both coordinates in 0..1, or none for the centre.
  virtual bool odakla(std::optional<QPointF>) { return false; }
  virtual bool flasAyarla(FlasModu) { return false; }

  // A still as a JPEG in `klasor`: its path, or nothing with hata().
  virtual QCoro::Task<std::optional<QString>> fotografCek(QString klasor) = 0;
  // Starts a recording into `klasor`; false with hata().
  virtual bool kayitBaslat(QString klasor) = 0;
  // Stops it: the finished file, or nothing with hata().
  virtual QCoro::Task<std::optional<QString>> kayitDurdur() = 0;
  virtual bool kayitVar() const = 0;

  // The newest preview frame (null before the first).
  QImage sonKare() const { return sonKare_; }

Q_SIGNALS:
  void kare(const QImage &kare);
  // The open camera stopped giving pictures (unplugged, end of its stream).
  void kayboldu();
  void kameralarDegisti();

protected:
  void hataKoy(const QString &h) { hata_ = h; }
  void kareKoy(const QImage &k) {
    sonKare_ = k;
    Q_EMIT kare(k);
  }

private:
  QString hata_;
  QImage sonKare_;
};

std::unique_ptr<KameraArayuzu> kameraArayuzuYap();

} // namespace kavilo
