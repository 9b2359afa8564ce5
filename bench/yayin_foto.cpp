// A 24-megapixel photo (6000×4000 JPEG written here, quality 92, warm cache) made ready
// for a TV the way the casting controller's `fotoGoster` does it: decoded, scaled and
// encoded on a worker (at most 1920 px, quality 88), handed to the picture server and
// fetched back from it over loopback, against `vipsthumbnail --size 1920` of the same file
// to a JPEG at the same quality, run side by side. Best of 5 each; prints both times, the
// ratio (aim ≤ 2) and the longest stall of the UI loop during our runs (aim < 16.7 ms),
// seen by a 1 ms timer.

#include "olay_dongusu.h"

#include "servisler/medya/yayin_foto_sunucusu.h"
#include "servisler/medya/yayin_gorselleri.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cstdio>

using namespace kavilo;

namespace {

constexpr int kYayinGenislik = 6000, kYayinYukseklik = 4000;
constexpr int kYayinTur = 5;

// Two crossing gradients and a grid of fine lines: detail the coder has to carry.
bool buyukFotoYaz(const QString &yol) {
  QImage resim(kYayinGenislik, kYayinYukseklik, QImage::Format_RGB32);
  QPainter p(&resim);
  QLinearGradient yatay(0, 0, kYayinGenislik, 0);
  yatay.setColorAt(0, QColor(20, 90, 160));
  yatay.setColorAt(1, QColor(230, 180, 40));
  p.fillRect(resim.rect(), yatay);
  QLinearGradient dikey(0, 0, 0, kYayinYukseklik);
  dikey.setColorAt(0, QColor(255, 255, 255, 0));
  dikey.setColorAt(1, QColor(10, 120, 30, 160));
  p.fillRect(resim.rect(), dikey);
  p.setPen(QPen(QColor(0, 0, 0, 90), 1));
  for (int x = 0; x < kYayinGenislik; x += 7)
    p.drawLine(x, 0, x + 300, kYayinYukseklik);
  p.end();
  return resim.save(yol, "JPEG", 92);
}

struct FotoTuru {
  double ms = -1;
  QByteArray jpeg;
};

QCoro::Task<FotoTuru> bizimTur(QString yol, YayinFotoSunucusu *sunucu, QNetworkAccessManager *ag) {
  QElapsedTimer t;
  t.start();
  QFuture<std::optional<QByteArray>> is =
      QtConcurrent::run([](QString y) { return yayin_gorselleri::tvIcinJpeg(y); }, yol);
  const std::optional<QByteArray> jpeg = co_await is;
  FotoTuru s;
  if (!jpeg)
    co_return s;
  const QString url = sunucu->ekle(*jpeg, QStringLiteral("127.0.0.1"));
  if (url.isEmpty())
    co_return s;
  QNetworkReply *cevap = ag->get(QNetworkRequest(QUrl(url)));
  if (!cevap->isFinished())
    co_await qCoro(cevap, &QNetworkReply::finished);
  s.jpeg = cevap->readAll();
  cevap->deleteLater();
  s.ms = t.nsecsElapsed() / 1e6;
  co_return s;
}

double vipsTuru(const QString &yol, const QString &cikti) {
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("vipsthumbnail"), {QStringLiteral("--size"), QStringLiteral("1920"), QStringLiteral("-o"),
                                            cikti + QStringLiteral("[Q=88]"), yol});
  if (!p.waitForFinished(bench::kSureSiniriMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "yayin_foto: vipsthumbnail çalışmadı: %s\n", p.readAllStandardError().constData());
    return -1;
  }
  return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QTemporaryDir ev;
  if (!ev.isValid())
    return 1;
  bench::evKur(ev);
  QCoreApplication app(argc, argv);
  if (QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail")).isEmpty()) {
    std::fprintf(stderr, "yayin_foto: vipsthumbnail yok (libvips-tools)\n");
    return 1;
  }
  const QString foto = ev.filePath(QStringLiteral("foto.jpg"));
  if (!buyukFotoYaz(foto)) {
    std::fprintf(stderr, "yayin_foto: fotoğraf yazılamadı\n");
    return 1;
  }
  {
    QFile f(foto);
    if (f.open(QIODevice::ReadOnly))
      f.readAll();
  }

  YayinFotoSunucusu sunucu;
  QNetworkAccessManager ag;
  // The UI loop's longest gap while our runs go on.
  QElapsedTimer saat;
  double enUzun = 0, son = 0;
  bool olc = false;
  QTimer nabiz;
  nabiz.setInterval(1);
  QObject::connect(&nabiz, &QTimer::timeout, [&] {
    const double simdi = saat.nsecsElapsed() / 1e6;
    if (olc)
      enUzun = std::max(enUzun, simdi - son);
    son = simdi;
  });
  saat.start();
  nabiz.start();

  double biz = 1e18, vips = 1e18;
  QSize boyut;
  for (int tur = 0; tur < kYayinTur; ++tur) {
    son = saat.nsecsElapsed() / 1e6;
    olc = true;
    const FotoTuru s = bench::tamamla(bizimTur(foto, &sunucu, &ag), "yayin_foto");
    olc = false;
    if (s.ms < 0 || !s.jpeg.startsWith("\xFF\xD8")) {
      std::fprintf(stderr, "yayin_foto: resim sunucudan gelmedi\n");
      return 1;
    }
    boyut = QImage::fromData(s.jpeg).size();
    biz = std::min(biz, s.ms);
    const double v = vipsTuru(foto, ev.filePath(QStringLiteral("vips%1.jpg").arg(tur)));
    if (v < 0)
      return 1;
    vips = std::min(vips, v);
  }
  sunucu.kapat();
  std::printf("yayin_foto: %d×%d → %d×%d; fotoGoster yolu %.0f ms, vipsthumbnail --size 1920 %.0f ms\n", kYayinGenislik,
              kYayinYukseklik, boyut.width(), boyut.height(), biz, vips);
  std::printf("yayin_foto: süre oranı biz/vipsthumbnail %.2f (hedef ≤ 2); UI döngüsünün en uzun duruşu %.1f ms "
              "(hedef < 16.7)\n",
              biz / vips, enUzun);
  return 0;
}
