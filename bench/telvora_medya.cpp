// The media proxy's local-file paths, each beside a reference run in the same program:
// the keyframe scans of a 512 MiB transport stream (hot cache) against `cat` reading it
// (aim ≤ 2×), and the same file whole from `/file/` against nginx serving its folder
// (one worker, the proxy's one thread), both read by curl (aim ≥ 0.8×), with the longest
// stall of the proxy's event loop during its transfers; and the alternate-audio join of a
// 60 MiB video half and its audio half (on the UI thread: its time is the stall) against
// `ffmpeg -c copy` joining the same two files (aim ≤ 0.5×). Best of three, taken in turns.

#include "olay_dongusu.h"

#include "core/http_media_proxy.h"
#include "utils/ts_keyframe_scanner.h"
#include "utils/ts_remuxer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kHedefBoyut = 512LL * 1024 * 1024;

// Seconds the program took while this event loop kept turning, or -1 when it failed; the
// loop's longest gap between two 1 ms ticks goes to `enUzunDurma`.
double surecSuresi(const QString &program, const QStringList &args, double *enUzunDurma = nullptr) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  QElapsedTimer aralik;
  double enUzun = 0;
  QTimer tik;
  tik.setInterval(1);
  QObject::connect(&tik, &QTimer::timeout, [&] {
    enUzun = std::max(enUzun, aralik.nsecsElapsed() / 1e6);
    aralik.restart();
  });
  QElapsedTimer t;
  t.start();
  aralik.start();
  tik.start();
  p.start(program, args);
  dongu.exec();
  if (enUzunDurma)
    *enUzunDurma = std::max(*enUzunDurma, enUzun);
  const bool iyi = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  return iyi ? t.nsecsElapsed() / 1e9 : -1;
}

bool tsYap(const QString &kucuk, const QString &buyuk) {
  QProcess f;
  f.start(QStringLiteral("ffmpeg"),
          {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=25:duration=20", "-f", "lavfi", "-i",
           "sine=frequency=440:duration=20", "-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "4M",
           "-c:a", "aac", "-f", "mpegts", kucuk});
  if (!f.waitForFinished(300000) || f.exitCode() != 0)
    return false;
  QFile k(kucuk);
  QFile b(buyuk);
  if (!k.open(QIODevice::ReadOnly) || !b.open(QIODevice::WriteOnly))
    return false;
  const QByteArray parca = k.readAll();
  if (parca.isEmpty())
    return false;
  for (qint64 n = 0; n < kHedefBoyut; n += parca.size())
    if (b.write(parca) != parca.size())
      return false;
  return true;
}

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
  if (!tsYap(ev.filePath(QStringLiteral("kucuk.ts")), buyuk)) {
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
  QTcpServer bos;
  bos.listen(QHostAddress::LocalHost, 0);
  const quint16 nginxPort = bos.serverPort();
  bos.close();
  const QString conf = ev.filePath(QStringLiteral("nginx.conf"));
  {
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    f.write(QStringLiteral("%1worker_processes 1; pid %2/n.pid; error_log %2/n.log;\n"
                           "events {}\n"
                           "http { access_log off; sendfile on; client_body_temp_path %2/t1; proxy_temp_path %2/t2;\n"
                           "  fastcgi_temp_path %2/t3; uwsgi_temp_path %2/t4; scgi_temp_path %2/t5;\n"
                           "  server { listen 127.0.0.1:%3; root %4; } }\n")
                .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), ev.path())
                .arg(nginxPort)
                .arg(kok)
                .toUtf8());
  }
  QProcess nginx;
  nginx.start(QStringLiteral("nginx"),
              {QStringLiteral("-p"), ev.path(), QStringLiteral("-c"), conf, QStringLiteral("-g"), "daemon off;"});
  if (!nginx.waitForStarted(5000))
    return 1;
  kavilo::bench::bekleKadar(
      [&] {
        QTcpServer dene;
        return !dene.listen(QHostAddress::LocalHost, nginxPort);
      },
      "nginx");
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
    const double f = surecSuresi(QStringLiteral("ffmpeg"),
                                 {"-v", "error", "-y", "-i", ev.filePath(QStringLiteral("v.ts")), "-i",
                                  ev.filePath(QStringLiteral("a.ts")), "-map", "0:v", "-map", "1:a", "-c", "copy",
                                  "-f", "mpegts", "/dev/null"});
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
              double(video.size()) / 1048576.0, double(ses.size()) / 1048576.0, double(cikan) / 1048576.0,
              birlestirme, ffmpegSn, birlestirme / ffmpegSn);
  return 0;
}
