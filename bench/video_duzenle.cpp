// The video edit job (SD, greyed, one line and an emoji over the picture, trimmed) on a
// 20 s 720p H.264 clip with sound, against plain `ffmpeg` run with the very arguments the
// job builds (the same layer PNG, the same filters and encoder) in the same run; the
// median of three of each. The job adds reading the source's and the output's movie
// headers, drawing the layer and placing the file. Aim ≤ 1.05×.

#include "turev/duzenleme/video_duzenle_isi.h"
#include "turev/ffmpeg_yoneticisi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace kavilo;

namespace {

template <typename T>
T vdbTamamla(QCoro::Task<T> g) {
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

double vdbOrtanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTemporaryDir d;
  const QString klip = d.filePath("klip.mp4");
  QProcess ff;
  ff.start("ffmpeg", {"-v",        "error",
                      "-f",        "lavfi",
                      "-i",        "testsrc=duration=20:size=1280x720:rate=30",
                      "-f",        "lavfi",
                      "-i",        "sine=frequency=440:duration=20",
                      "-c:v",      "libx264",
                      "-preset",   "veryfast",
                      "-pix_fmt",  "yuv420p",
                      "-c:a",      "aac",
                      "-shortest", klip});
  if (!ff.waitForFinished(300000) || ff.exitCode() != 0) {
    std::fprintf(stderr, "the clip could not be made\n");
    return 1;
  }
  MedyaDuzenleGirdisi g;
  g.renk = MedyaRenkModu::siyahbeyaz;
  g.onizlemeBoyutu = QSizeF(320, 180);
  NotCizimStroke cizgi;
  cizgi.arac = NotCizimArac::duzCizgi;
  cizgi.baslangic = QPointF(40, 90);
  cizgi.bitis = QPointF(280, 90);
  g.strokes = {cizgi};
  g.stickers = {MedyaStickerOverlay::emoji(QString::fromUtf8("😀"), 0)};
  VideoDuzenleIstegi istek;
  istek.kaynak = klip;
  istek.tarif = MedyaDuzenleMetadata::olustur(g, true);
  istek.baslangicMs = 2500;
  istek.bitisMs = 17500;
  istek.bicim = VideoBicim::sd;

  // the reference's arguments: the job's own, with its layer
  const QString katman = d.filePath("katman.png");
  VideoDuzenleIsi::katmanCiz(istek.tarif, QSize(1280, 720)).save(katman);
  const QStringList argumanlar =
      VideoDuzenleIsi::argumanlar(istek, {QSize(1280, 720), 20'000, true}, katman, d.filePath("referans.mp4"));

  std::vector<double> bizim, referans;
  for (int tur = 0; tur < 3; ++tur) {
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start("ffmpeg", argumanlar);
    p.waitForFinished(600000);
    referans.push_back(t.elapsed());
    QFile::remove(d.filePath("referans.mp4"));

    t.restart();
    VideoDuzenleIsi is(istek);
    const VideoDuzenleSonucu s = vdbTamamla(is.calistir());
    bizim.push_back(t.elapsed());
    if (!s.yol) {
      std::fprintf(stderr, "the job failed: %s\n", qPrintable(s.hata));
      return 1;
    }
    QFile::remove(*s.yol);
  }
  const double b = vdbOrtanca(bizim), r = vdbOrtanca(referans);
  std::printf("video edit job, 15 s of 720p to SD: ours %.0f ms, plain ffmpeg %.0f ms, %.3f× (aim ≤ 1.05×)\n", b, r,
              r > 0 ? b / r : 0.0);
  return 0;
}
