// Thumbnails of 200 photos of 12 megapixels (4000×3000 JPEGs written here, quality 90,
// warm cache): the thumbnail service with the post-scan pipeline's worker count (each
// worker makes one thumbnail at a time, as the pipeline does), against `vipsthumbnail`
// over the same files in the same number of processes, each process on one thread
// (VIPS_CONCURRENCY=1), the files dealt out round-robin. Both make 480-pixel JPEGs at
// quality 80. Best of 3 each; prints thumbnails per second and the ratio.

#include "olay_dongusu.h"

#include "indeks/indeksleyici_servisi.h"
#include "turev/kucuk_resim_servisi.h"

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
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kFoto = 200;
constexpr int kGenislik = 4000, kYukseklik = 3000;
// Both sides run this many rounds, one after the other within each round, and the fastest time of
// each is kept.
constexpr int kTur = 3;

// Smooth gradients, a few shapes and fine noise, so the coder has real detail to carry.
bool fotoYaz(const QString &yol, int sira) {
  QImage resim(kGenislik, kYukseklik, QImage::Format_RGB32);
  // A fixed seed per photo: index 0 gives 1, index 1 gives 7920, so the noise differs between
  // photos but repeats from run to run.
  QRandomGenerator r(quint32(sira) * 7919u + 1u);
  for (int y = 0; y < kYukseklik; ++y) {
    auto *satir = reinterpret_cast<QRgb *>(resim.scanLine(y));
    for (int x = 0; x < kGenislik; ++x) {
      // The low four bits give noise from 0 to 15, added equally to the three channels. The sums
      // can pass 255 and wrap: at x = 3999 the gradient is 254, so with sira 5 and noise 3 the red
      // is 262 & 255 = 6.
      const int g = int(r.generate() & 15);
      satir[x] =
          qRgb((x * 255 / kGenislik + sira + g) & 255, (y * 255 / kYukseklik + g) & 255, ((x + y) / 31 + g) & 255);
    }
  }
  QPainter p(&resim);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    p.setBrush(QColor::fromHsv(int(r.bounded(360)), 160, 200, 180));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(r.bounded(kGenislik), r.bounded(kYukseklik)), 100 + r.bounded(600), 100 + r.bounded(600));
  }
  // Painting has to be over before the image is encoded; left to the destructor, the painter would
  // still be active during the save.
  p.end();
  return resim.save(yol, "JPEG", 90);
}

// One worker: it takes photos from the shared counter until none are left. The counters are plain
// ints without a lock, so the workers must run on one thread, taking turns at `co_await`. `onek`
// comes by value so that the coroutine's frame owns its copy.
QCoro::Task<void> isci(KucukResimServisi *servis, const std::vector<QString> *yollar, int *sonraki, QString onek,
                       int *basarili) {
  while (*sonraki < int(yollar->size())) {
    // The index is claimed before the coroutine can suspend, so no two workers get the same photo.
    const int i = (*sonraki)++;
    const QString uuid = onek + QString::number(i);
    auto is = servis->uret((*yollar)[std::size_t(i)], QStringLiteral("resim"), uuid);
    const QString sonuc = co_await is;
    // An empty result is a failed thumbnail; the worker goes on with the next photo and the caller
    // sees the lower count.
    if (!sonuc.isEmpty())
      ++*basarili;
  }
}

QCoro::Task<int> hepsiniUret(KucukResimServisi *servis, const std::vector<QString> *yollar, int isciSayisi,
                             QString onek) {
  // The workers hold pointers to these two locals, so this frame must outlive them: each task is
  // awaited before the count is returned.
  int sonraki = 0, basarili = 0;
  std::vector<QCoro::Task<void>> isciler;
  for (int i = 0; i < isciSayisi; ++i)
    isciler.push_back(isci(servis, yollar, &sonraki, onek, &basarili));
  // A QCoro task starts when it is called, so the workers are already under way here and awaiting
  // them in order does not serialise them.
  for (auto &is : isciler)
    co_await std::move(is);
  co_return basarili;
}

// Milliseconds for `surec` vipsthumbnail processes over the files, or -1.
double vipsSuresi(const std::vector<QString> &yollar, int surec, const QString &cikti) {
  // Made before the timer starts, so only the processes are measured.
  QDir().mkpath(cikti);
  std::vector<std::unique_ptr<QProcess>> surecler;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
  QElapsedTimer t;
  t.start();
  for (int s = 0; s < surec; ++s) {
    // vipsthumbnail puts the input's base name in place of `%s`, so foto_007.jpg keeps its name in
    // the output folder.
    QStringList argumanlar{QStringLiteral("-s"), QStringLiteral("480"), QStringLiteral("-o"),
                           cikti + QStringLiteral("/%s.jpg[Q=80]")};
    // Process s takes every surec-th file from s on. With 6 processes, the first two get 34 of the
    // 200 files and the others 33.
    for (std::size_t i = std::size_t(s); i < yollar.size(); i += std::size_t(surec))
      argumanlar << yollar[i];
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(ortam);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->start(QStringLiteral("vipsthumbnail"), argumanlar);
    surecler.push_back(std::move(p));
  }
  for (auto &p : surecler) {
    // The processes run side by side, so waiting in order ends with the slowest. A timeout, a
    // crash or a non-zero exit code voids the measurement.
    if (!p->waitForFinished(bench::kSureSiniriMs) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) {
      std::fprintf(stderr, "vipsthumbnail çalışmadı: %s\n", p->readAllStandardError().constData());
      return -1;
    }
  }
  return t.nsecsElapsed() / 1e6;
}

// Reads each file to its end in 1 MiB pieces and drops the data; the reading itself brings the
// files into the system's cache.
void onbellegeAl(const std::vector<QString> &yollar) {
  for (const QString &y : yollar) {
    QFile f(y);
    if (f.open(QIODevice::ReadOnly))
      while (!f.read(1 << 20).isEmpty()) {
      }
  }
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QCoreApplication app(argc, argv);

  if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
    std::fprintf(stderr, "kucuk_resim: vipsthumbnail yok (libvips-tools)\n");
    return 1;
  }

  QTemporaryDir fotolar;
  std::vector<QString> yollar;
  for (int i = 0; i < kFoto; ++i)
    yollar.push_back(fotolar.filePath(QStringLiteral("foto_%1.jpg").arg(i, 3, 10, QLatin1Char('0'))));
  QElapsedTimer t;
  t.start();
  std::vector<int> siralar(kFoto);
  for (int i = 0; i < kFoto; ++i)
    siralar[std::size_t(i)] = i;
  // The photos are written in parallel. The call blocks, so capturing by reference is sound, and
  // the reducer runs on one thread at a time, so the sum needs no lock.
  const auto yazilan = QtConcurrent::blockingMappedReduced<int>(
      siralar, [&](int i) { return fotoYaz(yollar[std::size_t(i)], i) ? 1 : 0; },
      [](int &toplam, int bir) { toplam += bir; });
  if (yazilan != kFoto) {
    std::fprintf(stderr, "kucuk_resim: fotoğraflar yazılamadı\n");
    return 1;
  }
  qint64 toplamBayt = 0;
  for (const QString &y : yollar)
    toplamBayt += QFileInfo(y).size();
  std::printf("kucuk_resim: %d fotoğraf %d×%d, %.0f MiB, %.0f ms içinde yazıldı\n", kFoto, kGenislik, kYukseklik,
              double(toplamBayt) / (1 << 20), t.nsecsElapsed() / 1e6);
  onbellegeAl(yollar);

  const int isciSayisi = IndeksleyiciServisi::thumbIsciSayisi(QThread::idealThreadCount());
  KucukResimServisi servis;
  // Larger than any real time, so the first round replaces both.
  double biz = 1e18, vips = 1e18;
  for (int tur = 0; tur < kTur; ++tur) {
    t.restart();
    // The round's prefix keeps the names apart: photo 7 of round 1 is t1_7.
    const int basarili =
        bench::tamamla(hepsiniUret(&servis, &yollar, isciSayisi, QStringLiteral("t%1_").arg(tur)), "kucuk_resim");
    const double ms = t.nsecsElapsed() / 1e6;
    // A round with missing thumbnails did less work and would look faster, so it ends the run
    // instead of counting.
    if (basarili != kFoto) {
      std::fprintf(stderr, "kucuk_resim: %d/%d küçük resim yapıldı\n", basarili, kFoto);
      return 1;
    }
    biz = std::min(biz, ms);
    const double v = vipsSuresi(yollar, isciSayisi, ev.filePath(QStringLiteral("vips%1").arg(tur)));
    if (v < 0)
      return 1;
    vips = std::min(vips, v);
  }

  // A look at one result: the longer side must be the service's.
  const QSize boyut = QImageReader(KucukResimServisi::thumbKlasoru() + u'/' +
                                   KucukResimServisi::dosyaAdiAnahtari(QStringLiteral("t0_0")) + QStringLiteral(".jpg"))
                          .size();
  std::printf("kucuk_resim: %d işçi/süreç; servis %.0f ms (%.1f/s, %d×%d), vipsthumbnail %.0f ms (%.1f/s)\n",
              isciSayisi, biz, kFoto * 1000.0 / biz, boyut.width(), boyut.height(), vips, kFoto * 1000.0 / vips);
  // Times are divided the other way round to give a speed ratio: 3000 ms for vipsthumbnail against
  // 2000 ms for the service prints 1.50.
  std::printf("kucuk_resim: hız oranı servis/vipsthumbnail %.2f (hedef ≥ 1)\n", vips / biz);
  return 0;
}
