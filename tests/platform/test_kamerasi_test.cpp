// The test camera against real GStreamer, ffmpeg and ffprobe: the moving pattern as a
// live camera (frames, a JPEG photo, an H.264 recording), a short clip whose end is the
// camera lost, a second camera that never opens, a missing clip, and the digital zoom and
// exposure offset applied to the frames.

#include "destek/test_ortami.h"
#include "platform/test_kamerasi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QString _ffprobe(const QString &yol, const QString &alanlar) {
  QProcess p;
  p.start(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries", alanlar, "-of",
                                      "default=noprint_wrappers=1:nokey=1", yol});
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

TEST(TestKamerasi, DesenKareFotografVeKayit) {
  QTemporaryDir klasor;
  TestKamerasi k(QStringLiteral("desen"));
  ASSERT_EQ(k.kameralar().size(), 1);
  ASSERT_TRUE(test::tamamla(k.ac(0))) << k.hata().toStdString();
  EXPECT_TRUE(k.acikMi());
  ASSERT_TRUE(test::bekleKadar([&] { return k.kareSayisi() >= 3; }, 20000));
  EXPECT_EQ(k.sonKare().size(), QSize(TestKamerasi::kGenislik, TestKamerasi::kYukseklik));

  const std::optional<QString> foto = test::tamamla(k.fotografCek(klasor.path()));
  ASSERT_TRUE(foto) << k.hata().toStdString();
  QImageReader okuyucu(*foto);
  EXPECT_EQ(okuyucu.format(), "jpeg");
  EXPECT_EQ(okuyucu.size(), QSize(1280, 720));

  ASSERT_TRUE(k.kayitBaslat(klasor.path())) << k.hata().toStdString();
  EXPECT_TRUE(k.kayitVar());
  EXPECT_FALSE(k.kayitBaslat(klasor.path())); // one at a time
  const int bas = k.kareSayisi();
  QElapsedTimer sure;
  sure.start();
  // Five seconds at least: the encoder's start (a fresh ffmpeg, over a second on a loaded
  // machine) is not in the file, and a longer run keeps that fixed cost from deciding the
  // check.
  ASSERT_TRUE(test::bekleKadar([&] { return k.kareSayisi() >= bas + 30 && sure.elapsed() >= 5000; }, 30000));
  const qint64 gecen = sure.elapsed();
  const std::optional<QString> video = test::tamamla(k.kayitDurdur(), 90000);
  ASSERT_TRUE(video) << k.hata().toStdString();
  EXPECT_FALSE(k.kayitVar());
  EXPECT_EQ(_ffprobe(*video, "stream=codec_name,width,height").split('\n'), (QStringList{"h264", "1280", "720"}));
  // as long as it ran, however many frames a loaded machine dropped
  EXPECT_GT(_ffprobe(*video, "format=duration").toDouble(), 0.6 * gecen / 1000.0);
  k.birak();
  EXPECT_FALSE(k.acikMi());
  EXPECT_FALSE(test::tamamla(k.fotografCek(klasor.path())));
}

TEST(TestKamerasi, KlipSonuKayipIkinciKameraVeEksikKlip) {
  QTemporaryDir klasor;
  const QString klip = klasor.filePath("klip.mp4");
  QProcess ff;
  ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=320x240:rate=25",
                                      "-c:v", "libx264", "-pix_fmt", "yuv420p", klip});
  ASSERT_TRUE(ff.waitForFinished(60000));
  ASSERT_TRUE(QFile::exists(klip));

  TestKamerasi k(klip + ",bozuk");
  ASSERT_EQ(k.kameralar().size(), 2);
  EXPECT_EQ(k.kameralar()[0].yon, KameraYonu::on);
  EXPECT_EQ(k.kameralar()[1].yon, KameraYonu::arka);
  EXPECT_FALSE(test::tamamla(k.ac(1)));
  EXPECT_FALSE(k.hata().isEmpty());
  QSignalSpy kayip(&k, &KameraArayuzu::kayboldu);
  ASSERT_TRUE(test::tamamla(k.ac(0))) << k.hata().toStdString();
  EXPECT_EQ(k.sonKare().size(), QSize(1280, 720)); // scaled to the camera's size
  ASSERT_TRUE(test::bekleKadar([&] { return kayip.count() == 1; }, 30000));
  const int kareler = k.kareSayisi();
  EXPECT_GE(kareler, 10);

  TestKamerasi yok(klasor.filePath("yok.mp4"));
  EXPECT_FALSE(test::tamamla(yok.ac(0)));
  EXPECT_FALSE(yok.acikMi());
}

// The system cameras as this machine has them: none (no video device), so nothing is
// listed and opening says so; the backend's placeholder frames never count.
TEST(QtKamera, KameraYokken) {
  qunsetenv("KAVILO_TEST_KAMERA");
  std::unique_ptr<KameraArayuzu> k = kameraArayuzuYap();
  ASSERT_TRUE(k);
  if (!k->kameralar().isEmpty())
    GTEST_SKIP() << "this machine has a camera";
  int kareler = 0;
  QObject::connect(k.get(), &KameraArayuzu::kare, [&] { ++kareler; });
  EXPECT_FALSE(test::tamamla(k->ac(0)));
  EXPECT_EQ(k->hata(), QStringLiteral("Kamera bulunamadı."));
  EXPECT_FALSE(k->acikMi());
  EXPECT_FALSE(k->kayitBaslat(QDir::tempPath()));
  EXPECT_FALSE(test::tamamla(k->fotografCek(QDir::tempPath())));
  EXPECT_EQ(kareler, 0);
  qputenv("KAVILO_TEST_KAMERA", "desen");
  EXPECT_TRUE(dynamic_cast<TestKamerasi *>(kameraArayuzuYap().get()));
  qunsetenv("KAVILO_TEST_KAMERA");
}

TEST(TestKamerasi, ZoomVePozlamaKarelereUygulanir) {
  QTemporaryDir klasor;
  // a still clip: the left quarter white, the rest black
  const QString klip = klasor.filePath("ceyrek.mp4");
  QProcess ff;
  ff.start(QStringLiteral("ffmpeg"),
           {"-v", "error", "-f", "lavfi", "-i", "color=white:s=160x240:d=20,pad=640:240:0:0:black", "-c:v", "libx264",
            "-pix_fmt", "yuv420p", klip});
  ASSERT_TRUE(ff.waitForFinished(60000));
  ASSERT_TRUE(QFile::exists(klip));

  // without the options: no range, nothing set
  TestKamerasi duz(klip);
  EXPECT_EQ(duz.enFazlaZoom(), duz.enAzZoom());
  EXPECT_EQ(duz.enFazlaPozlama(), duz.enAzPozlama());
  ASSERT_TRUE(test::tamamla(duz.ac(0))) << duz.hata().toStdString();
  EXPECT_FALSE(duz.zoomAyarla(2.0));
  EXPECT_FALSE(duz.pozlamaAyarla(1.0));
  duz.birak();

  TestKamerasi k(klip + ",pozlama,zoom,bozuk"); // in any order
  EXPECT_EQ(k.kameralar().size(), 2);
  EXPECT_EQ(k.enAzZoom(), 1.0);
  EXPECT_EQ(k.enFazlaZoom(), 4.0);
  EXPECT_EQ(k.enAzPozlama(), -2.0);
  EXPECT_EQ(k.enFazlaPozlama(), 2.0);
  ASSERT_TRUE(test::tamamla(k.ac(0))) << k.hata().toStdString();
  auto yeniKare = [&] {
    const int n = k.kareSayisi();
    EXPECT_TRUE(test::bekleKadar([&] { return k.kareSayisi() > n + 2; }, 20000));
    return k.sonKare();
  };
  const QPoint sol(100, 360), sag(1000, 360);
  const int beyaz = qGray(yeniKare().pixel(sol));
  ASSERT_GT(beyaz, 200);
  // −1 EV halves the levels
  ASSERT_TRUE(k.pozlamaAyarla(-1.0));
  QImage kare = yeniKare();
  EXPECT_NEAR(qGray(kare.pixel(sol)), beyaz / 2.0, 6);
  EXPECT_LT(qGray(kare.pixel(sag)), 10);
  // 2×: the centre half fills the frame, the white quarter is out of it
  ASSERT_TRUE(k.pozlamaAyarla(0));
  ASSERT_TRUE(k.zoomAyarla(2.0));
  kare = yeniKare();
  EXPECT_EQ(kare.size(), QSize(TestKamerasi::kGenislik, TestKamerasi::kYukseklik));
  EXPECT_LT(qGray(kare.pixel(sol)), 10);
  // a photo is the frame as shown
  const std::optional<QString> foto = test::tamamla(k.fotografCek(klasor.path()));
  ASSERT_TRUE(foto) << k.hata().toStdString();
  EXPECT_LT(qGray(QImage(*foto).pixel(sol)), 16);
  // the range holds; reopening starts again at 1× and 0 EV
  EXPECT_TRUE(k.zoomAyarla(9.0));
  EXPECT_EQ(k.zoom(), 4.0);
  EXPECT_TRUE(k.pozlamaAyarla(-7.0));
  EXPECT_EQ(k.pozlama(), -2.0);
  ASSERT_TRUE(test::tamamla(k.ac(0)));
  EXPECT_EQ(k.zoom(), 1.0);
  EXPECT_EQ(k.pozlama(), 0.0);
  EXPECT_GT(qGray(yeniKare().pixel(sol)), 200);
}
