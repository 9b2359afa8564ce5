// The media proxy's local-file paths, each beside a reference run in the same program:
// the keyframe scans of a 2 GiB transport stream (hot cache) against `cat` reading it
// (aim ≤ 2×), and the same file whole from `/file/` against nginx serving its folder
// (one worker, the proxy's one thread), both read by curl (aim ≥ 0.8×), with the longest
// stall of the proxy's event loop during its transfers; and the alternate-audio join of a
// 60 MiB video half and its audio half (on the UI thread: its time is the stall) against
// `ffmpeg -c copy` joining the same two files (aim ≤ 0.5×). Best of three, taken in turns.

#include "telvora_ortak.h"

#include "core/http_media_proxy.h"
#include "utils/ts_keyframe_scanner.h"
#include "utils/ts_remuxer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using kavilo::bench::surecSuresi;
using kavilo::bench::tsYap;

// The scan and /file/ read this much; the fixture is written once per run.
constexpr qint64 kHedefBoyut = 2048LL * 1024 * 1024;

// One stream of the small file (`-map 0:v` or `0:a`) repeated to about `boyut` bytes.
QByteArray yari(const QString &kucuk, const QString &harita, const QString &yol, qint64 tekrar) {
  QProcess f;
  f.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", kucuk, "-map", harita, "-c", "copy", "-f", "mpegts",
                                     yol + QStringLiteral(".tek")});
  if (!f.waitForFinished(120000) || f.exitCode() != 0)
    return {};
  QFile k(yol + QStringLiteral(".tek"));
  if (!k.open(QIODevice::ReadOnly))
    return {};
  const QByteArray bir = k.readAll();
  QByteArray hepsi;
  for (qint64 i = 0; i < tekrar; ++i)
    hepsi += bir;
  QFile b(yol);
  if (!b.open(QIODevice::WriteOnly) || b.write(hepsi) != hepsi.size())
    return {};
  return hepsi;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  kavilo::bench::evKur(ev);
  const QString kok = ev.filePath(QStringLiteral("kok"));
  QDir().mkpath(kok);
  const QString buyuk = kok + QStringLiteral("/buyuk.ts");
  if (!tsYap(ev.filePath(QStringLiteral("kucuk.ts")), buyuk, kHedefBoyut)) {
    std::fprintf(stderr, "ffmpeg could not make the stream\n");
    return 1;
  }
  const double mib = double(QFile(buyuk).size()) / (1024.0 * 1024.0);

  // Scans as the proxy runs them, against cat; the file is read once first (hot cache).
  surecSuresi(QStringLiteral("cat"), {buyuk});
  double tarama = 1e9, cat = 1e9;
  std::size_t kareler = 0;
  for (int tur = 0; tur < 3; ++tur) {
    QElapsedTimer t;
    t.start();
    const auto zamanli = telvora::TsKeyframeScanner::findKeyframeOffsetsWithPts(buyuk);
    kareler = zamanli ? zamanli->size() : telvora::TsKeyframeScanner::findKeyframeOffsets(buyuk).size();
    tarama = std::min(tarama, t.nsecsElapsed() / 1e9);
    const double c = surecSuresi(QStringLiteral("cat"), {buyuk});
    if (c < 0)
      return 1;
    cat = std::min(cat, c);
  }

  // The whole file from /file/ against nginx.
  telvora::detail::HttpMediaProxy proxy;
  kavilo::bench::tamamla(proxy.start(QStringLiteral("127.0.0.1")));
  const QString bizim = proxy.registerFile(buyuk);
  const quint16 nginxPort = kavilo::bench::bosPort();
  QProcess nginx;
  if (!kavilo::bench::nginxBaslat(
          nginx, ev, QStringLiteral("  server { listen 127.0.0.1:%1; root %2; }").arg(nginxPort).arg(kok), {nginxPort}))
    return 1;
  const QString nginxUrl = QStringLiteral("http://127.0.0.1:%1/buyuk.ts").arg(nginxPort);
  double bizimSn = 1e9, nginxSn = 1e9, durma = 0;
  for (int tur = 0; tur < 3; ++tur) {
    const double b = surecSuresi(QStringLiteral("curl"), {"-sf", "-o", "/dev/null", bizim}, &durma);
    const double n = surecSuresi(QStringLiteral("curl"), {"-sf", "-o", "/dev/null", nginxUrl});
    if (b < 0 || n < 0)
      return 1;
    bizimSn = std::min(bizimSn, b);
    nginxSn = std::min(nginxSn, n);
  }
  nginx.terminate();
  nginx.waitForFinished(5000);
  kavilo::bench::tamamla(proxy.stop());

  // The alternate-audio join against ffmpeg's.
  const QString kucuk = ev.filePath(QStringLiteral("kucuk.ts"));
  const qint64 tekrar = std::max<qint64>(1, (60LL * 1024 * 1024) / std::max<qint64>(1, QFile(kucuk).size()));
  const QByteArray video = yari(kucuk, QStringLiteral("0:v"), ev.filePath(QStringLiteral("v.ts")), tekrar);
  const QByteArray ses = yari(kucuk, QStringLiteral("0:a"), ev.filePath(QStringLiteral("a.ts")), tekrar);
  if (video.isEmpty() || ses.isEmpty())
    return 1;
  double birlestirme = 1e9, ffmpegSn = 1e9;
  qsizetype cikan = 0;
  for (int tur = 0; tur < 3; ++tur) {
    telvora::ContinuityCounters sayaclar;
    QElapsedTimer t;
    t.start();
    cikan = telvora::TsAltAudioRemuxer::mux(video, ses, sayaclar).bytes.size();
    birlestirme = std::min(birlestirme, t.nsecsElapsed() / 1e9);
    const double f =
        surecSuresi(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", ev.filePath(QStringLiteral("v.ts")), "-i",
                                               ev.filePath(QStringLiteral("a.ts")), "-map", "0:v", "-map", "1:a", "-c",
                                               "copy", "-f", "mpegts", "/dev/null"});
    if (f < 0)
      return 1;
    ffmpegSn = std::min(ffmpegSn, f);
  }

  std::printf("anahtar kare taraması %.0f MiB (%zu kare): %.3f s, cat %.3f s, oran %.2f (hedef <= 2)\n", mib, kareler,
              tarama, cat, tarama / cat);
  std::printf("/file/ %.0f MiB: bizim %.0f MiB/s, nginx %.0f MiB/s, oran %.2f (hedef >= 0.8), en uzun durma %.1f ms\n",
              mib, mib / bizimSn, mib / nginxSn, nginxSn / bizimSn, durma);
  std::printf("ses birleştirme %.0f + %.0f MiB → %.0f MiB: %.3f s (arayüz durması), ffmpeg %.3f s, oran %.2f "
              "(hedef <= 0.5)\n",
              double(video.size()) / 1048576.0, double(ses.size()) / 1048576.0, double(cikan) / 1048576.0, birlestirme,
              ffmpegSn, birlestirme / ffmpegSn);
  return 0;
}
