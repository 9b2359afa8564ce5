#pragma once

// Fixtures of the viewer tests, made in the test: JPEG photos with camera, orientation
// and GPS tags written with exiv2, an animated GIF of solid frames, broken files, and a
// navigator with a gallery to tap.

#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri_test_yardim.h"
#include "ekranlar/goruntuleyici/medya_goruntuleyici_ekrani.h"
#include "ekranlar/png_basligi.h"
#include "kabuk/gezgin.h"
#include "servisler/medya/son_goruntulenen_servisi.h"
#include "turev/turev_fikstur.h" // dosyaYaz

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QtEndian>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace kavilo::test {

// A picture whose left half is red and right half blue, with a green band at the top:
// orientation and scaling both show in it.
inline QImage desenli(QSize s, QImage::Format bicim = QImage::Format_RGB32) {
  QImage r(s, bicim);
  r.fill(Qt::blue);
  QPainter p(&r);
  p.fillRect(QRect(0, 0, s.width() / 2, s.height()), Qt::red);
  p.fillRect(QRect(0, 0, s.width(), s.height() / 6), Qt::green);
  return r;
}

struct ExifSecenekleri {
  int yon = 1;
  bool kamera = false;
  bool gps = false;
};

inline bool jpegYaz(const QString &yol, const QImage &resim, ExifSecenekleri e = {}) {
  if (!resim.save(yol, "JPG", 85))
    return false;
  if (e.yon == 1 && !e.kamera && !e.gps)
    return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto img = Exiv2::ImageFactory::open(yol.toStdString());
  img->readMetadata();
  Exiv2::ExifData &d = img->exifData();
  d["Exif.Image.Orientation"] = uint16_t(e.yon);
  if (e.kamera) {
    d["Exif.Image.Make"] = "Kavilo";
    d["Exif.Image.Model"] = "K1";
    d["Exif.Photo.DateTimeOriginal"] = "2024:03:07 09:05:00";
    d["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    d["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    d["Exif.Photo.ISOSpeedRatings"] = uint16_t(200);
    d["Exif.Photo.FocalLength"] = Exiv2::URational(42, 10);
  }
  if (e.gps) {
    Exiv2::URationalValue enlem;
    enlem.read("41/1 0/1 30/1");
    d.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), &enlem);
    d["Exif.GPSInfo.GPSLatitudeRef"] = "S";
    Exiv2::URationalValue boylam;
    boylam.read("29/1 0/1 0/1");
    d.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), &boylam);
    d["Exif.GPSInfo.GPSLongitudeRef"] = "E";
  }
  img->writeMetadata();
#pragma GCC diagnostic pop
  return true;
}

// An animated GIF of solid frames (`renkler`, `gecikmeCs` hundredths of a second each),
// written without compression: a clear code before every two pixels keeps the codes
// three bits wide.
inline QByteArray hareketliGif(int w, int h, const std::vector<QColor> &renkler, int gecikmeCs) {
  QByteArray g("GIF89a");
  auto u16 = [&](int v) {
    g.append(char(v & 0xff));
    g.append(char((v >> 8) & 0xff));
  };
  u16(w);
  u16(h);
  g.append(char(0xF1)); // global table of 4 colours
  g.append(char(0));
  g.append(char(0));
  for (int i = 0; i < 4; ++i) {
    const QColor c = i < int(renkler.size()) ? renkler[i] : QColor(Qt::black);
    g.append(char(c.red()));
    g.append(char(c.green()));
    g.append(char(c.blue()));
  }
  g.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever
  for (int k = 0; k < int(renkler.size()); ++k) {
    g.append("\x21\xF9\x04\x04", 4);
    u16(gecikmeCs);
    g.append(char(0));
    g.append(char(0));
    g.append(char(0x2C));
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    g.append(char(0));
    g.append(char(2)); // minimum code size
    QByteArray veri;
    quint32 tampon = 0;
    int bit = 0;
    auto kod = [&](int c) {
      tampon |= quint32(c) << bit;
      bit += 3;
      while (bit >= 8) {
        veri.append(char(tampon & 0xff));
        tampon >>= 8;
        bit -= 8;
      }
    };
    const int piksel = w * h;
    for (int i = 0; i < piksel; i += 2) {
      kod(4);
      kod(k);
      if (i + 1 < piksel)
        kod(k);
    }
    kod(5);
    if (bit > 0)
      veri.append(char(tampon & 0xff));
    for (int i = 0; i < veri.size(); i += 255) {
      const QByteArray blok = veri.mid(i, 255);
      g.append(char(blok.size()));
      g.append(blok);
    }
    g.append(char(0));
  }
  g.append(char(0x3B));
  return g;
}

// The mean colour of `r` over `alan`.
inline QColor ortalamaRenk(const QImage &resim, QRect alan) {
  const QImage r = resim.copy(alan)
                       .convertToFormat(QImage::Format_RGB32)
                       .scaled(8, 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  qint64 t[3] = {};
  for (int y = 0; y < r.height(); ++y)
    for (int x = 0; x < r.width(); ++x) {
      const QRgb p = r.pixel(x, y);
      t[0] += qRed(p);
      t[1] += qGreen(p);
      t[2] += qBlue(p);
    }
  const int n = r.width() * r.height();
  return QColor(int(t[0] / n), int(t[1] / n), int(t[2] / n));
}

// Mean absolute difference of two pictures of the same size, per channel 0…255.
inline double fark(const QImage &a, const QImage &b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y =
      b.convertToFormat(QImage::Format_RGB32).scaled(x.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double t = 0;
  for (int j = 0; j < x.height(); ++j)
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
      t += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return t / (3.0 * x.width() * x.height());
}

// A navigator with a gallery over `kayitlar` as its home, 1000 × 700.
class GoruntuleyiciOrtami : public GaleriOrtami {
public:
  explicit GoruntuleyiciOrtami(std::vector<OgelerCompanion> kayitlar) {
    SonGoruntulenenServisi::testIcinSifirla();
    SonGoruntulenenServisi::depoAyarla(&depo);
    const auto n = kayitlar.size();
    kaydet(std::move(kayitlar));
    gezgin = std::make_unique<Gezgin>();
    gezgin->resize(1000, 700);
    galeri = new AnaGaleriEkrani(vt, {.baslik = QStringLiteral("Tümü")});
    gezgin->kokKoy(galeri);
    gezgin->show();
    EXPECT_TRUE(bekleKadar([&] { return galeri->gorunenOgeler().size() == n; }, 30000));
    olaylariIsle();
  }
  ~GoruntuleyiciOrtami() {
    gezgin.reset();
    olaylariIsle(50);
    SonGoruntulenenServisi::depoAyarla(nullptr);
  }

  // Taps the tile of item `indeks` and waits for the viewer.
  MedyaGoruntuleyiciEkrani *dokun(int indeks, bool kaydir = true) {
    GaleriIzgarasi *iz = galeri->izgara();
    if (kaydir)
      iz->ogeyeKaydir(indeks);
    olaylariIsle();
    const QPoint p = iz->ogeDikdortgeni(indeks).center();
    QTest::mouseClick(iz->viewport(), Qt::LeftButton, {}, p);
    bekleKadar([&] { return goruntuleyici() != nullptr; }, 3000);
    return goruntuleyici();
  }
  MedyaGoruntuleyiciEkrani *goruntuleyici() const {
    return qobject_cast<MedyaGoruntuleyiciEkrani *>(gezgin->derinlik() > 0 ? gezgin->ustSayfa() : nullptr);
  }
  int indeksi(const QString &uuid) const {
    const auto &l = galeri->gorunenOgeler();
    for (std::size_t i = 0; i < l.size(); ++i)
      if (l[i].uuid == uuid)
        return int(i);
    return -1;
  }

  std::unique_ptr<Gezgin> gezgin;
  AnaGaleriEkrani *galeri = nullptr;
};

} // namespace kavilo::test
