// The MP4 reader on files that ffmpeg writes, checked against what ffprobe says of the
// same files: picture size, codec, rotation and the order of the top-level boxes; and
// the summary a re-encoding job reads (frame size, rotation, duration, sound).
// Skipped where ffmpeg is not installed.

#include "indeks/mp4_bilgisi.h"

#include "destek/mp4_donusu.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

struct Cikti {
  int kod = -1;
  QByteArray cikti, hata;
};

Cikti calistir(const QString &program, const QStringList &argumanlar) {
  QProcess p;
  p.start(program, argumanlar);
  Cikti c;
  if (!p.waitForFinished(120'000))
    return c;
  c.kod = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  c.cikti = p.readAllStandardOutput();
  c.hata = p.readAllStandardError();
  return c;
}

// What ffprobe says of the first video stream.
struct Yoklama {
  bool video = false;
  int genislik = 0, yukseklik = 0, donus = 0;
  QString codec;
  bool moovOnde = false; // the first top-level moov comes before the first mdat, or no mdat
};

Yoklama yokla(const QString &yol) {
  Yoklama y;
  const auto j = calistir(QStringLiteral("ffprobe"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                           QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                           QStringLiteral("stream=width,height,codec_name:stream_side_data=rotation"),
                           QStringLiteral("-of"), QStringLiteral("json"), yol});
  const QJsonArray akislar = QJsonDocument::fromJson(j.cikti).object().value(u"streams").toArray();
  if (!akislar.isEmpty()) {
    const QJsonObject a = akislar.first().toObject();
    y.video = true;
    y.genislik = a.value(u"width").toInt();
    y.yukseklik = a.value(u"height").toInt();
    y.codec = a.value(u"codec_name").toString();
    // ffprobe gives the display matrix's counter-clockwise angle; the reader gives the
    // clockwise turn to apply.
    for (const auto &v : a.value(u"side_data_list").toArray())
      if (v.toObject().contains(u"rotation"))
        y.donus = ((-v.toObject().value(u"rotation").toInt()) % 360 + 360) % 360;
  }
  const auto iz = calistir(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("trace"), yol});
  const QString metin = QString::fromUtf8(iz.hata);
  const qsizetype moov = metin.indexOf(u"type:'moov' parent:'root'");
  const qsizetype mdat = metin.indexOf(u"type:'mdat' parent:'root'");
  y.moovOnde = moov >= 0 && (mdat < 0 || moov < mdat);
  return y;
}

struct Ornek {
  const char *ad;
  const char *uzanti;
  QStringList argumanlar;            // ffmpeg's, before the output path
  std::optional<const char *> codec; // absent: the reader gives nothing
  bool faststart = false;
  double kes = 1.0; // the part of the file kept
  int donus = 0;    // the clockwise turn written into the track header after ffmpeg
};

void PrintTo(const Ornek &o, std::ostream *s) { *s << o.ad; }

QStringList kaynak(const char *boyut = "320x240", const char *sure = "1") {
  return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
          QStringLiteral("testsrc=duration=%1:size=%2").arg(QLatin1String(sure), QLatin1String(boyut))};
}

QStringList h264() {
  return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
}

QStringList arg(std::initializer_list<const char *> l) {
  QStringList r;
  for (const char *s : l)
    r << QString::fromLatin1(s);
  return r;
}

// Makes the sample `o` at `yol` (ffmpeg with its arguments, then `ek`), cut and turned as it says.
void ornekYap(const Ornek &o, const QString &yol, const QStringList &ek = {}) {
  const auto f = calistir(QStringLiteral("ffmpeg"),
                          QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                              o.argumanlar + ek + QStringList{yol});
  ASSERT_EQ(f.kod, 0) << f.hata.toStdString();
  if (o.kes < 1.0) {
    QFile dosya(yol);
    ASSERT_TRUE(dosya.resize(qint64(double(dosya.size()) * o.kes)));
  }
  if (o.donus != 0) {
    ASSERT_TRUE(test::mp4DonusuYaz(yol, o.donus));
  }
}

class Mp4Ffmpeg : public testing::TestWithParam<Ornek> {};

TEST_P(Mp4Ffmpeg, FfprobeIleAyni) {
  // The install script brings ffmpeg: without it this comparison fails instead of passing unseen.
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg kurulu değil";
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty()) << "ffprobe kurulu değil";
  const Ornek &o = GetParam();
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("ornek.") + QLatin1String(o.uzanti));
  ASSERT_NO_FATAL_FAILURE(
      ornekYap(o, yol, {QStringLiteral("-metadata"), QStringLiteral("creation_time=2023-04-15T12:34:56Z")}));

  const auto bilgi = Mp4Bilgi::oku(yol);
  if (!o.codec) {
    EXPECT_EQ(bilgi, std::nullopt);
    return;
  }
  ASSERT_TRUE(bilgi);
  const Yoklama y = yokla(yol);
  ASSERT_TRUE(y.video);
  EXPECT_EQ(bilgi->genislik, y.genislik);
  EXPECT_EQ(bilgi->yukseklik, y.yukseklik);
  EXPECT_EQ(bilgi->donus, y.donus);
  EXPECT_EQ(y.donus, o.donus) << "the sample carries its turn";
  EXPECT_EQ(bilgi->codec, y.codec);
  EXPECT_EQ(bilgi->codec, QLatin1String(*o.codec));
  EXPECT_EQ(bilgi->faststart, o.faststart);
  if (o.kes == 1.0) {
    EXPECT_EQ(bilgi->faststart, y.moovOnde);
  }
}

const QStringList kSes = arg({"-f", "lavfi", "-i", "sine=duration=1"});

// The summary against ffprobe: the decoder's frame size, the duration, an audio stream.
TEST_P(Mp4Ffmpeg, OzetFfprobeIleAyni) {
  ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) << "ffmpeg kurulu değil";
  const Ornek &o = GetParam();
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("ornek.") + QLatin1String(o.uzanti));
  ASSERT_NO_FATAL_FAILURE(ornekYap(o, yol));
  const auto ozet = Mp4Ozeti::oku(yol);
  if (!o.codec) {
    EXPECT_EQ(ozet, std::nullopt);
    return;
  }
  ASSERT_TRUE(ozet);
  const Yoklama y = yokla(yol);
  EXPECT_EQ(ozet->genislik, y.genislik);
  EXPECT_EQ(ozet->yukseklik, y.yukseklik);
  EXPECT_EQ(ozet->donus, y.donus);
  const auto j = calistir(QStringLiteral("ffprobe"),
                          arg({"-v", "error", "-show_entries", "stream=codec_type:format=duration", "-of", "json"}) +
                              QStringList{yol});
  const QJsonObject kok = QJsonDocument::fromJson(j.cikti).object();
  bool ses = false;
  for (const auto &a : kok.value(u"streams").toArray())
    ses = ses || a.toObject().value(u"codec_type").toString() == u"audio";
  EXPECT_EQ(ozet->ses, ses);
  const double sn = kok.value(u"format").toObject().value(u"duration").toString().toDouble();
  if (ozet->sureMs == 0) // fragments carry the time, the movie header none
    EXPECT_TRUE(o.faststart && QLatin1String(o.uzanti) == QLatin1String("ismv")) << o.ad;
  else
    EXPECT_NEAR(double(ozet->sureMs), sn * 1000.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Ornekler, Mp4Ffmpeg,
    testing::Values(
        Ornek{"h264", "mp4", kaynak() + h264(), "h264", false},
        Ornek{"h264_faststart", "mp4", kaynak() + h264() + arg({"-movflags", "+faststart"}), "h264", true},
        Ornek{"donus90", "mp4", kaynak() + h264(), "h264", false, 1.0, 90},
        Ornek{"donus180", "mp4", kaynak() + h264(), "h264", false, 1.0, 180},
        Ornek{"donus270", "mp4", kaynak() + h264(), "h264", false, 1.0, 270},
        Ornek{"hevc_hev1", "mp4", kaynak("256x144") + arg({"-c:v", "libx265", "-x265-params", "log-level=error"}),
              "hevc", false},
        Ornek{"hevc_hvc1", "mp4",
              kaynak("256x144") + arg({"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1"}), "hevc",
              false},
        Ornek{"mpeg4", "mp4", kaynak("352x288") + arg({"-c:v", "mpeg4"}), "mpeg4", false},
        Ornek{"vp9", "mp4", kaynak() + arg({"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}), "vp9",
              false},
        Ornek{"av1", "mp4", kaynak("160x120", "0.2") + arg({"-c:v", "libaom-av1", "-cpu-used", "8", "-row-mt", "1"}),
              "av1", false},
        Ornek{"mov", "mov", kaynak("250x130") + h264(), "h264", false},
        Ornek{"3gp", "3gp", kaynak("176x144") + h264(), "h264", false},
        // Smooth-streaming output: fragments after the movie header, version 1 track headers.
        Ornek{"ismv_tkhd_v1", "ismv", kaynak("250x130") + h264() + arg({"-f", "ismv"}), "h264", true},
        Ornek{"ses_izi_once", "mp4", kaynak() + kSes + h264() + arg({"-c:a", "aac", "-map", "1:a", "-map", "0:v"}),
              "h264", false},
        Ornek{"kesik_faststart", "mp4", kaynak() + h264() + arg({"-movflags", "+faststart"}), "h264", true, 0.5},
        Ornek{"kesik_moov_sonda", "mp4", kaynak() + h264(), std::nullopt, false, 0.5},
        Ornek{"yalniz_ses_m4a", "m4a", kSes + arg({"-c:a", "aac"}), std::nullopt},
        Ornek{"mkv", "mkv", kaynak() + h264(), std::nullopt}),
    [](const testing::TestParamInfo<Ornek> &i) { return std::string(i.param.ad); });

} // namespace
