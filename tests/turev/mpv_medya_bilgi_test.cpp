// The player probe on files that ffmpeg makes in the test, checked against what ffprobe
// says of the same files; files it must refuse or cannot open; the one-at-a-time chain.
// The probe's waits run on a fake clock: a video must answer without the clock moving.

#include "turev/mpv_medya_bilgi.h"

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kavilo;
using namespace Qt::StringLiterals;

namespace {

// The output path goes last, after any codec options, so ffmpeg applies those options to the
// output. With -y, an existing file of that name is overwritten without a prompt.
bool ffmpegYap(const QStringList &argumanlar, const QString &cikis) {
  QProcess p;
  p.start(u"ffmpeg"_s, QStringList{u"-y"_s, u"-v"_s, u"error"_s} + argumanlar + QStringList{cikis});
  // A timeout or a failed start makes waitForFinished false. exitStatus is tested before exitCode
  // because the code means nothing after a crash.
  return p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What ffprobe says of the container's duration, in milliseconds; -1 when it says nothing.
qint64 ffprobeSuresi(const QString &yol) {
  QProcess p;
  p.start(u"ffprobe"_s,
          {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s, u"default=nw=1:nk=1"_s, yol});
  if (!p.waitForFinished(60'000))
    return -1;
  bool tamam = false;
  const double s = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&tamam);
  // "2.500000" gives 2500, cut toward zero. Empty output or "N/A" does not parse and gives -1, so
  // the exit code needs no separate check.
  return tamam ? static_cast<qint64>(s * 1000) : -1;
}

// Log lines of the probe, while it lives.
class LogYakalayici {
public:
  // The handler is a plain function pointer and cannot capture, so the lines live in a static list
  // shared by all instances. Clearing it here makes each test count from zero. Messages without
  // the prefix are dropped while the handler is installed.
  LogYakalayici() {
    satirlar_().clear();
    onceki_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
      if (m.startsWith(u"MpvMedyaBilgi"))
        satirlar_().append(m);
    });
  }
  ~LogYakalayici() { qInstallMessageHandler(onceki_); }
  static QStringList &satirlar_() {
    static QStringList s;
    return s;
  }

private:
  QtMessageHandler onceki_;
};

// Runs one probe and keeps its answer, so that a test can move the clock meanwhile.
QCoro::Task<void> topla(QString yol, std::shared_ptr<std::optional<MpvMedyaBilgiSonucu>> hedef,
                        std::shared_ptr<QStringList> sira) {
  // The parameters are taken by value because the coroutine outlives the call: its frame needs its
  // own path and pointers across the co_await, where a reference to a caller's temporary would
  // dangle.
  auto g = MpvMedyaBilgi::oku(yol);
  MpvMedyaBilgiSonucu s = co_await std::move(g);
  *hedef = s;
  // The answer is stored before the path is appended, so a test that waits on the length of `sira`
  // may then read the results.
  if (sira)
    sira->append(yol);
}

// The answer sits on the heap, shared with the coroutine, so a Bekleyen can be moved into a vector
// while its probe still runs.
struct Bekleyen {
  std::shared_ptr<std::optional<MpvMedyaBilgiSonucu>> sonuc = std::make_shared<std::optional<MpvMedyaBilgiSonucu>>();
  QCoro::Task<void> gorev;
};

Bekleyen baslat(const QString &yol, std::shared_ptr<QStringList> sira = {}) {
  Bekleyen b;
  // A QCoro task starts at once and runs to its first suspension, so probes are requested in the
  // order of the baslat calls.
  b.gorev = topla(yol, b.sonuc, std::move(sira));
  return b;
}

// Runs the probe of `yol` to its end without moving the fake clock.
MpvMedyaBilgiSonucu hemenOku(const QString &yol) {
  auto b = baslat(yol);
  // The 20 s are real time, while the fake clock stands still. A probe that needed a timer would
  // fail here, and the caller then gets a default result instead of reading an empty optional.
  EXPECT_TRUE(test::bekleKadar([&] { return b.sonuc->has_value(); }, 20'000)) << yol.toStdString();
  return b.sonuc->value_or(MpvMedyaBilgiSonucu{});
}

class MpvMedyaBilgiTest : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on a 2.5 s clip
  // at `video`.
  void SetUp() override {
    ASSERT_TRUE(dizin.isValid());
    video = dizin.filePath(u"video.mp4"_s);
    ASSERT_TRUE(ffmpegYap(
        {u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=2.5:size=160x120:rate=25"_s, u"-pix_fmt"_s, u"yuv420p"_s},
        video));
  }
  QString yol(const QString &ad) const { return dizin.filePath(ad); }

  QTemporaryDir dizin;
  QString video;
  SahteSaat saatim;
  // Declared after saatim because it refers to it: members are destroyed in reverse, so the scope
  // ends before the clock goes.
  SaatKapsami kapsam{saatim};
};

struct VideoOrnegi {
  const char *ad;
  const char *uzanti;
  const char *kaynak;
  QStringList argumanlar;
};

TEST_F(MpvMedyaBilgiTest, VideolarSuresiniHemenVerir) {
  const VideoOrnegi ornekler[] = {
      {"mp4 h264", "mp4", "testsrc=duration=2.5:size=160x120:rate=25", {u"-pix_fmt"_s, u"yuv420p"_s}},
      {"webm vp9",
       "webm",
       "testsrc=duration=1.8:size=160x120:rate=25",
       {u"-c:v"_s, u"libvpx-vp9"_s, u"-b:v"_s, u"200k"_s}},
      {"mkv h264", "mkv", "testsrc=duration=3.2:size=176x144:rate=25", {u"-pix_fmt"_s, u"yuv420p"_s}},
      {"avi mpeg4", "avi", "testsrc=duration=1.2:size=160x120:rate=25", {u"-c:v"_s, u"mpeg4"_s}},
  };
  for (const auto &o : ornekler) {
    SCOPED_TRACE(o.ad);
    const QString dosya = yol(u"v."_s + QString::fromLatin1(o.uzanti));
    ASSERT_TRUE(
        ffmpegYap(QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, QString::fromLatin1(o.kaynak)} + o.argumanlar, dosya));
    const qint64 beklenen = ffprobeSuresi(dosya);
    // Guards the comparison below: ffprobeSuresi gives -1 on failure, which must not serve as the
    // expected duration.
    ASSERT_GT(beklenen, 0);
    const MpvMedyaBilgiSonucu s = hemenOku(dosya);
    EXPECT_NEAR(static_cast<double>(s.sureMs), static_cast<double>(beklenen), 40.0); // one frame at 25 fps
    EXPECT_FALSE(s.kare.has_value());
  }
  EXPECT_EQ(saatim.bekleyenSayisi(), 0); // no wait left behind
}

TEST_F(MpvMedyaBilgiTest, ResimsizSesBoyutBeklemesindenSonraSuresiniVerir) {
  const struct {
    const char *uzanti;
    QStringList argumanlar;
  } ornekler[] = {
      {"mp3", {}},
      {"ogg", {u"-c:a"_s, u"libvorbis"_s}},
  };
  for (const auto &o : ornekler) {
    SCOPED_TRACE(o.uzanti);
    const QString dosya = yol(u"ses."_s + QString::fromLatin1(o.uzanti));
    ASSERT_TRUE(ffmpegYap(QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=duration=1.5"_s} + o.argumanlar, dosya));
    const qint64 beklenen = ffprobeSuresi(dosya);
    ASSERT_GT(beklenen, 0);

    auto b = baslat(dosya);
    // Without a picture no size comes: the probe waits out the size wait.
    test::olaylariIsle(300);
    // Stopping 1 ms short and then adding that last millisecond pins the wait to exactly
    // boyutBeklemeMs, neither shorter nor longer.
    saatim.ilerlet(MpvMedyaBilgi::boyutBeklemeMs - 1);
    test::olaylariIsle(50);
    EXPECT_FALSE(b.sonuc->has_value());
    saatim.ilerlet(1);
    ASSERT_TRUE(test::bekleKadar([&] { return b.sonuc->has_value(); }, 20'000));
    EXPECT_NEAR(static_cast<double>((*b.sonuc)->sureMs), static_cast<double>(beklenen), 50.0);
  }
}

TEST_F(MpvMedyaBilgiTest, AcilamayanVeYerelOlmayanlarSifirVerirVeSiradakiCalisir) {
  QFile bozuk(yol(u"bozuk.mp4"_s));
  ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
  QByteArray cop(64 * 1024, '\0');
  // A fixed pattern instead of random bytes, so the junk is the same on each run: i = 0 gives 13,
  // i = 1 gives 151, i = 2 gives 38.
  for (int i = 0; i < cop.size(); ++i)
    cop[i] = static_cast<char>((i * 7919 + 13) % 251);
  bozuk.write(cop);
  bozuk.close();
  QFile bos(yol(u"bos.mkv"_s));
  ASSERT_TRUE(bos.open(QIODevice::WriteOnly));
  bos.close();
  // The truncated first half of a real video.
  QFile v(video);
  ASSERT_TRUE(v.open(QIODevice::ReadOnly));
  QFile yarim(yol(u"yarim.mp4"_s));
  ASSERT_TRUE(yarim.open(QIODevice::WriteOnly));
  // ffmpeg puts an mp4's index at the end by default, so the first half has media data but no
  // index to read a duration from.
  yarim.write(v.read(v.size() / 2));
  yarim.close();
  ASSERT_TRUE(QDir(dizin.path()).mkdir(u"klasor.mp4"_s));

  // A loopback server that must never hear from the player, and a playlist naming it.
  QTcpServer sunucu;
  ASSERT_TRUE(sunucu.listen(QHostAddress::LocalHost));
  const QString url = u"http://127.0.0.1:%1/v.mp4"_s.arg(sunucu.serverPort());
  QFile liste(yol(u"liste.m3u"_s));
  ASSERT_TRUE(liste.open(QIODevice::WriteOnly));
  // The playable local video is listed too: a probe that followed the playlist could report its
  // duration instead of the expected 0.
  liste.write(("#EXTM3U\n" + url + "\n" + video + "\n").toUtf8());
  liste.close();

  LogYakalayici log;
  // Same order as `bekleyenler`, since the checks below pair the two by index.
  const QStringList yollar = {yol(u"bozuk.mp4"_s),  yol(u"bos.mkv"_s),
                              yol(u"yarim.mp4"_s),  yol(u"yok.mp4"_s),
                              yol(u"klasor.mp4"_s), url,
                              yol(u"liste.m3u"_s),  u""_s};
  std::vector<Bekleyen> bekleyenler;
  for (const QString &y : yollar)
    bekleyenler.push_back(baslat(y));
  auto sonra = baslat(video); // queued behind all of them

  // Probes run one at a time, so once this last one has answered, those before it must have
  // answered too.
  ASSERT_TRUE(test::bekleKadar([&] { return sonra.sonuc->has_value(); }, 60'000));
  for (int i = 0; i < yollar.size(); ++i) {
    SCOPED_TRACE(yollar[i].toStdString());
    ASSERT_TRUE(bekleyenler[i].sonuc->has_value());
    EXPECT_EQ((*bekleyenler[i].sonuc)->sureMs, 0);
  }
  EXPECT_NEAR(static_cast<double>((*sonra.sonuc)->sureMs), static_cast<double>(ffprobeSuresi(video)), 40.0);
  // One line per refused input and none for the good video, which makes eight in all.
  EXPECT_EQ(LogYakalayici::satirlar_().size(), yollar.size()) << LogYakalayici::satirlar_().join(u'\n').toStdString();
  // The closing "): " is part of the pattern so that the empty path matches its own line alone and
  // not those of the other inputs.
  for (const QString &y : yollar)
    EXPECT_EQ(LogYakalayici::satirlar_().filter(u"MpvMedyaBilgi.oku("_s + y + u"): "_s).size(), 1) << y.toStdString();
  // Gives a late connection time to arrive; the server notices one only while events run.
  test::olaylariIsle(100);
  EXPECT_FALSE(sunucu.hasPendingConnections());
}

TEST_F(MpvMedyaBilgiTest, AyniAndaIstenenlerSirayla) {
  // The durations lie at least 1200 ms apart, far beyond the 40 ms tolerance, so answers swapped
  // between probes would be caught.
  const double sureler[] = {1.0, 2.2, 3.4};
  QStringList yollar;
  for (double s : sureler) {
    const QString y = yol(u"s%1.mp4"_s.arg(s));
    ASSERT_TRUE(ffmpegYap({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=%1:size=160x120:rate=25"_s.arg(s),
                           u"-pix_fmt"_s, u"yuv420p"_s},
                          y));
    yollar.append(y);
  }
  auto sira = std::make_shared<QStringList>();
  std::vector<Bekleyen> bekleyenler;
  for (const QString &y : yollar)
    bekleyenler.push_back(baslat(y, sira));
  ASSERT_TRUE(test::bekleKadar([&] { return sira->size() == yollar.size(); }, 60'000));
  EXPECT_EQ(*sira, yollar);
  for (int i = 0; i < yollar.size(); ++i)
    EXPECT_NEAR(static_cast<double>((*bekleyenler[i].sonuc)->sureMs), static_cast<double>(ffprobeSuresi(yollar[i])),
                40.0);
}

TEST_F(MpvMedyaBilgiTest, GaripAdlarSecenekYaDaAdresSayilmaz) {
  const qint64 beklenen = ffprobeSuresi(video);
  // Names that look like an option, a list, an escape or a URL scheme. Given as absolute paths
  // they begin with the folder, so a leading '-' is tested only by the relative runs below.
  const QStringList adlar = {u"ad boşluklu.mp4"_s, u"it's \"tırnak\".mp4"_s, u"-tire.mp4"_s,
                             u"--vo=gpu.mp4"_s,    u"a,b;c=d%20.mp4"_s,      u"http:x.mp4"_s};
  for (const QString &ad : adlar) {
    SCOPED_TRACE(ad.toStdString());
    ASSERT_TRUE(QFile::copy(video, yol(ad)));
    EXPECT_NEAR(static_cast<double>(hemenOku(yol(ad)).sureMs), static_cast<double>(beklenen), 40.0);
  }
  // Relative names, with a leading '-', from the file's own folder.
  const QString onceki = QDir::currentPath();
  // The working directory belongs to the whole process. It is restored before the results are
  // checked, and hemenOku has no fatal assertion that could skip that.
  ASSERT_TRUE(QDir::setCurrent(dizin.path()));
  const qint64 goreli = hemenOku(u"-tire.mp4"_s).sureMs;
  const qint64 goreli2 = hemenOku(u"--vo=gpu.mp4"_s).sureMs;
  QDir::setCurrent(onceki);
  EXPECT_NEAR(static_cast<double>(goreli), static_cast<double>(beklenen), 40.0);
  EXPECT_NEAR(static_cast<double>(goreli2), static_cast<double>(beklenen), 40.0);
}

} // namespace

namespace {

// A raw H.264 stream carries no duration: after the size, the probe waits 3 s more for
// one and then gives 0.
TEST_F(MpvMedyaBilgiTest, SuresizAkisSureBeklemesindenSonraSifirVerir) {
  const QString dosya = yol(u"ham.h264"_s);
  ASSERT_TRUE(ffmpegYap({u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=duration=2:size=160x120:rate=25"_s, u"-pix_fmt"_s,
                         u"yuv420p"_s, u"-f"_s, u"h264"_s},
                        dosya));
  ASSERT_EQ(ffprobeSuresi(dosya), -1); // ffprobe knows none either
  LogYakalayici log;
  auto b = baslat(dosya);
  ASSERT_TRUE(test::bekleKadar([&] { return saatim.bekleyenSayisi() == 1; }, 10'000));
  saatim.ilerlet(MpvMedyaBilgi::boyutBeklemeMs); // whether or not the size came
  // Also ends on an early answer, so the next assertion reports it at once instead of after a 10 s
  // timeout.
  ASSERT_TRUE(test::bekleKadar([&] { return saatim.bekleyenSayisi() == 1 || b.sonuc->has_value(); }, 10'000));
  ASSERT_FALSE(b.sonuc->has_value());
  // The same 1 ms boundary for the second wait: at 2999 of its 3000 ms there must be no answer
  // yet.
  saatim.ilerlet(MpvMedyaBilgi::sureBeklemeMs - 1);
  test::olaylariIsle(50);
  EXPECT_FALSE(b.sonuc->has_value());
  saatim.ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return b.sonuc->has_value(); }, 10'000));
  EXPECT_EQ((*b.sonuc)->sureMs, 0);
  EXPECT_TRUE(LogYakalayici::satirlar_().isEmpty()); // running out of time is no error
}

} // namespace
