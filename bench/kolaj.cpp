// The collage's print-size export and the layout picker's rebuild.
//
// 1. Nine 12-megapixel JPEGs (4000×3000, written here) in 3 × 3 cells of a portrait page:
//    each decoded once at its cell's need, the page drawn at 2480 × 3508 through the
//    collage's layers and encoded as JPEG at quality 92, one thread. Reference: `vips` on
//    one thread (VIPS_CONCURRENCY=1): `thumbnail` of each to its cell (827 × 1169, cropped
//    in the centre), `arrayjoin` of the nine across 3 and `jpegsave` Q 92, its intermediate
//    images in vips's own format in memory (/dev/shm). Best of 3 each.
// 2. The picker's rebuild for 8 photos: `kolajSemalari(8)` and the free card plus 21
//    template tiles painted at 294 × 416, p99 of 200 rebuilds, against the 16.7 ms of a
//    60 Hz frame.

#include "kolaj_ortak.h"
#include "turev/kolaj/kolaj_belgesi.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "turev/kolaj/kolaj_semalari.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kGenislik = 4000, kYukseklik = 3000;
constexpr int kTur = 3;

bool fotoYaz(const QString &yol, quint32 tohum) {
  QImage resim(kGenislik, kYukseklik, QImage::Format_RGB32);
  QRandomGenerator r(tohum);
  for (int y = 0; y < kYukseklik; ++y) {
    auto *satir = reinterpret_cast<QRgb *>(resim.scanLine(y));
    for (int x = 0; x < kGenislik; ++x) {
      const int g = int(r.generate() & 15);
      satir[x] = qRgb((x * 255 / kGenislik + g) & 255, (y * 255 / kYukseklik + g) & 255, ((x + y) / 31 + g) & 255);
    }
  }
  return resim.save(yol, "JPEG", 90);
}

double bizimSure(const QStringList &fotolar, const QString &hedef) {
  QElapsedTimer t;
  t.start();
  const KolajBelgesi belge(KolajAyar{9, false, false, bench::kolajIzgara3x3()}, fotolar);
  const QByteArray jpeg = kolajDisaAktar(belge, {});
  QFile f(hedef);
  if (jpeg.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
    return -1;
  f.close();
  if (QImage(hedef).size() != QSize(2480, 3508))
    return -1;
  return t.nsecsElapsed() / 1e6;
}

bool vipsCalistir(const QStringList &argumanlar) {
  QProcess p;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
  p.setProcessEnvironment(ortam);
  p.start(QStringLiteral("vips"), argumanlar);
  if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "vips %s: %s\n", qPrintable(argumanlar.value(0)), p.readAllStandardError().constData());
    return false;
  }
  return true;
}

double vipsSuresi(const QStringList &fotolar, const QString &hedef, const QString &ara) {
  QElapsedTimer t;
  t.start();
  QStringList parcalar;
  for (int i = 0; i < fotolar.size(); ++i) {
    const QString p = ara + QStringLiteral("/h%1.v").arg(i);
    if (!vipsCalistir({QStringLiteral("thumbnail"), fotolar[i], p, QStringLiteral("827"), QStringLiteral("--height"),
                       QStringLiteral("1169"), QStringLiteral("--crop"), QStringLiteral("centre")}))
      return -1;
    parcalar << p;
  }
  const QString sayfa = ara + QStringLiteral("/sayfa.v");
  if (!vipsCalistir(
          {QStringLiteral("arrayjoin"), parcalar.join(u' '), sayfa, QStringLiteral("--across"), QStringLiteral("3")}) ||
      !vipsCalistir({QStringLiteral("jpegsave"), sayfa, hedef, QStringLiteral("--Q"), QStringLiteral("92")}))
    return -1;
  const double ms = t.nsecsElapsed() / 1e6;
  for (const QString &p : parcalar + QStringList{sayfa})
    QFile::remove(p);
  return ms;
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
    std::fprintf(stderr, "kolaj: vips yok (libvips-tools)\n");
    return 1;
  }
  QTemporaryDir klasor;
  QTemporaryDir bellek(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kavilo-bench-XXXXXX")
                                                                 : QString());
  if (!klasor.isValid() || !bellek.isValid())
    return 1;
  QStringList fotolar;
  for (int i = 0; i < 9; ++i) {
    fotolar << klasor.filePath(QStringLiteral("foto%1.jpg").arg(i));
    if (!fotoYaz(fotolar.back(), 1000 + quint32(i)))
      return 1;
  }
  double biz = 1e18, vips = 1e18;
  for (int i = 0; i < kTur; ++i) {
    const double b = bizimSure(fotolar, klasor.filePath(QStringLiteral("biz.jpg")));
    const double v = vipsSuresi(fotolar, klasor.filePath(QStringLiteral("vips.jpg")), bellek.path());
    if (b < 0 || v < 0)
      return 1;
    biz = std::min(biz, b);
    vips = std::min(vips, v);
  }
  std::printf("kolaj: dokuz 12 MP JPEG, 3×3 hücre, 2480×3508 JPEG q92, bir iş parçacığı: kavilo %.0f ms, vips %.0f ms, "
              "oran %.2f× (hedef ≤ 2×)\n",
              biz, vips, biz / vips);

  const QSizeF karo(294, 416);
  QImage tuval(karo.toSize(), QImage::Format_ARGB32_Premultiplied);
  std::vector<double> sureler;
  int boyanan = 0;
  for (int i = 0; i < 200; ++i) {
    QElapsedTimer t;
    t.start();
    const QList<KolajSema> semalar = kolajSemalari(8, false);
    {
      // The free card: its gradient fill (its text is the same at every rebuild).
      QPainter p(&tuval);
      QLinearGradient g(0, 0, karo.width(), karo.height());
      g.setColorAt(0, QColor(0x66, 0x7E, 0xEA));
      g.setColorAt(1, QColor(0x76, 0x4B, 0xA2));
      p.fillRect(QRectF(QPointF(), karo), g);
    }
    for (const KolajSema &s : semalar) {
      QPainter p(&tuval);
      kolajOnizlemeCiz(p, karo, s, true, QColor(0x3F, 0x51, 0xB5));
    }
    sureler.push_back(t.nsecsElapsed() / 1e6);
    boyanan = int(semalar.size()) + 1;
  }
  const double p99 = bench::yuzdelik(sureler, 0.99);
  std::printf("kolaj: seçici 8 fotoğraf, %d karo 294×416 yeniden kurma p99 %.2f ms, kare 16.7 ms, oran %.2f× (hedef ≤ "
              "1×)\n",
              boyanan, p99, p99 / 16.7);
  return 0;
}
