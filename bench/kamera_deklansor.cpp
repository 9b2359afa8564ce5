// From the shutter to a staged capture: the test camera's photo of its newest 1280×720
// frame (JPEG, quality 92, written on a worker) moved into the private staging folder and
// listed under "kamera_bekleyen" (the write reported done), against QImageWriter writing
// that frame as the same JPEG, side by side in the same run; the median of 20 of each.
// Aim ≤ 1.5×.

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

  std::vector<double> bizim, referans;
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
  const double b = kdOrtanca(bizim), r = kdOrtanca(referans);
  std::printf("shutter to staged JPEG, 1280×720: ours %.1f ms, QImageWriter %.1f ms, %.2f× (aim ≤ 1.5×)\n", b, r,
              r > 0 ? b / r : 0.0);
  return 0;
}
