// The controller's `videoGoster` of a local MP4 on gmediarender ("Test TV" in the casting
// tests' network; run under tests/destek/yayin_ad_alanlari.sh) until the TV reports
// PLAYING, against the same run's reference: curl posting Stop, SetAVTransportURI and
// Play for the same file served by nginx in A, polled the same way (GetTransportInfo
// every 20 ms). Rounds alternate, 10 of each, the TV stopped between them. Aim: ≤ 1.3×.

#include "servisler/medya/yayin_servisi.h"

#include "telvora/cast_device.h"
#include "telvora/cast_logger.h"
#include "telvora/dlna_discovery.h"
#include "telvora/dlna_session.h"
#include "telvora/dlna_soap.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kTur = 10;

// Runs a coroutine to its end from plain synchronous code by spinning a nested event loop. The
// result is empty if the task threw or if `sureMs` ran out first, and callers cannot tell the two
// apart.
template <typename T>
std::optional<T> calistir(QCoro::Task<T> t, int sureMs = 30000) {
  auto s = std::make_shared<std::optional<T>>();
  QEventLoop d;
  // The lambda captures nothing on purpose: parameters are moved into the coroutine frame, while
  // captures would die with the temporary closure at the end of this statement, before a suspended
  // task resumes.
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s, QEventLoop *d) -> QCoro::Task<void> {
    try {
      *s = co_await std::move(t);
    } catch (...) {
    }
    d->quit();
  }(std::move(t), s, &d);
  // A task that never suspended has already stored its value and called quit() on a loop that was
  // not running. That quit is not remembered, so entering exec() here would sit out the whole
  // timeout.
  if (!s->has_value()) {
    QTimer::singleShot(sureMs, &d, &QEventLoop::quit);
    d.exec();
  }
  return *s;
}

// Gives a void task a value to return, since `calistir` keeps its result in a std::optional, which
// cannot hold void.
QCoro::Task<bool> bitti(QCoro::Task<void> t) {
  co_await std::move(t);
  co_return true;
}

// An empty string stands for a request that failed or timed out. It differs from every named
// state, so `bekle` takes it as "not PLAYING" when called with `degil`.
QString durum(telvora::DlnaHttpClient &c, const QString &avt) {
  const auto y = calistir(c.sendAction(avt, telvora::dlna::avTransportService, QStringLiteral("GetTransportInfo"),
                                       telvora::DlnaSoapBuilder::buildGetTransportInfo()));
  return y ? telvora::DlnaSoapParser::parseTransportInfo(*y) : QString();
}

// Polls until the TV reports `hedef` (or not `hedef` when `degil`); false after 20 s.
bool bekle(telvora::DlnaHttpClient &c, const QString &avt, const QString &hedef, bool degil = false) {
  QElapsedTimer t;
  t.start();
  // The limit is tested only between polls, so a slow request can carry the wait past it.
  while (t.elapsed() < 20000) {
    // The != works as an exclusive or: with `degil` set and `hedef` PLAYING, a STOPPED reply gives
    // false != true and ends the wait, while PLAYING gives true != true and polls on.
    if ((durum(c, avt) == hedef) != degil)
      return true;
    // A 20 ms pause that keeps this process's events running, which a blocking sleep would not.
    QEventLoop d;
    QTimer::singleShot(20, &d, &QEventLoop::quit);
    d.exec();
  }
  return false;
}

// With -f curl exits non-zero on an HTTP error status, so an action the TV refuses that way comes
// back as false; -m caps the transfer at 10 s.
bool curlEylem(const QString &avt, const QString &eylem, const QString &govde) {
  QProcess p;
  p.start(QStringLiteral("curl"),
          {"-sf", "-o", "/dev/null", "-m", "10", "-H", "Content-Type: text/xml; charset=\"utf-8\"", "-H",
           "SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#" + eylem + "\"", "--data-binary", govde, avt});
  QEventLoop d;
  QObject::connect(&p, &QProcess::finished, &d, &QEventLoop::quit);
  if (p.state() != QProcess::NotRunning)
    d.exec();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

double ortalama(const std::vector<double> &v) {
  double t = 0;
  for (double x : v)
    t += x;
  return v.empty() ? -1 : t / double(v.size());
}

} // namespace

int main(int argc, char **argv) {
  // Must precede the QGuiApplication constructor, which picks the platform plugin; a value set by
  // the caller wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication uygulama(argc, argv);
  if (!qEnvironmentVariableIsSet("KAVILO_YAYIN_ALANI")) {
    std::printf("TV'de video: yayın ad alanlarının dışında, ölçülmedi (tests/destek/yayin_ad_alanlari.sh)\n");
    return 0;
  }
  QTemporaryDir k;
  const QString video = k.filePath("d/v.mp4");
  QDir().mkpath(k.filePath("d"));
  QDir().mkpath(k.filePath("g"));
  // QTemporaryDir makes its directory for the owner alone. An nginx started as root serves from a
  // worker under an unprivileged account, which needs to pass through both directories and read
  // the video.
  QFile::setPermissions(k.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther);
  QFile::setPermissions(k.filePath("d"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
  QProcess ff;
  // faststart puts the MP4 index ahead of the media data, so a player can begin before it has
  // fetched the whole file.
  ff.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=6", "-f",
                      "lavfi", "-i", "sine=duration=6", "-c:v", "libx264", "-preset", "ultrafast", "-profile:v",
                      "baseline", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart", video});
  if (!ff.waitForFinished(60000) || ff.exitCode() != 0) {
    std::printf("TV'de video: ffmpeg yok ya da olmadı\n");
    return 1;
  }
  QFile::setPermissions(video, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  quint16 port = 0;
  {
    // Port 0 lets the system pick a free port. The scope closes this socket before nginx starts,
    // since nginx could not bind the port while it was still listening.
    QTcpServer s;
    s.listen(QHostAddress(QStringLiteral("10.77.2.1")), 0);
    port = s.serverPort();
  }
  QFile ayar(k.filePath("nginx.conf"));
  ayar.open(QIODevice::WriteOnly);
  // "daemon off" keeps nginx as the direct child, so the terminate() at the end reaches it. The
  // pid, log and temp paths all lie in the temporary directory.
  ayar.write(QStringLiteral("daemon off; worker_processes 1; pid %1/nginx.pid; error_log %1/hata.log warn;\n"
                            "events { worker_connections 64; }\nhttp { access_log off; types { video/mp4 mp4; }\n"
                            "client_body_temp_path %1/g/a; proxy_temp_path %1/g/b; fastcgi_temp_path %1/g/c;\n"
                            "uwsgi_temp_path %1/g/d; scgi_temp_path %1/g/e;\n"
                            "server { listen 10.77.2.1:%2; location / { root %1/d; } } }\n")
                 .arg(k.path())
                 .arg(port)
                 .toUtf8());
  ayar.close();
  QProcess nginx;
  nginx.start(QStringLiteral("nginx"), {"-p", k.path(), "-e", k.filePath("hata.log"), "-c", ayar.fileName()});
  if (!nginx.waitForStarted(5000)) {
    std::printf("TV'de video: nginx yok\n");
    return 1;
  }
  telvora::CastLogger::setSink([](const QString &, const QString &) {});

  telvora::DlnaDiscoveryProvider kesif;
  std::optional<telvora::CastDevice> tv;
  {
    auto akis = kesif.startDiscovery(8s);
    QEventLoop d;
    auto abone = akis->listen([&](const telvora::DeviceList &l) {
      // The first device of the first non-empty list is taken and later lists are ignored; the
      // timer below ends the wait if none comes.
      if (!l.isEmpty() && !tv) {
        tv = l.first();
        d.quit();
      }
    });
    QTimer::singleShot(10000, &d, &QEventLoop::quit);
    d.exec();
    kesif.stopDiscovery();
  }
  if (!tv) {
    std::printf("TV'de video: TV bulunamadı\n");
    return 1;
  }
  const QString avt = tv->metadata().value(QStringLiteral("avTransportControlUrl")).value_or(QString());
  kavilo::YayinServisi &y = kavilo::YayinServisi::ornek();
  calistir(bitti(y.sec(*tv)));
  telvora::DlnaHttpClient c;
  const QString url = QStringLiteral("http://10.77.2.1:%1/v.mp4").arg(port);
  // Built once before the rounds, so the reference time does not include making this request body.
  const QString yukleme = telvora::DlnaSoapBuilder::buildSetAVTransportURI(
      url, std::nullopt, telvora::dlna::protocolInfoMp4, QStringLiteral("v.mp4"), QFileInfo(video).size());
  // A round the renderer drops (gmediarender now and then never leaves STOPPED for a
  // file it fetched) is counted and tried again, up to kTur more attempts in all.
  std::vector<double> biz, ref;
  int dusen = 0;
  // With 3 dropped rounds the loop ends after 13 attempts; it gives up after 20 whatever the
  // count.
  for (int deneme = 0; int(biz.size()) < kTur && deneme < 2 * kTur; ++deneme) {
    // Untimed: the clock starts only once the TV is out of PLAYING, otherwise the previous round's
    // state would end the measurement at once.
    curlEylem(avt, "Stop", telvora::DlnaSoapBuilder::buildStop());
    bekle(c, avt, QStringLiteral("PLAYING"), true);
    QElapsedTimer t;
    t.start();
    const auto ok = calistir(y.videoGoster("v.mp4", "0123456789abcdef0123456789abcdef", {.dosya = video}));
    const double b = ok && *ok && bekle(c, avt, QStringLiteral("PLAYING")) ? double(t.nsecsElapsed()) / 1e6 : -1;

    curlEylem(avt, "Stop", telvora::DlnaSoapBuilder::buildStop());
    bekle(c, avt, QStringLiteral("PLAYING"), true);
    t.restart();
    // The reference sequence has its own Stop, so it is timed even though the TV was just stopped.
    // The && chain ends at the first failed action, without waiting for PLAYING.
    const bool r = curlEylem(avt, "Stop", telvora::DlnaSoapBuilder::buildStop()) &&
                   curlEylem(avt, "SetAVTransportURI", yukleme) &&
                   curlEylem(avt, "Play", telvora::DlnaSoapBuilder::buildPlay()) &&
                   bekle(c, avt, QStringLiteral("PLAYING"));
    const double rf = r ? double(t.nsecsElapsed()) / 1e6 : -1;
    if (qEnvironmentVariableIsSet("KAVILO_BENCH_AYRINTI"))
      std::printf("  deneme %d: bizim %.1f ms, referans %.1f ms\n", deneme + 1, b, rf);
    // A failure on either side drops both times, so the two means cover the same rounds.
    if (b < 0 || rf < 0) {
      ++dusen;
      continue;
    }
    biz.push_back(b);
    ref.push_back(rf);
  }
  calistir(bitti(y.durdur()), 60000);
  // SIGTERM lets the nginx master shut its worker down; destroying a QProcess that still runs
  // would kill the master outright.
  nginx.terminate();
  nginx.waitForFinished(5000);
  if (dusen > 0)
    std::printf("TV'de video: %d denemede TV PLAYING'e varmadı (yeniden denendi)\n", dusen);
  // Too few rounds end with a status apart from the 1 used for setup errors; past this point both
  // vectors hold `kTur` values, so neither mean is the -1 of an empty list.
  if (int(biz.size()) < kTur) {
    std::printf("TV'de video: %d turdan yalnız %zu tur tamamlandı, ölçülmedi\n", kTur, biz.size());
    return 77;
  }
  const double bizim = ortalama(biz);
  const double referans = ortalama(ref);
  std::printf("TV'de video (%d tur, ortalama): videoGoster → PLAYING %.1f ms, curl + nginx %.1f ms, oran %.2f× "
              "(hedef ≤ 1.3×)\n",
              kTur, bizim, referans, bizim / referans);
  return 0;
}
