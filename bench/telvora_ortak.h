#pragma once

// What the media proxy's benches share: timing a reference program while this thread's
// event loop (the proxy's) keeps turning, a transport stream made by ffmpeg and repeated to
// a size, and nginx started on loopback ports of its own inside the bench's folder.

#include "olay_dongusu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace kavilo::bench {

// Seconds the program took while this event loop kept turning, or -1 when it failed; the
// loop's longest gap between two 1 ms ticks goes to `enUzunDurma`.
inline double surecSuresi(const QString &program, const QStringList &args, double *enUzunDurma = nullptr) {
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

// A 20 s 640×360 H.264/AAC stream (GOP 2 s) at `kucuk`, repeated into `buyuk` up to `boyut`.
inline bool tsYap(const QString &kucuk, const QString &buyuk, qint64 boyut) {
  QProcess f;
  f.start(QStringLiteral("ffmpeg"), {"-v",
                                     "error",
                                     "-y",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc=size=640x360:rate=25:duration=20",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=frequency=440:duration=20",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-g",
                                     "50",
                                     "-b:v",
                                     "4M",
                                     "-c:a",
                                     "aac",
                                     "-f",
                                     "mpegts",
                                     kucuk});
  if (!f.waitForFinished(300000) || f.exitCode() != 0)
    return false;
  QFile k(kucuk);
  QFile b(buyuk);
  if (!k.open(QIODevice::ReadOnly) || !b.open(QIODevice::WriteOnly))
    return false;
  const QByteArray parca = k.readAll();
  if (parca.isEmpty())
    return false;
  for (qint64 n = 0; n < boyut; n += parca.size())
    if (b.write(parca) != parca.size())
      return false;
  return true;
}

// A loopback port free a moment ago.
inline quint16 bosPort() {
  QTcpServer bos;
  bos.listen(QHostAddress::LocalHost, 0);
  return bos.serverPort();
}

// nginx with one worker and `sunucular` (its server blocks) in `ev`, waited for until
// each of `portlar` is taken; false when it could not start.
inline bool nginxBaslat(QProcess &nginx, const QTemporaryDir &ev, const QString &sunucular,
                        const QList<quint16> &portlar) {
  const QString conf = ev.filePath(QStringLiteral("nginx.conf"));
  QFile f(conf);
  if (!f.open(QIODevice::WriteOnly))
    return false;
  f.write(QStringLiteral("%1worker_processes 1; pid %2/n.pid; error_log %2/n.log;\n"
                         "events {}\n"
                         "http { access_log off; sendfile on; client_body_temp_path %2/t1; proxy_temp_path %2/t2;\n"
                         "  fastcgi_temp_path %2/t3; uwsgi_temp_path %2/t4; scgi_temp_path %2/t5;\n%3 }\n")
              .arg(::geteuid() == 0 ? QStringLiteral("user root;\n") : QString(), ev.path(), sunucular)
              .toUtf8());
  f.close();
  nginx.start(QStringLiteral("nginx"),
              {QStringLiteral("-p"), ev.path(), QStringLiteral("-c"), conf, QStringLiteral("-g"), "daemon off;"});
  if (!nginx.waitForStarted(5000))
    return false;
  for (const quint16 port : portlar)
    bekleKadar(
        [&] {
          QTcpServer dene;
          return !dene.listen(QHostAddress::LocalHost, port);
        },
        "nginx");
  return true;
}

} // namespace kavilo::bench
