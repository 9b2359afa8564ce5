// The video edit job against the real ffmpeg and ffprobe: a 10 s clip with sound whose
// name starts with "-", trimmed to 2.5–9.49 s, greyed, with a red line and two emoji, as
// SD MP4 and as GIF beside an existing output; cancelling mid-way; an unplayable file and
// a missing ffmpeg; a disk that fills up mid-way (a small tmpfs the test mounts itself);
// a rotated source and one that is no MP4; and the pure steps (names, seconds, progress
// lines, arguments).

#include "destek/mp4_donusu.h"
#include "destek/test_ortami.h"
#include "turev/duzenleme/video_duzenle_isi.h"
#include "turev/ffmpeg_yoneticisi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QString vdProbe(const QString &yol, const QStringList &secim) {
  QProcess p;
  p.start("ffprobe",
          QStringList{"-v", "error"} + secim + QStringList{"-of", "default=noprint_wrappers=1:nokey=1", yol});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool vdKlipYap(const QString &yol, int saniye, const QString &boyut) {
  QProcess ff;
  ff.start("ffmpeg", {"-v",        "error",
                      "-f",        "lavfi",
                      "-i",        QString("testsrc=duration=%1:size=%2:rate=25").arg(saniye).arg(boyut),
                      "-f",        "lavfi",
                      "-i",        QString("sine=frequency=440:duration=%1").arg(saniye),
                      "-c:v",      "libx264",
                      "-preset",   "ultrafast",
                      "-pix_fmt",  "yuv420p",
                      "-c:a",      "aac",
                      "-shortest", "file:" + yol});
  return ff.waitForFinished(120000) && ff.exitCode() == 0 && QFile::exists(yol);
}

// The frame at `sn` seconds as an image.
QImage vdKare(const QString &yol, double sn, const QString &klasor) {
  const QString png = klasor + "/kare.png";
  QFile::remove(png);
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-ss", QString::number(sn), "-i", "file:" + yol, "-frames:v", "1", png});
  ff.waitForFinished(60000);
  return QImage(png);
}

// The mean saturation over all frames (signalstats).
double vdDoygunluk(const QString &yol) {
  QProcess ff;
  ff.start("ffmpeg", {"-v", "error", "-i", "file:" + yol, "-vf",
                      "signalstats,metadata=print:key=lavfi.signalstats.SATAVG:file=-", "-f", "null", "-"});
  ff.waitForFinished(120000);
  double toplam = 0;
  int n = 0;
  for (const QByteArray &s : ff.readAllStandardOutput().split('\n'))
    if (s.startsWith("lavfi.signalstats.SATAVG=")) {
      toplam += s.mid(25).toDouble();
      ++n;
    }
  return n ? toplam / n : -1;
}

// Whether a process runs whose command line names `parca`.
bool vdSurecVar(const QString &parca) {
  QDirIterator it("/proc", QDir::Dirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) {
    QFile f(it.next() + "/cmdline");
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(parca.toUtf8()))
      return true;
  }
  return false;
}

MedyaDuzenleMetadata vdTarif(MedyaRenkModu renk) {
  MedyaDuzenleGirdisi g;
  g.renk = renk;
  g.onizlemeBoyutu = QSizeF(320, 180);
  NotCizimStroke cizgi;
  cizgi.arac = NotCizimArac::duzCizgi;
  cizgi.renk = 0xFFF44336;
  cizgi.kalinlik = 3;
  cizgi.baslangic = QPointF(40, 90);
  cizgi.bitis = QPointF(280, 90);
  g.strokes = {cizgi};
  g.stickers = {MedyaStickerOverlay::emoji(QString::fromUtf8("😀"), 0),
                MedyaStickerOverlay::emoji(QString::fromUtf8("🔥"), 1)};
  return MedyaDuzenleMetadata::olustur(g, true);
}

} // namespace

TEST(VideoDuzenleIsi, AdlarSaniyelerIlerlemeVeArgumanlar) {
  EXPECT_EQ(VideoDuzenleIsi::ciktiYolu("/a/b/klip.mp4", VideoBicim::sd), "/a/b/klip (düzenlenmiş).mp4");
  EXPECT_EQ(VideoDuzenleIsi::ciktiYolu("/a/b/klip.tar.mov", VideoBicim::gif), "/a/b/klip.tar (düzenlenmiş).gif");
  struct Sn {
    qint64 ms;
    const char *metin;
  } saniyeler[] = {{2500, "2.500"}, {9490, "9.490"}, {0, "0.000"}, {-5, "0.000"}, {61'007, "61.007"}};
  for (const Sn &s : saniyeler)
    EXPECT_EQ(VideoDuzenleIsi::saniyeMetni(s.ms), s.metin) << s.ms;
  struct Satir {
    const char *satir;
    std::optional<double> ilerleme;
  } satirlar[] = {{"out_time_us=3495000", 0.5},
                  {"out_time_us=N/A", std::nullopt},
                  {"out_time_us=-1", std::nullopt},
                  {"out_time_us=99000000", 1.0},
                  {"progress=end", 1.0},
                  {"frame=12", std::nullopt}};
  for (const Satir &s : satirlar)
    EXPECT_EQ(VideoDuzenleIsi::ilerlemeSatiri(s.satir, 6990), s.ilerleme) << s.satir;

  // every input is a whitelisted file by its absolute path; the filters follow the choice
  VideoDuzenleIstegi i;
  i.kaynak = "/v/-x.mp4";
  i.baslangicMs = 2500;
  i.bitisMs = 9490;
  i.tarif = vdTarif(MedyaRenkModu::dusukRenk);
  const QStringList a = VideoDuzenleIsi::argumanlar(i, {QSize(1280, 720), 10'000, true}, "/t/katman.png", "/v/.c");
  for (qsizetype k = 0; k < a.size(); ++k)
    if (a[k] == "-i") {
      EXPECT_EQ(a[k - 2], "-protocol_whitelist") << k;
    }
  EXPECT_TRUE(a.contains("/v/-x.mp4"));
  EXPECT_EQ(a.mid(a.indexOf("-ss"), 4), (QStringList{"-ss", "2.500", "-to", "9.490"}));
  const QString g = a[a.indexOf("-filter_complex") + 1];
  EXPECT_TRUE(g.contains("overlay=0:0")) << g.toStdString();
  EXPECT_TRUE(g.contains("palettegen=max_colors=32")) << g.toStdString();
  EXPECT_TRUE(g.contains("scale=-2:480")) << g.toStdString();
  EXPECT_EQ(a[a.indexOf("-crf") + 1], "28");
  EXPECT_TRUE(a.contains("aac"));
  i.bicim = VideoBicim::gif;
  i.tarif = MedyaDuzenleMetadata::olustur({}, true);
  const QStringList gif = VideoDuzenleIsi::argumanlar(i, {QSize(640, 360), 10'000, true}, {}, "/v/.c");
  const QString gg = gif[gif.indexOf("-filter_complex") + 1];
  EXPECT_TRUE(gg.contains("fps=15") && gg.contains("paletteuse") && !gg.contains("max_colors")) << gg.toStdString();
  EXPECT_FALSE(gg.contains("scale")) << "a 360 px source keeps its size";
  EXPECT_TRUE(gif.contains("-an"));
  EXPECT_EQ(gif[gif.indexOf("-f", gif.indexOf("-filter_complex")) + 1], "gif");
  // nothing to draw, or no preview size: no layer
  EXPECT_TRUE(VideoDuzenleIsi::katmanCiz(i.tarif, QSize(640, 360)).isNull());
  MedyaDuzenleMetadata boyutsuz = vdTarif(MedyaRenkModu::renkli);
  boyutsuz.pw.reset();
  EXPECT_TRUE(VideoDuzenleIsi::katmanCiz(boyutsuz, QSize(640, 360)).isNull());
  // the line lands at its mapped place on the frame, scaled with it
  const QImage k = VideoDuzenleIsi::katmanCiz(vdTarif(MedyaRenkModu::renkli), QSize(640, 360));
  ASSERT_EQ(k.size(), QSize(640, 360));
  EXPECT_EQ(QColor(k.pixel(320, 180)).rgb() & 0xFFFFFF, 0xF44336u);
  EXPECT_EQ(qAlpha(k.pixel(320, 176)), 0); // 3 px in a 320 px wide preview: 6 px here
  EXPECT_EQ(qAlpha(k.pixel(320, 300)), 0);
}

TEST(VideoDuzenleIsi, KirpmaGriCizimSdVeGif) {
  QTemporaryDir d;
  const QString klip = d.filePath("-klip.mp4"); // read as a name, not an option
  ASSERT_TRUE(vdKlipYap(klip, 10, "640x360"));
  FfmpegYoneticisi::testIcinSifirla();

  VideoDuzenleIstegi i;
  i.kaynak = klip;
  i.baslangicMs = 2500;
  i.bitisMs = 9490;
  i.bicim = VideoBicim::sd;
  i.tarif = vdTarif(MedyaRenkModu::siyahbeyaz);
  VideoDuzenleIsi is(i);
  std::vector<double> adimlar;
  QObject::connect(&is, &VideoDuzenleIsi::ilerlemeDegisti, [&](double v) { adimlar.push_back(v); });
  const VideoDuzenleSonucu s = test::tamamla(is.calistir(), 300000);
  ASSERT_TRUE(s.yol) << s.hata.toStdString();
  EXPECT_EQ(*s.yol, d.filePath("-klip (düzenlenmiş).mp4"));
  EXPECT_NEAR(vdProbe(*s.yol, {"-show_entries", "format=duration"}).toDouble(), 6.99, 0.1);
  EXPECT_EQ(vdProbe(*s.yol, {"-select_streams", "v:0", "-show_entries", "stream=height"}), "480");
  EXPECT_EQ(vdProbe(*s.yol, {"-select_streams", "a:0", "-show_entries", "stream=codec_name"}), "aac");
  EXPECT_LT(vdDoygunluk(*s.yol), 4.0); // grey but for the small drawings
  ASSERT_FALSE(adimlar.empty());
  EXPECT_TRUE(std::is_sorted(adimlar.begin(), adimlar.end()));
  EXPECT_EQ(adimlar.back(), 1.0);
  // the red line in its colour at its mapped place (y 90 of 180 → 240 of 480)
  const QImage kare = vdKare(*s.yol, 1.0, d.path());
  ASSERT_EQ(kare.height(), 480);
  const QColor c = kare.pixelColor(kare.width() / 2, 240);
  EXPECT_GT(c.red(), 170) << c.name().toStdString();
  EXPECT_LT(c.green(), 110) << c.name().toStdString();
  EXPECT_LT(c.blue(), 110) << c.name().toStdString();
  const QColor uzak = kare.pixelColor(kare.width() / 2, 400);
  EXPECT_LT(std::abs(uzak.red() - uzak.blue()), 20) << uzak.name().toStdString();

  // a GIF of the same range beside an output of that name: nothing replaced
  const QString eski = d.filePath("-klip (düzenlenmiş).gif");
  {
    QFile f(eski);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("eski");
  }
  i.bicim = VideoBicim::gif;
  i.tarif = MedyaDuzenleMetadata::olustur({}, true);
  VideoDuzenleIsi gif(i);
  const VideoDuzenleSonucu g = test::tamamla(gif.calistir(), 300000);
  ASSERT_TRUE(g.yol) << g.hata.toStdString();
  EXPECT_EQ(*g.yol, d.filePath("-klip (düzenlenmiş) (2).gif"));
  EXPECT_EQ(vdProbe(*g.yol, {"-select_streams", "v:0", "-show_entries", "stream=codec_name"}), "gif");
  EXPECT_NEAR(vdProbe(*g.yol, {"-show_entries", "format=duration"}).toDouble(), 6.99, 0.15);
  QFile f(eski);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "eski");
  // no temporaries left
  EXPECT_TRUE(QDir(d.path()).entryList({".kavilo-duzenle-*"}, QDir::Files | QDir::Hidden).isEmpty());
}

// A phone's upright video is stored on its side with a rotation: ffmpeg turns the frames
// upright, so the drawings are drawn on the upright frame. A source other than MP4 is
// read by ffprobe.
TEST(VideoDuzenleIsi, DonukVeMp4OlmayanKaynak) {
  QTemporaryDir d;
  const QString donuk = d.filePath("dikey.mp4");
  ASSERT_TRUE(vdKlipYap(donuk, 4, "640x360"));
  ASSERT_TRUE(test::mp4DonusuYaz(donuk, 90));
  const QString mkv = d.filePath("klip.mkv");
  ASSERT_TRUE(vdKlipYap(mkv, 4, "640x360"));
  FfmpegYoneticisi::testIcinSifirla();
  for (const QString &kaynak : {donuk, mkv}) {
    const QString ffprobe = *FfmpegYoneticisi::ffprobeYolu();
    const std::optional<VideoBilgisi> b = test::tamamla(kaynakBilgisiOku(ffprobe, kaynak));
    ASSERT_TRUE(b) << kaynak.toStdString();
    const std::optional<VideoBilgisi> f = test::tamamla(videoBilgisiOku(ffprobe, kaynak));
    ASSERT_TRUE(f);
    EXPECT_EQ(b->boyut, kaynak == donuk ? QSize(360, 640) : QSize(640, 360)) << kaynak.toStdString();
    EXPECT_EQ(f->boyut, b->boyut) << "ffprobe and the movie header agree";
    EXPECT_NEAR(double(b->sureMs), double(f->sureMs), 2.0);
    EXPECT_TRUE(b->ses && f->ses);
  }
  EXPECT_FALSE(mp4VideoBilgisi(mkv));

  // a red line across the middle of an upright preview lands across the upright output
  MedyaDuzenleGirdisi g;
  g.onizlemeBoyutu = QSizeF(180, 320);
  NotCizimStroke cizgi;
  cizgi.arac = NotCizimArac::duzCizgi;
  cizgi.renk = 0xFFF44336;
  cizgi.kalinlik = 4;
  cizgi.baslangic = QPointF(20, 160);
  cizgi.bitis = QPointF(160, 160);
  g.strokes = {cizgi};
  VideoDuzenleIstegi i;
  i.kaynak = donuk;
  i.bicim = VideoBicim::sd;
  i.tarif = MedyaDuzenleMetadata::olustur(g, true);
  VideoDuzenleIsi is(i);
  const VideoDuzenleSonucu s = test::tamamla(is.calistir(), 300000);
  ASSERT_TRUE(s.yol) << s.hata.toStdString();
  const QImage kare = vdKare(*s.yol, 1.0, d.path());
  ASSERT_EQ(kare.size(), QSize(270, 480));
  const QColor c = kare.pixelColor(135, 240);
  EXPECT_GT(c.red(), 170) << c.name().toStdString();
  EXPECT_LT(c.green(), 110) << c.name().toStdString();
  // the picture there without the drawings is not that red
  i.tarif = MedyaDuzenleMetadata::olustur({}, true);
  VideoDuzenleIsi yalin(i);
  const VideoDuzenleSonucu ys = test::tamamla(yalin.calistir(), 300000);
  ASSERT_TRUE(ys.yol) << ys.hata.toStdString();
  const QColor alt = vdKare(*ys.yol, 1.0, d.path()).pixelColor(135, 240);
  EXPECT_FALSE(alt.red() > 170 && alt.green() < 110) << alt.name().toStdString();

  i.kaynak = mkv;
  i.tarif = MedyaDuzenleMetadata::olustur({}, true);
  VideoDuzenleIsi m(i);
  const VideoDuzenleSonucu ms = test::tamamla(m.calistir(), 300000);
  ASSERT_TRUE(ms.yol) << ms.hata.toStdString();
  EXPECT_EQ(vdProbe(*ms.yol, {"-select_streams", "v:0", "-show_entries", "stream=height"}), "480");
}

TEST(VideoDuzenleIsi, IptalBozukVideoVeFfmpegYok) {
  QTemporaryDir d;
  const QString klip = d.filePath("uzun.mp4");
  ASSERT_TRUE(vdKlipYap(klip, 60, "1280x720"));
  FfmpegYoneticisi::testIcinSifirla();

  // cancelled once it is under way: no output, no temporary, no ffmpeg left
  VideoDuzenleIstegi i;
  i.kaynak = klip;
  i.bicim = VideoBicim::normal;
  VideoDuzenleIsi is(i);
  QObject::connect(&is, &VideoDuzenleIsi::ilerlemeDegisti, &is, [&](double v) {
    if (v > 0)
      is.iptalEt();
  });
  const VideoDuzenleSonucu s = test::tamamla(is.calistir(), 300000);
  EXPECT_TRUE(s.iptal) << s.hata.toStdString();
  EXPECT_FALSE(s.yol);
  EXPECT_FALSE(QFile::exists(d.filePath("uzun (düzenlenmiş).mp4")));
  EXPECT_TRUE(QDir(d.path()).entryList({".kavilo-duzenle-*"}, QDir::Files | QDir::Hidden).isEmpty());
  EXPECT_TRUE(test::bekleKadar([&] { return !vdSurecVar(d.path()); }));

  // an unplayable file: a clean failure, nothing written
  const QString bozuk = d.filePath("bozuk.mp4");
  {
    QFile f(bozuk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
  }
  i.kaynak = bozuk;
  VideoDuzenleIsi b(i);
  const VideoDuzenleSonucu bs = test::tamamla(b.calistir(), 120000);
  EXPECT_FALSE(bs.yol);
  EXPECT_EQ(bs.hata, "video okunamadı");
  EXPECT_FALSE(QFile::exists(d.filePath("bozuk (düzenlenmiş).mp4")));

  // without ffmpeg
  const QByteArray yol = qgetenv("PATH");
  qputenv("PATH", QByteArray("/nonexistent"));
  FfmpegYoneticisi::testIcinSifirla(d.filePath("bos"));
  i.kaynak = klip;
  VideoDuzenleIsi y(i);
  const VideoDuzenleSonucu ys = test::tamamla(y.calistir(), 60000);
  qputenv("PATH", yol);
  FfmpegYoneticisi::testIcinSifirla();
  EXPECT_FALSE(ys.yol);
  EXPECT_EQ(ys.hata, "ffmpeg bulunamadı");
}

TEST(VideoDuzenleIsi, DoluDiskteYariDosyaKalmaz) {
  QTemporaryDir d;
  const QString kok = d.filePath("disk");
  ASSERT_TRUE(QDir().mkpath(kok));
  QProcess baglama;
  baglama.start("mount", {"-t", "tmpfs", "-o", "size=8m,mode=0700", "kavilo-dolu-disk", kok});
  if (!baglama.waitForFinished(20000) || baglama.exitStatus() != QProcess::NormalExit || baglama.exitCode() != 0)
    GTEST_SKIP() << "küçük bir tmpfs bağlanamadı (bağlama yetkisi yok): "
                 << QString::fromUtf8(baglama.readAllStandardError()).trimmed().toStdString();
  struct Ayir {
    QString kok;
    ~Ayir() { QProcess::execute("umount", {"-l", kok}); }
  } ayir{kok};
  const QString klip = kok + "/klip.mp4";
  ASSERT_TRUE(vdKlipYap(klip, 10, "640x480"));
  // the rest of the disk filled up but for 64 KiB: the output cannot fit
  {
    QFile dolgu(kok + "/dolgu");
    ASSERT_TRUE(dolgu.open(QIODevice::WriteOnly));
    qint64 kalan = QStorageInfo(kok).bytesAvailable() - 64 * 1024;
    const QByteArray parca(64 * 1024, 'x');
    while (kalan > 0) {
      const qint64 n = dolgu.write(parca.constData(), std::min<qint64>(kalan, parca.size()));
      if (n <= 0)
        break;
      kalan -= n;
    }
  }
  ASSERT_LT(QStorageInfo(kok).bytesAvailable(), 256 * 1024);
  FfmpegYoneticisi::testIcinSifirla();
  VideoDuzenleIstegi i;
  i.kaynak = klip;
  i.bicim = VideoBicim::normal;
  VideoDuzenleIsi is(i);
  const VideoDuzenleSonucu s = test::tamamla(is.calistir(), 300000);
  EXPECT_FALSE(s.yol);
  EXPECT_FALSE(s.iptal);
  EXPECT_EQ(s.hata, "diskte yer kalmadı");
  EXPECT_EQ(QDir(kok).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"dolgu", "klip.mp4"}));
  EXPECT_TRUE(test::bekleKadar([&] { return !vdSurecVar(kok); }));
}
