#pragma once

// The item information sheet of the viewer: the file facts of an item (name, extension,
// size, location, date) and, for an image, the camera facts of its EXIF tags, with a
// button that opens the photo's GPS position in a map program. The tags are read once,
// on a worker, from the file this device may open (never from a remote item's owner
// path). The viewer makes a new panel for each item. UI thread only.

#include "indeks/exif_etiketleri.h"
#include "veritabani/kayitlar.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace kavilo {

class Veritabani;

namespace oge_bilgisi {

using Satir = std::pair<QString, QString>; // label, value

// "Uzantı", "Boyut", "Konum", "Tarih" (rows with an empty value left out).
std::vector<Satir> dosyaSatirlari(const Oge &oge, const QString &cihazAdi);
// A remote item's location: its folder and relative path (or name) joined with the
// folder's own separator, after the device's name and a slash.
QString uzakYol(const Oge &oge, const QString &cihazAdi);
// The camera rows of `etiketler` in their fixed order; the GPS row is last.
std::vector<Satir> exifSatirlari(const ExifEtiketleri &etiketler);
// Latitude and longitude when both tags are lists of rationals with non-zero
// denominators (degrees, minutes, seconds, any count); south and west negative.
std::optional<std::pair<double, double>> gps(const ExifEtiketleri &etiketler);
// "geo:<lat>,<lon>?q=<lat>,<lon>", the numbers in their shortest exact form ("41.0").
QString haritaUrisi(double enlem, double boylam);
// The point on openstreetmap.org, for when nothing opens "geo:".
QUrl haritaWebAdresi(double enlem, double boylam);

} // namespace oge_bilgisi

class OgeBilgiPaneli : public QWidget {
  Q_OBJECT
public:
  OgeBilgiPaneli(Oge oge, QString cihazAdi, std::function<void()> onKapat, QWidget *ust = nullptr);
  ~OgeBilgiPaneli() override;

  const Oge &oge() const { return oge_; }
  bool okundu() const { return okundu_; }
  // The rows shown, in order (for tests).
  std::vector<oge_bilgisi::Satir> satirlar() const;
  // What "Haritada Aç" opens; the default asks the desktop (see the .cpp). Tests set their own.
  static void haritaAciciAyarla(std::function<void(const QString &geoUri, const QUrl &web)> acici);
  void haritadaAc();

signals:
  void okumaBitti();
  // A downward drag on the sheet (more than 8 px).
  void asagiSuruklendi();

protected:
  void paintEvent(QPaintEvent *olay) override;
  void mousePressEvent(QMouseEvent *olay) override;
  void mouseMoveEvent(QMouseEvent *olay) override;

private:
  void satirEkle(const QString &etiket, const QString &deger);
  void exifGoster(const std::optional<ExifEtiketleri> &etiketler);

  Oge oge_;
  QString cihazAdi_;
  std::function<void()> onKapat_;
  bool okundu_ = false;
  std::optional<std::pair<double, double>> gps_;
  std::vector<oge_bilgisi::Satir> satirlar_;
  QVBoxLayout *govde_ = nullptr;
  QWidget *halka_ = nullptr;
  std::optional<qreal> basY_;
};

} // namespace kavilo
