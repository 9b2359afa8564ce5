// Thumbnails of videos, audio files and office documents, and playing times, on files
// that ffmpeg makes in the test; durations are checked against what ffprobe says.

#include "destek/test_ortami.h"
#include "indeks/indeksleyici_yardim.h"
#include "turev/ffmpeg_yoneticisi.h"
#include "turev/kucuk_resim_servisi.h"
#include "veritabani/klasor_sorgulari.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// True only when both programs are found on the search path; findExecutable gives an empty string
// for a program it can't find.
bool araclarVar() {
  return !QStandardPaths::findExecutable(u"ffmpeg"_qs).isEmpty() &&
         !QStandardPaths::findExecutable(u"ffprobe"_qs).isEmpty();
}

// The ASSERT macros need a void function, and a failure in them returns from this helper only: the
// calling test is marked as failed but runs on to its next line.
void ffmpeg(const QStringList &argumanlar) {
  QProcess p;
  // The arguments go as a list without a shell, so spaces and quotes in file names need no
  // escaping. With -y an existing output is overwritten instead of ffmpeg asking, and -v error
  // keeps the error stream down to what the failure message below should show.
  p.start(u"ffmpeg"_qs, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + argumanlar);
  ASSERT_TRUE(p.waitForFinished(60000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

qint64 ffprobeSuresi(const QString &yol) {
  QProcess p;
  // nw=1 and nk=1 drop the section wrapper and the key name, so the output is a bare number of
  // seconds.
  p.start(u"ffprobe"_qs,
          {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"format=duration"_qs, u"-of"_qs, u"default=nw=1:nk=1"_qs, yol});
  p.waitForFinished(30000);
  // Seconds become milliseconds, and adding 0.5 before the cast rounds to the nearest: "1.5456"
  // gives 1545.6, then 1546.1, then 1546. Text that is no number reads as 0 and gives 0.
  return qint64(QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble() * 1000.0 + 0.5);
}

} // namespace

TEST(KucukResimMedya, SureMetni) {
  // 1 minute and 2.50 seconds are 60000 + 2500 ms. The digits after the point count as a fraction,
  // so .01 is 10 ms and not 1. A line without a usable time must give 0.
  const std::pair<const char *, qint64> durumlar[] = {
      {"  Duration: 00:01:02.50, start: 0.000000, bitrate: 5 kb/s", 62500},
      {"Duration: 01:00:00.01", 3600010},
      {"Duration: N/A, bitrate: N/A", 0},
      {"", 0},
  };
  for (auto [metin, ms] : durumlar)
    EXPECT_EQ(KucukResimServisi::sureMetninden(QString::fromUtf8(metin)), ms) << metin;
}

TEST(KucukResimMedya, VideoSesVeBelgeThumbnaillariIleSureler) {
  // The install script provides both programs: their absence is a fault here.
  ASSERT_TRUE(araclarVar()) << "ffmpeg ya da ffprobe kurulu değil";
  GeciciEv ev;
  FfmpegYoneticisi::testIcinSifirla();
  QTemporaryDir d;
  // A portrait video, a video of half a second (no frame at 1 s) and a file whose name
  // would read as an option.
  const QString dikey = d.filePath(u"dikey video.mp4"_qs);
  ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=duration=2:size=120x240:rate=25"_qs, u"-pix_fmt"_qs, u"yuv420p"_qs,
          dikey});
  const QString kisa = d.filePath(u"-kisa'.mp4"_qs);
  // The file: prefix names the protocol, so ffmpeg takes the rest as a plain path.
  ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=duration=0.5:size=160x120:rate=25"_qs, u"-pix_fmt"_qs,
          u"yuv420p"_qs, u"file:"_qs + kisa});
  // An MP3 with an ID3 cover picture.
  const QString kapak = d.filePath(u"kapak.png"_qs);
  // Magenta is strong in red and has no green, so the cover can still be recognised after JPEG
  // loss by the two pixel checks further down.
  QImage k(64, 64, QImage::Format_RGB32);
  k.fill(Qt::magenta);
  ASSERT_TRUE(k.save(kapak));
  const QString mp3 = d.filePath(u"sarki.mp3"_qs);
  // Input 0 is the sound and input 1 the picture; both -map options are needed to put the two into
  // one MP3.
  ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1.5"_qs, u"-i"_qs, kapak, u"-map"_qs, u"0"_qs, u"-map"_qs,
          u"1"_qs, u"-c:a"_qs, u"libmp3lame"_qs, u"-id3v2_version"_qs, u"3"_qs, mp3});

  KucukResimServisi s;
  // Every file gets a key of its own, because a thumbnail that already exists under a key is
  // returned without looking at the source.
  const QString t1 = tamamla(s.uret(dikey, u"video"_qs, u"11111111111111111111111111111111"_qs), 90000);
  ASSERT_FALSE(t1.isEmpty());
  // A video is sized by its width, not by its longer side as a picture is: 120×240 grows four
  // times to 480×960.
  EXPECT_EQ(QImageReader(t1).size(), QSize(480, 960));
  const QString t2 = tamamla(s.uret(kisa, u"video"_qs, u"22222222222222222222222222222222"_qs), 90000);
  ASSERT_FALSE(t2.isEmpty()) << "the second attempt takes the first frame";
  EXPECT_EQ(QImageReader(t2).size().width(), 480);
  const QString t3 = tamamla(s.uret(mp3, u"ses"_qs, u"33333333333333333333333333333333"_qs), 90000);
  ASSERT_FALSE(t3.isEmpty());
  const QImage kk(t3);
  EXPECT_GT(qRed(kk.pixel(32, 32)), 200);
  EXPECT_LT(qGreen(kk.pixel(32, 32)), 60);
  // Work files ending in .yeni.jpg must be gone once the thumbnails are finished.
  EXPECT_TRUE(QDir(KucukResimServisi::thumbKlasoru()).entryList({u"*.yeni.jpg"_qs}, QDir::Files).isEmpty());

  for (const QString &yol : {dikey, kisa, mp3}) {
    const qint64 beklenen = ffprobeSuresi(yol);
    // 40 ms is one frame at 25 frames a second.
    EXPECT_NEAR(double(tamamla(KucukResimServisi::sureMs(yol), 60000)), double(beklenen), 40.0) << yol.toStdString();
  }
  // A missing file gives 0, the same value as a duration that can't be read.
  EXPECT_EQ(tamamla(KucukResimServisi::sureMs(d.filePath(u"yok.mp4"_qs)), 60000), 0);

  // Without ffmpeg on the search path the player measures the playing time.
  const QByteArray yol = qgetenv("PATH");
  // The environment belongs to the whole process. The old value has to be back before the check
  // below, since ffprobeSuresi starts ffprobe by name; that is why the measured time is kept in a
  // variable first.
  qputenv("PATH", QByteArray("/nonexistent"));
  FfmpegYoneticisi::testIcinSifirla(d.filePath(u"bos"_qs));
  const qint64 oynatici = tamamla(KucukResimServisi::sureMs(dikey), 60000);
  qputenv("PATH", yol);
  FfmpegYoneticisi::testIcinSifirla();
  EXPECT_NEAR(double(oynatici), double(ffprobeSuresi(dikey)), 40.0);

  // A corrupt video gets no thumbnail and leaves nothing behind.
  QFile bozuk(d.filePath(u"bozuk.mp4"_qs));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  bozuk.write(QByteArray(4096, 'x'));
  // Closing flushes the bytes to disk before the service opens the file by its name.
  bozuk.close();
  EXPECT_TRUE(tamamla(s.uret(bozuk.fileName(), u"video"_qs, u"44444444444444444444444444444444"_qs), 90000).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(KucukResimServisi::thumbKlasoru() + u"/44444444444444444444444444444444.jpg"_qs));
}

TEST(KucukResimMedya, TaramadanSonraHerSatirinThumbnailiYaDaHataBoyutuVar) {
  // The install script provides both programs: their absence is a fault here.
  ASSERT_TRUE(araclarVar()) << "ffmpeg ya da ffprobe kurulu değil";
  IndeksOrtami o;
  FfmpegYoneticisi::testIcinSifirla();
  o.resim(u"a.jpg"_qs);
  o.resim(u"alt/b.png"_qs, "PNG");
  o.yaz(u"bozuk.jpg"_qs, "bu bir resim değil");
  o.yaz(u"notlar.txt"_qs, "merhaba dünya");
  ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=duration=1:size=160x120"_qs, u"-pix_fmt"_qs, u"yuv420p"_qs,
          o.kok + u"/klip.mp4"_qs});
  o.klasorEkle(o.kok);
  // Declared after o, so it would be destroyed first while o.s still holds a pointer to it; hence
  // the explicit reset at the end of the test.
  KucukResimServisi kucukResim;
  o.s = std::make_unique<IndeksleyiciServisi>(o.v, o.tercihler, &kucukResim);
  o.tara();
  ASSERT_TRUE(bekleKadar(
      [&] {
        // A row is settled when it has a thumbnail, or when its recorded failure size equals its
        // present size. A row with neither keeps the wait going.
        for (const Oge &s : o.satirlar())
          if (s.thumbnailYolu.isEmpty() && s.thumbHataBoyut != s.boyut)
            return false;
        return true;
      },
      20000));
  ASSERT_TRUE(bekleKadar([&] { return o.s->bosta(); }, 20000));
  for (const Oge &s : o.satirlar()) {
    SCOPED_TRACE(s.dosyaAdi.toStdString());
    // This is the only row allowed to end without a thumbnail, so the text file must get one as
    // well.
    if (s.dosyaAdi == u"bozuk.jpg"_qs) {
      EXPECT_TRUE(s.thumbnailYolu.isEmpty());
      EXPECT_EQ(s.thumbHataBoyut, s.boyut);
      continue;
    }
    ASSERT_FALSE(s.thumbnailYolu.isEmpty());
    EXPECT_FALSE(QImage(s.thumbnailYolu).isNull()) << "a whole image";
  }
  // The clip lasts one second, so about 1000 is expected; the margin allows for rounding in the
  // container and still shows that the value is in milliseconds.
  EXPECT_GT(o.satir(u"klip.mp4"_qs)->sure, 900);
  o.s.reset(); // before the thumbnail service it uses goes away
}
