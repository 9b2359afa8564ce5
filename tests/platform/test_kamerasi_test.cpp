// The test camera against real GStreamer, ffmpeg and ffprobe: the moving pattern as a
// live camera (frames, a JPEG photo, an H.264 recording), a short clip whose end is the
// camera lost, a second camera that never opens, and a missing clip.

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
  ASSERT_TRUE(test::bekleKadar([&] { return k.kareSayisi() >= bas + 30 && sure.elapsed() >= 1000; }, 30000));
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
