// The cold fill of a gallery screen: 80 items with stored thumbnails (480×360 JPEGs on
// a warm disk cache, nothing in the image cache), the all-media gallery at 1280×800 with
// the program's own tiles, timed from show() until the first 60 tiles have their
// decoded pictures. The reference is the least work of the same fill: the same 60 files
// decoded one after another at the tiles' width in this process. Best of 3 each.

#include "olay_dongusu.h"

#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "platform/saat_dilimi.h"
#include "platform/tercih_deposu.h"
#include "turev/goruntu_onbellegi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablolar.h"
#include "veritabani/veritabani.h"
#include "widgets/goruntu_yukleyici.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kavilo;

namespace {

// Measures how long the real gallery screen takes to show its first pictures, against plain
// decoding of thumbnails in a loop. main writes the thumbnails, stores one database row for each,
// and reads them all once. Each round then empties the image cache, opens a new screen and counts
// the loader's signals until enough distinct paths have arrived. The decoding loop follows in the
// same round, after the screen is gone.
constexpr int kOge = 80;
constexpr int kDolacak = 60;
// Must equal the width the tiles request from the loader: signals with another width are not
// counted, and the wait in main would never see its 60 pictures.
constexpr int kKaroGenisligi = 240;

QString thumbYaz(const QString &klasor, int i) {
  QImage r(480, 360, QImage::Format_RGB32);
  r.fill(QColor::fromHsv((i * 41) % 360, 140, 210));
  QPainter p(&r);
  p.setPen(Qt::white);
  p.setFont(QFont(QStringLiteral("Sans"), 40));
  p.drawText(r.rect(), Qt::AlignCenter, QString::number(i));
  p.end();
  const QString yol = klasor + QStringLiteral("/t%1.jpg").arg(i);
  r.save(yol, "JPEG", 80);
  return yol;
}

} // namespace

int main(int argc, char **argv) {
  platform::yerelSaatDiliminiSabitle();
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  // Set before QApplication is constructed, because Qt picks its platform plugin there. A value
  // already in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  QPixmapCache::setCacheLimit(60 * 1024); // as at start-up

  const QString klasor = ev.filePath(QStringLiteral("medya"));
  QDir().mkpath(klasor);
  Veritabani vt(ev.filePath(QStringLiteral("galeri.sqlite")));
  TercihDeposu depo(ev.filePath(QStringLiteral("tercihler.json")));
  AnaGaleriEkrani::tercihDeposuAyarla(&depo);
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([&vt](QObject *e) { return new GaleriOgeKarosu(&vt, e); });

  std::vector<OgelerCompanion> satirlar;
  QStringList yollar;
  const QDateTime tarih(QDate(2026, 3, 1), QTime(12, 0));
  for (int i = 0; i < kOge; ++i) {
    const QString yol = thumbYaz(klasor, i);
    yollar << yol;
    // The key is i in hexadecimal, padded to 32 digits, so it is unique for each row. Dates go
    // back a minute per item: item 0 is at 12:00 and item 79 at 10:41.
    auto k = OgelerCompanion::insert(QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')), klasor,
                                     QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("resim"),
                                     tarih.addSecs(-i * 60), tarih);
    // No file is written under this name; only the thumbnail exists on disk, and the size below is
    // just a stored number.
    k.goreliYol = QStringLiteral("IMG_%1.jpg").arg(i);
    k.boyut = 2'000'000;
    k.thumbnailYolu = yol;
    satirlar.push_back(std::move(k));
  }
  bench::tamamla(vt.ogeler().ogeleriTopluKaydet(std::move(satirlar)), "galeri_doldurma");
  // Warm the disk cache.
  for (const QString &y : std::as_const(yollar))
    (void)QImage(y);

  double ekranMs = 1e18, referansMs = 1e18;
  int gorunenKaro = 0;
  for (int tur = 0; tur < 3; ++tur) {
    goruntu_onbellegi::temizle();
    QSet<QString> gelen;
    // Connected before the screen exists, so no early signal is missed. The lambda holds a
    // reference to this round's gelen, so it has to be disconnected before the round ends.
    auto baglanti = QObject::connect(&GoruntuYukleyici::ornek(), &GoruntuYukleyici::yuklendi,
                                     [&](const QString &yol, int genislik, bool) {
                                       if (genislik == kKaroGenisligi)
                                         gelen.insert(yol);
                                     });
    QElapsedTimer t;
    t.start();
    {
      AnaGaleriParametreleri p;
      p.baslik = QStringLiteral("Tüm Medyalar");
      p.filtreCubugu = true;
      AnaGaleriEkrani ekran(vt, std::move(p));
      ekran.resize(1280, 800);
      ekran.show();
      bench::bekleKadar([&] { return gelen.size() >= kDolacak; }, "galeri_doldurma");
      ekranMs = std::min(ekranMs, t.nsecsElapsed() / 1e6);
      // More than 60 pictures may have arrived by the time the condition is checked, so the real
      // count is printed. It comes from the last round, which need not be the fastest.
      gorunenKaro = int(gelen.size());
    }
    QObject::disconnect(baglanti);

    t.restart();
    for (int i = 0; i < kDolacak; ++i) {
      QImageReader r(yollar[i]);
      const QSize s = r.size();
      // Height follows the file's proportions: 480×360 becomes 240×180. An unreadable file reports
      // width -1; max avoids a bad divisor, and the null image then ends the run.
      r.setScaledSize(QSize(kKaroGenisligi, s.height() * kKaroGenisligi / std::max(1, s.width())));
      const QImage resim = r.read();
      if (resim.isNull())
        return 1;
    }
    referansMs = std::min(referansMs, t.nsecsElapsed() / 1e6);
  }
  std::printf("galeri_doldurma: %d karo, ekrandan resimli ilk %d karoya %.1f ms (hedef < 200), aynı %d dosyanın "
              "sırayla çözülmesi %.1f ms, oran %.2f\n",
              kOge, gorunenKaro, ekranMs, kDolacak, referansMs, ekranMs / referansMs);
  // The screen class keeps a pointer to depo, a local of main, so it is cleared before depo is
  // destroyed.
  AnaGaleriEkrani::tercihDeposuAyarla(nullptr);
  return 0;
}
