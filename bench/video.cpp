// The video engine on a local 1080p H.264 file (made with ffmpeg, hwdec=no on both
// sides), against Debian's mpv on the same file in the same run:
// - open to the first shown frame (our engine, software road, 1920×1080 rgb0) against
//   `mpv --no-config --vo=null --ao=null --frames=1` (aim ≤ 1.5×);
// - CPU time per second of playback against `mpv --vo=null` for the same seconds
//   (aim ≤ 1.3×; ours also draws every frame into rgb0, mpv's null output draws none);
// - release time per engine (its place in the chain included).
// The GL road's first page is printed apart when this run has GL.

#include "cekirdek/gorev.h"
#include "platform/mpv_cizici.h"
#include "servisler/medya/video_motoru.h"
#include "widgets/video/video_gorunumu.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

double cpuSn(int kim) {
  rusage r{};
  getrusage(kim, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool bekle(const std::function<bool()> &kosul, int ms) {
  QElapsedTimer t;
  t.start();
  while (!kosul()) {
    if (t.elapsed() > ms)
      return false;
    QEventLoop d;
    QTimer::singleShot(1, &d, &QEventLoop::quit);
    d.exec();
  }
  return true;
}

template <typename T>
T tamamla(QCoro::Task<T> g) {
  QEventLoop d;
  std::optional<T> sonuc;
  auto s = [&]() -> QCoro::Task<void> {
    sonuc = co_await std::move(g);
    d.quit();
  }();
  if (!sonuc)
    d.exec();
  return *sonuc;
}

void tamamlaVoid(QCoro::Task<void> g) {
  QEventLoop d;
  bool bitti = false;
  auto s = [&]() -> QCoro::Task<void> {
    co_await std::move(g);
    bitti = true;
    d.quit();
  }();
  if (!bitti)
    d.exec();
}

double mpvCalistir(const QStringList &a, double *cpu) {
  const double once = cpuSn(RUSAGE_CHILDREN);
  QElapsedTimer t;
  t.start();
  QProcess p;
  p.start(u"mpv"_s, a);
  p.waitForFinished(120000);
  const double sure = t.nsecsElapsed() / 1e6;
  if (cpu)
    *cpu = cpuSn(RUSAGE_CHILDREN) - once;
  return p.exitCode() == 0 ? sure : -1;
}

} // namespace

// The GL road's first page: a window with the view, open to the first painted frame.
int glIlkSayfa(const QString &dosya) {
  if (videoCizimYolu() != VideoCizimYolu::gl) {
    std::printf("ilk kare (GL): bu koşuda GL yok\n");
    return 0;
  }
  std::vector<double> sureler;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    QWidget pencere;
    pencere.resize(1280, 720);
    auto *m = new MpvMotor;
    QWidget *g = videoGorunumuYap(*m, &pencere);
    g->setGeometry(pencere.rect());
    pencere.show();
    tamamla(m->ac(dosya));
    bekle([&] { return m->genislik.deger().has_value(); }, 20000);
    QEventLoop d;
    QTimer::singleShot(0, &d, &QEventLoop::quit);
    d.exec();
    pencere.repaint();
    sureler.push_back(t.nsecsElapsed() / 1e6);
    delete g; // frees its render context first
    tamamlaVoid(m->dispose());
    delete m;
  }
  std::printf("ilk kare (GL): pencerenin ilk sayfası ortanca %.1f ms (aç + ilk çizim, 1280x720)\n", ortanca(sureler));
  return 0;
}

int main(int argc, char **argv) {
  qputenv("KAVILO_MPV_AO", "null");
  const bool glModu = argc > 2 && qstrcmp(argv[1], "--gl") == 0;
  if (!glModu && qEnvironmentVariableIsEmpty("KAVILO_VIDEO_CIZIM"))
    qputenv("KAVILO_VIDEO_CIZIM", "yazilim");
  // Without a display (make bench on a server) the software road runs offscreen and the
  // window's GL page is left out.
  const bool ekranVar = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!ekranVar && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (glModu)
    return glIlkSayfa(QString::fromLocal8Bit(argv[2]));
  if (QStandardPaths::findExecutable(u"mpv"_s).isEmpty()) {
    std::printf("bench_video: mpv yok (scripts/bagimliliklari_kur.sh kurar)\n");
    return 1;
  }
  QTemporaryDir d;
  const QString dosya = d.filePath(u"1080p.mp4"_s);
  const int saniye = 6;
  QProcess ff;
  ff.start(u"ffmpeg"_s, {u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                         u"testsrc2=size=1920x1080:rate=30:duration=%1"_s.arg(saniye), u"-c:v"_s, u"libx264"_s,
                         u"-preset"_s, u"veryfast"_s, u"-pix_fmt"_s, u"yuv420p"_s, dosya});
  if (!ff.waitForFinished(300000) || ff.exitCode() != 0) {
    std::printf("bench_video: ffmpeg 1080p dosyayı yapamadı\n");
    return 1;
  }
  const bool gl = videoCizimYolu() == VideoCizimYolu::gl;
  std::printf("bench_video: 1920x1080 H.264 %d s, hwdec=no, çıkış: %s\n", saniye,
              gl ? "GL (pencere)" : "yazılım çizici (rgb0, 1920x1080)");

  // 1. Open to the first shown frame.
  const int tur = 5;
  std::vector<double> biz, mpv, mpvBetiksiz, birakma;
  for (int i = 0; i < tur; ++i) {
    QElapsedTimer t;
    t.start();
    auto *m = new MpvMotor;
    if (m->yazilimCizici())
      m->yazilimCizici()->boyutAyarla({1920, 1080});
    const QString hata = tamamla(m->ac(dosya));
    if (!hata.isEmpty()) {
      std::printf("bench_video: açılamadı: %s\n", qPrintable(hata));
      return 1;
    }
    const bool kare = gl ? bekle([&] { return m->genislik.deger().has_value(); }, 20000)
                         : bekle([&] { return m->yazilimCizici()->kareSayisi() > 0; }, 20000);
    biz.push_back(kare ? t.nsecsElapsed() / 1e6 : -1);
    QElapsedTimer b;
    b.start();
    tamamlaVoid(m->dispose());
    birakma.push_back(b.nsecsElapsed() / 1e6);
    delete m;
    mpv.push_back(mpvCalistir({u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--hwdec=no"_s, u"--frames=1"_s,
                               u"--really-quiet"_s, dosya},
                              nullptr));
    // The same without the player's own scripts, which the reference line loads.
    mpvBetiksiz.push_back(
        mpvCalistir({u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--hwdec=no"_s, u"--frames=1"_s,
                     u"--load-scripts=no"_s, u"--ytdl=no"_s, u"--osc=no"_s, u"--load-stats-overlay=no"_s,
                     u"--load-osd-console=no"_s, u"--really-quiet"_s, dosya},
                    nullptr));
  }
  const double a = ortanca(biz), r = ortanca(mpv);
  std::printf("ilk kare: motor %.1f ms, mpv --frames=1 %.1f ms, oran %.2fx (hedef <= 1.5x)\n", a, r, r > 0 ? a / r : 0);
  const double rb = ortanca(mpvBetiksiz);
  std::printf("ilk kare: mpv --frames=1 betiksiz (Lua betikleri, osc, ytdl kapalı) %.1f ms, oran %.2fx\n", rb,
              rb > 0 ? a / rb : 0);
  if (!ekranVar) {
    std::printf("ilk kare (GL): ekran yok, atlandı\n");
  } else {
    // The GL road in a process of its own (the road is chosen once per process).
    QProcess glp;
    glp.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.remove(u"KAVILO_VIDEO_CIZIM"_s);
    glp.setProcessEnvironment(ortam);
    std::fflush(stdout);
    glp.start(QCoreApplication::applicationFilePath(), {u"--gl"_s, dosya});
    glp.waitForFinished(300000);
  }
  std::printf("bırakma: motor başına ortanca %.1f ms (en çok %.1f ms)\n", ortanca(birakma),
              *std::max_element(birakma.begin(), birakma.end()));

  // 2. CPU per second of playback, the same file and seconds.
  const int oynatma = saniye - 1;
  double bizCpu = 0;
  {
    MpvMotor m;
    if (m.yazilimCizici())
      m.yazilimCizici()->boyutAyarla({1920, 1080});
    tamamla(m.ac(dosya));
    bekle([&] { return m.genislik.deger().has_value(); }, 20000);
    const double once = cpuSn(RUSAGE_SELF);
    m.oynat();
    bekle([&] { return m.konumUs.deger() >= qint64(oynatma) * 1'000'000 || m.bitti.deger(); }, 60000);
    bizCpu = cpuSn(RUSAGE_SELF) - once;
    tamamlaVoid(m.dispose());
  }
  double mpvCpu = 0;
  mpvCalistir({u"--no-config"_s, u"--vo=null"_s, u"--ao=null"_s, u"--hwdec=no"_s, u"--length=%1"_s.arg(oynatma),
               u"--really-quiet"_s, dosya},
              &mpvCpu);
  std::printf("oynatma CPU: motor %.3f CPU-sn/sn, mpv --vo=null %.3f CPU-sn/sn, oran %.2fx (hedef <= 1.3x)\n",
              bizCpu / oynatma, mpvCpu / oynatma, mpvCpu > 0 ? bizCpu / mpvCpu : 0);
  return 0;
}
