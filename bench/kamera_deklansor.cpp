// From the shutter to a staged capture: the test camera's photo of its newest 1280×720
// frame (JPEG, quality 92, written on a worker) moved into the private staging folder and
// listed under "kamera_bekleyen" (the write reported done), against QImageWriter writing
// that frame as the same JPEG, side by side in the same run; the median of 20 of each.
// Aim ≤ 1.5×.
//
// A staged capture must survive a crash: its content and its name are synced to disk,
// and so is the list, while QImageWriter syncs nothing. So the durable form of the
// reference is printed beside it: QImageWriter into a temporary, the file synced,
// renamed, its folder synced (what one durable JPEG costs at the least; the list's
// atomic write is on top of that on our side).

#include "olay_dongusu.h"

#include "platform/tercih_deposu.h"
#include "platform/test_kamerasi.h"
#include "servisler/kamera_kurtarma.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;
using bench::bekleKadar;
using bench::tamamla;

namespace {

double kdOrtanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir kok;
  qputenv("HOME", kok.path().toUtf8());
  qputenv("XDG_DATA_HOME", kok.filePath(QStringLiteral("veri")).toUtf8());
  qputenv("XDG_CONFIG_HOME", kok.filePath(QStringLiteral("ayar")).toUtf8());
  QGuiApplication app(argc, argv);
  TercihDeposu depo(kok.filePath(QStringLiteral("tercihler.json")));
  KameraKurtarma::depoAyarla(&depo);
  TestKamerasi kamera(QStringLiteral("desen"));
  if (!tamamla(kamera.ac(0))) {
    std::fprintf(stderr, "the test camera did not open: %s\n", qPrintable(kamera.hata()));
    return 1;
  }
  bekleKadar([&] { return kamera.kareSayisi() >= 10; });
  const QString teslim = kok.filePath(QStringLiteral("teslim"));
  QDir().mkpath(teslim);

  const QString kalici = kok.filePath(QStringLiteral("kalici"));
  QDir().mkpath(kalici);
  std::vector<double> bizim, referans, kaliciReferans;
  for (int tur = 0; tur < 20; ++tur) {
    const QImage kare = kamera.sonKare();
    QElapsedTimer t;
    t.start();
    QImageWriter yazici(kok.filePath(QStringLiteral("referans.jpg")), "jpeg");
    yazici.setQuality(92);
    if (!yazici.write(kare)) {
      std::fprintf(stderr, "QImageWriter failed\n");
      return 1;
    }
    referans.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    {
      const QString gecici = kalici + QStringLiteral("/.referans.jpg.gecici");
      QFile dosya(gecici);
      if (!dosya.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "the durable reference could not open its file\n");
        return 1;
      }
      QImageWriter kaliciYazici(&dosya, "jpeg");
      kaliciYazici.setQuality(92);
      const bool yazildi = kaliciYazici.write(kare) && dosya.flush() && ::fsync(dosya.handle()) == 0;
      dosya.close();
      const int klasorFd = ::open(QFile::encodeName(kalici).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool yerinde = yazildi &&
                           ::rename(QFile::encodeName(gecici).constData(),
                                    QFile::encodeName(kalici + QStringLiteral("/referans.jpg")).constData()) == 0 &&
                           klasorFd >= 0 && ::fsync(klasorFd) == 0;
      if (klasorFd >= 0)
        ::close(klasorFd);
      if (!yerinde) {
        std::fprintf(stderr, "the durable reference failed\n");
        return 1;
      }
    }
    kaliciReferans.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    const std::optional<QString> foto = tamamla(kamera.fotografCek(teslim));
    const std::optional<QString> sahnelenen =
        foto ? tamamla(KameraKurtarma::sahnele(*foto, QStringLiteral("resim"))) : std::nullopt;
    bizim.push_back(t.nsecsElapsed() / 1e6);
    if (!sahnelenen) {
      std::fprintf(stderr, "the photo was not staged: %s\n", qPrintable(kamera.hata()));
      return 1;
    }
    QFile::remove(*sahnelenen);
  }
  kamera.birak();
  const double b = kdOrtanca(bizim), r = kdOrtanca(referans), k = kdOrtanca(kaliciReferans);
  std::printf("shutter to staged JPEG, 1280×720: ours %.1f ms, QImageWriter %.1f ms, %.2f× (aim ≤ 1.5×)\n", b, r,
              r > 0 ? b / r : 0.0);
  std::printf("  the durable reference (QImageWriter, sync of the file, rename, sync of the folder): %.1f ms, %.2f×\n",
              k, k > 0 ? b / k : 0.0);
  return 0;
}
