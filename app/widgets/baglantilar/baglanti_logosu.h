#pragma once

// A link's logo, the small square at the start of a list row, and the loader behind the
// logo addresses links carry (Widgets has no image view that reads the network).
//
// LogoYukleyici fetches a logo address through BaglantiServisi::logoIndir (http(s)
// through the address gate, no credentials or cookies, at most 2 MiB), decodes the
// untrusted bytes on a worker at the width asked (never above the allocation limit) and
// keeps the result in memory; an address that fails is remembered as broken and shows
// the fallback until the process ends. A paint asks `durum`; when the image is not there
// it asks `iste` and draws the fallback; `yuklendi` comes once per finished fetch.
// UI thread; decoding runs on workers.

#include "veritabani/kayitlar.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

class QPainter;

namespace kavilo {

class LogoYukleyici : public QObject {
  Q_OBJECT
public:
  enum class Durum {
    Yok,
    Yukleniyor,
    Hazir,
    Bozuk
  };

  static LogoYukleyici &ornek();

  // The image in `veri` `genislik` px wide (never larger than its own width), or null: a
  // format Qt does not read, a broken image, or one whose decoded size would pass the
  // allocation limit. Any thread.
  static QImage coz(const QByteArray &veri, int genislik);
  static constexpr qint64 kAyirmaSiniri = 128LL * 1024 * 1024;

  Durum durum(const QString &adres, int genislik, QImage *resim = nullptr) const;
  // Starts the fetch unless one runs, the image is cached or the address is broken.
  void iste(const QString &adres, int genislik);
  // Empties the cache and the broken set (tests).
  void temizle();

signals:
  void yuklendi(const QString &adres, int genislik, bool basarili);

private:
  static QString anahtar(const QString &adres, int genislik);
  QCache<QString, QImage> onbellek_{16 * 1024 * 1024}; // cost: bytes of the image
  QSet<QString> calisanlar_;
  QSet<QString> bozuklar_;
  quint64 nesil_ = 0; // bumped by temizle, so a late answer of before is dropped
};

// Draws the logo of `baglanti` into the square `kutu`: the image at its logo address
// (decoded at 120 px, drawn whole with corners of radius 6) when there is one and it
// loaded; otherwise the fallback icon of 24 (the note for "ses", live TV for the rest).
void baglantiLogosuCiz(QPainter &p, const QRectF &kutu, const Baglanti &baglanti);

class BaglantiLogosu : public QWidget {
  Q_OBJECT
public:
  static constexpr int kCozmeGenisligi = 120;
  explicit BaglantiLogosu(Baglanti baglanti, int boyut = 40, QWidget *ust = nullptr);
  void baglantiAyarla(Baglanti baglanti);
  QSize sizeHint() const override { return {boyut_, boyut_}; }

protected:
  void paintEvent(QPaintEvent *e) override;

private:
  Baglanti baglanti_;
  int boyut_;
};

} // namespace kavilo
