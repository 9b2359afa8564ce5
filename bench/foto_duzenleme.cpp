// The photo editor's full-size bake and its preview re-filter.
//
// 1. A 12-megapixel JPEG (4000×3000, written here) decoded upright, seen through
//    "Clarendon" with temperature +0.5 and the "bulanik" effect (σ = 0.004 × 4000 = 16),
//    encoded as JPEG at quality 92 and written: the editor's decode, paint and encoder, one
//    thread. Reference: `vips` on one thread (VIPS_CONCURRENCY=1) with the same matrix and
//    σ: `recomb`, `linear` (the offsets, to 8 bits), `gaussblur`, `jpegsave` Q 92, its
//    intermediate images in vips's own format in memory (/dev/shm). Best of 3 each.
// 2. The preview's re-filter for one slider step at 1920×1080 (temperature moved by 0.01
//    with "Clarendon"), p99 of 300 steps, against the 16.7 ms of a 60 Hz frame; beside it,
//    in the same run, a plain conversion of the same picture (the floor of touching every
//    pixel once).

#include "turev/duzenleme/foto_ayar.h"
#include "turev/duzenleme/renk_matrisi.h"
#include "turev/duzenleme/resim_kaydetme.h"
#include "veri/kolaj_filtreleri.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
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

// Times the editor's own code against vips on one generated photo, then times the preview filter
// alone. main takes the colour matrix from the same view settings that bizimSure bakes with and
// hands it to vipsSuresi, so both sides apply the same colours. The two run in turn in each round,
// and the smaller time of each side is kept. A negative time means failure and ends the program
// with status 1; missing a printed target does not.
constexpr int kGenislik = 4000, kYukseklik = 3000;
constexpr int kTur = 3;

bool fotoYaz(const QString &yol) {
  QImage resim(kGenislik, kYukseklik, QImage::Format_RGB32);
  QRandomGenerator r(12345);
  for (int y = 0; y < kYukseklik; ++y) {
    auto *satir = reinterpret_cast<QRgb *>(resim.scanLine(y));
    for (int x = 0; x < kGenislik; ++x) {
      // One noise value from 0 to 15 goes into all three channels, and the mask wraps what passes
      // 255: at x = 3999 the red ramp is 254, so noise 15 makes 269, stored as 13. The fixed seed
      // repeats the same noise in each run.
      const int g = int(r.generate() & 15);
      satir[x] = qRgb((x * 255 / kGenislik + g) & 255, (y * 255 / kYukseklik + g) & 255, ((x + y) / 31 + g) & 255);
    }
  }
  QPainter p(&resim);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor::fromHsv(int(r.bounded(360)), 160, 200, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r.bounded(kGenislik), r.bounded(kYukseklik)), 100 + r.bounded(600), 100 + r.bounded(600));
  }
  p.end();
  return resim.save(yol, "JPEG", 90);
}

GorunumDurumu gorunum(double sicaklik, int efekt) {
  GorunumDurumu g;
  g.foto.filtre = 8; // Clarendon
  g.foto.efekt = efekt;
  g.renk.sicaklik = sicaklik;
  return g;
}

// Decode, paint, encode, write; milliseconds, or -1.
double bizimSure(const QString &kaynak, const QString &hedef) {
  QElapsedTimer t;
  t.start();
  QImageReader okuyucu(kaynak);
  okuyucu.setAutoTransform(true);
  QImage r = okuyucu.read();
  if (r.isNull())
    return -1;
  r = r.convertToFormat(QImage::Format_RGB32);
  const std::optional<GorselBoya> boya = gorunum(0.5, 9).boya(r.width());
  // The blur follows the picture's width, while vipsSuresi passes a literal 16 to gaussblur. The
  // exact check stops the run if the two would no longer blur alike, for instance after a change
  // of kGenislik.
  if (!boya || boya->sigma != 16)
    return -1;
  const QImage o = gorsel_boya::uygula(r, *boya);
  // No quality is passed here, whereas vips gets 92 explicitly; the two have to be kept equal for
  // the times to compare.
  const QByteArray jpeg = resim_kaydetme::kodla(o, resim_kaydetme::Bicim::jpeg);
  QFile f(hedef);
  if (jpeg.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
    return -1;
  // QFile buffers its writes, so the file is closed before the clock is read, which puts the flush
  // inside the measured time.
  f.close();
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

double vipsSuresi(const QString &kaynak, const QString &hedef, const QString &ara, const RenkMatrisi &m) {
  const QString mat = ara + QStringLiteral("/m.mat");
  {
    // The inner block ends the life of f, which flushes and closes the matrix file before vips
    // opens it. This happens before the timer starts.
    QFile f(mat);
    if (!f.open(QIODevice::WriteOnly))
      return -1;
    QByteArray metin = "3 3\n";
    // The matrix is stored row by row, five values to a row: three channel weights, one value
    // skipped here, then the offset. Row i = 1 therefore gives m[5], m[6] and m[7], with its
    // offset in m[9]. Seventeen digits carry a double through text unchanged.
    for (int i = 0; i < 3; ++i)
      metin += QByteArray::number(m[size_t(5 * i)], 'g', 17) + ' ' + QByteArray::number(m[size_t(5 * i + 1)], 'g', 17) +
               ' ' + QByteArray::number(m[size_t(5 * i + 2)], 'g', 17) + '\n';
    f.write(metin);
  }
  const QString a = ara + QStringLiteral("/a.v"), b = ara + QStringLiteral("/b.v"), c = ara + QStringLiteral("/c.v");
  const QString kaydirma =
      QStringLiteral("%1 %2 %3").arg(m[4], 0, 'g', 17).arg(m[9], 0, 'g', 17).arg(m[14], 0, 'g', 17);
  QElapsedTimer t;
  t.start();
  // Each step reads the file the previous one wrote, and the || chain stops at the first failure.
  // The time includes starting four processes. The offsets are added before the cast to 8 bits, so
  // values that recomb leaves outside 0 to 255 are not cut early.
  if (!vipsCalistir({QStringLiteral("recomb"), kaynak, a, mat}) ||
      !vipsCalistir({QStringLiteral("linear"), a, b, QStringLiteral("1 1 1"), kaydirma, QStringLiteral("--uchar")}) ||
      !vipsCalistir({QStringLiteral("gaussblur"), b, c, QStringLiteral("16")}) ||
      !vipsCalistir({QStringLiteral("jpegsave"), c, hedef, QStringLiteral("--Q"), QStringLiteral("92")}))
    return -1;
  const double ms = t.nsecsElapsed() / 1e6;
  for (const QString &y : {a, b, c})
    QFile::remove(y);
  return ms;
}

double yuzdelik(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // With 300 samples and p = 0.99 the index is 297, the 298th smallest, so two samples lie above
  // it. The min keeps p = 1 inside the vector; v must not be empty. Sorting works on the copy, so
  // the caller's order stays.
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("vips")).isEmpty()) {
    std::fprintf(stderr, "foto_duzenleme: vips yok (libvips-tools)\n");
    return 1;
  }
  QTemporaryDir klasor;
  QTemporaryDir bellek(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kavilo-bench-XXXXXX")
                                                                  : QString());
  if (!klasor.isValid() || !bellek.isValid())
    return 1;
  const QString foto = klasor.filePath(QStringLiteral("foto.jpg"));
  if (!fotoYaz(foto))
    return 1;
  // Effect 0 is used because only the matrix is wanted; vips gets the blur as its own step. The
  // temperature must match the one in bizimSure, and both dereferences rely on a view that yields
  // a matrix.
  const RenkMatrisi m = *gorunum(0.5, 0).boya(kGenislik)->matris;

  double biz = 1e18, vips = 1e18;
  for (int i = 0; i < kTur; ++i) {
    const double b = bizimSure(foto, klasor.filePath(QStringLiteral("biz.jpg")));
    const double v = vipsSuresi(foto, klasor.filePath(QStringLiteral("vips.jpg")), bellek.path(), m);
    if (b < 0 || v < 0)
      return 1;
    biz = std::min(biz, b);
    vips = std::min(vips, v);
  }
  std::printf("foto_duzenleme: 12 MP Clarendon + sıcaklık 0.5 + bulanık σ16 + JPEG q92, bir iş parçacığı: "
              "kavilo %.0f ms, vips %.0f ms, oran %.2f× (hedef ≤ 1.5×)\n",
              biz, vips, biz / vips);

  QImageReader okuyucu(foto);
  // The 4:3 photo is stretched to 16:9, since only the pixel count matters here. A failed read
  // gives a null image, which the size check below catches.
  okuyucu.setScaledSize(QSize(1920, 1080));
  const QImage onizleme = okuyucu.read().convertToFormat(QImage::Format_RGB32);
  if (onizleme.size() != QSize(1920, 1080))
    return 1;
  std::vector<double> adimlar, tabanlar;
  for (int i = 0; i < 300; ++i) {
    // The temperature runs from -1.00 to 1.99, so each step has a new matrix. Building it stays
    // outside the timer; only applying it is measured.
    const std::optional<GorselBoya> boya = gorunum(-1.0 + i * 0.01, 0).boya(onizleme.width());
    QElapsedTimer t;
    t.start();
    const QImage o = gorsel_boya::uygula(onizleme, *boya);
    adimlar.push_back(t.nsecsElapsed() / 1e6);
    if (o.size() != onizleme.size())
      return 1;
    t.restart();
    const QImage d = onizleme.convertToFormat(QImage::Format_ARGB32);
    tabanlar.push_back(t.nsecsElapsed() / 1e6);
    if (d.isNull())
      return 1;
  }
  const double p99 = yuzdelik(adimlar, 0.99), taban = yuzdelik(tabanlar, 0.99);
  std::printf("foto_duzenleme: önizleme 1920×1080 kaydırıcı adımı p99 %.2f ms, kare 16.7 ms, oran %.2f× (hedef ≤ 1×); "
              "aynı resmin düz dönüşümü p99 %.2f ms (%.1f×)\n",
              p99, p99 / 16.7, taban, p99 / taban);
  return 0;
}
