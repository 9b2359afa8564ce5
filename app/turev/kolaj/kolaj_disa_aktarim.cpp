/*
 * Turns a collage into a print-size JPEG and writes it to a temporary file. kolajDisaAktar first
 * finds how large each photo is drawn, decodes each one once at a matching width, draws the page
 * through KolajBelgesi::ciz and encodes it. kolajGeciciYaz then stores the bytes as a separate
 * step. Failures come back as an empty or null result, with a message where the caller passed
 * `hata`.
 */
#include "turev/kolaj/kolaj_disa_aktarim.h"

#include "platform/uygulama_klasorleri.h"
#include "turev/goruntu_cozucu.h"
#include "turev/okuma_sinirlari.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>

namespace kavilo {

QSize kolajBaskiBoyutu(bool yatay) { return yatay ? QSize(3508, 2480) : QSize(2480, 3508); }

QImage kolajCoz(const QString &yol, int genislik) {
  // resimDosyasiUygun reads only what stat says: a folder, a FIFO or a device never
  // reaches the reader (which would block on a FIFO), nor does an oversized file.
  if (yol.isEmpty() || !okuma_sinirlari::resimDosyasiUygun(yol))
    return {};
  return GoruntuCozucu::coz(yol, genislik);
}

// One entry per photo, in order of first use, holding the largest longer side it is drawn at, zoom
// included. A photo shown 800 long in one cell and 500 long at zoom 2 in another gets 1000, so one
// decode serves both.
std::vector<std::pair<int, double>> kolajIhtiyaclari(const KolajBelgesi &belge, QSizeF kagit) {
  std::vector<std::pair<int, double>> l;
  const auto ekle = [&](int foto, double m) {
    for (auto &[f, ihtiyac] : l)
      if (f == foto) {
        ihtiyac = std::max(ihtiyac, m);
        return;
      }
    l.emplace_back(foto, m);
  };
  const auto zoom = [](const FotoAyar &a) { return std::clamp(a.olcek, 1.0, 3.0); };
  if (belge.serbest()) {
    for (const SerbestOge &o : belge.ogeler) {
      const QSizeF b = belge.ogeBoyut(o, kagit);
      ekle(o.foto, std::max(std::abs(b.width()), std::abs(b.height())) * zoom(o.ayar));
    }
  } else {
    const auto &hucreler = belge.ayar().sema.hucreler;
    for (qsizetype i = 0; i < hucreler.size() && size_t(i) < belge.sira.size(); ++i) {
      const QRectF r = KolajBelgesi::hucreKutu(hucreler[i], kagit);
      const FotoAyar a = size_t(i) < belge.hucreAyarlari.size() ? belge.hucreAyarlari[size_t(i)] : FotoAyar{};
      ekle(belge.sira[size_t(i)], std::max(std::abs(r.width()), std::abs(r.height())) * zoom(a));
    }
  }
  return l;
}

// Adds 15 % to the need: 1000 gives 1150. Needs below about 223 end at 256 and those above about
// 3562 at 4096, which bounds the memory of one image.
int kolajCozGenisligi(double ihtiyac) {
  return static_cast<int>(std::lround(std::clamp(1.15 * ihtiyac, 256.0, 4096.0)));
}

QImage kolajBaskiCiz(const KolajBelgesi &belge, const KolajBelgesi::GorselBul &gorselBul) {
  const QSize S = kolajBaskiBoyutu(belge.ayar().yatay);
  QImage sayfa(S, QImage::Format_RGB32);
  if (sayfa.isNull())
    return {};
  // A new QImage holds undefined pixels, and a translucent background colour would blend with
  // them.
  sayfa.fill(Qt::white);
  QPainter p(&sayfa);
  belge.ciz(p, QSizeF(S), gorselBul);
  return sayfa;
}

QByteArray kolajJpegKodla(const QImage &resim) {
  QByteArray bayt;
  QBuffer tampon(&bayt);
  if (!tampon.open(QIODevice::WriteOnly))
    return {};
  QImageWriter yazici(&tampon, "jpeg");
  yazici.setQuality(kKolajJpegKalitesi);
  if (!yazici.write(resim))
    return {};
  return bayt;
}

QByteArray kolajDisaAktar(const KolajBelgesi &belge, const QHash<int, QImage> &onizlemeler, const KolajCozucu &coz,
                          QString *hata) {
  const QSize S = kolajBaskiBoyutu(belge.ayar().yatay);
  QHash<int, QImage> baski;
  for (const auto &[foto, ihtiyac] : kolajIhtiyaclari(belge, QSizeF(S))) {
    // Guards the list access; an index outside the list is left to the preview lookup below.
    if (foto < 0 || foto >= belge.dosyalar.size())
      continue;
    const QString &yol = belge.dosyalar[foto];
    const int genislik = kolajCozGenisligi(ihtiyac);
    QImage g = coz ? coz(yol, genislik) : kolajCoz(yol, genislik);
    // A failed decode adds no entry, so the page falls back to the photo's preview, and without
    // one to the placeholder.
    if (!g.isNull())
      baski.insert(foto, std::move(g));
  }
  const QImage sayfa = kolajBaskiCiz(belge, [&](int foto) {
    const auto b = baski.constFind(foto);
    if (b != baski.constEnd())
      return *b;
    return onizlemeler.value(foto);
  });
  // Releases the print-size images before encoding, when only the page is still needed.
  baski.clear();
  if (sayfa.isNull()) {
    if (hata)
      *hata = QStringLiteral("baskı boyutunda resim ayrılamadı");
    return {};
  }
  QByteArray jpeg = kolajJpegKodla(sayfa);
  if (jpeg.isEmpty() && hata)
    *hata = QStringLiteral("JPEG kodlanamadı");
  return jpeg;
}

std::optional<QString> kolajGeciciYaz(const QString &klasor, const QByteArray &jpeg, qint64 simdiMs, QString *hata) {
  QTemporaryFile dosya(QDir(klasor).filePath(QStringLiteral("kolaj_%1_XXXXXX.jpg").arg(simdiMs)));
  // The file has to outlive this object, so the failure path below must remove it itself.
  dosya.setAutoRemove(false);
  if (!dosya.open()) {
    if (hata)
      *hata = dosya.errorString();
    return std::nullopt;
  }
  const QString yol = dosya.fileName();
  // The flush belongs to the check: data may still sit in the buffer after write, and a full disk
  // can show only here.
  if (dosya.write(jpeg) != jpeg.size() || !dosya.flush()) {
    if (hata)
      *hata = dosya.errorString();
    dosya.close();
    QFile::remove(yol);
    return std::nullopt;
  }
  dosya.close();
  return yol;
}

std::optional<QString> kolajGeciciKlasoru() { return klasorler::ozelOnbellek(QStringLiteral("kolaj")); }

QString kolajVarsayilanAd(const QDateTime &zaman) {
  return QStringLiteral("Kolaj_") + zaman.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

} // namespace kavilo
