// The TV video folder: ffmpeg's banner, rotated videos made
// upright by ffmpeg (checked with ffprobe), reused while their source stays the same, one
// conversion per key, remote rotated items downloaded from nginx first with their
// percentage, a conversion killed mid-way, and the trim that spares what is in use.

#include "servisler/medya/yayin_gorselleri.h"
#include "servisler/medya/yayin_tv_videolari.h"
#include "turev/ffmpeg_yoneticisi.h"

#include "destek/baslik_nginx.h"
#include "destek/test_ortami.h"
#include "servisler/video_klipleri.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace kavilo;
using namespace std::chrono_literals;
using kavilo::test::tamamla;

namespace {

// ffprobe's picture size of the first video stream and any rotation it reports.
struct TvProbe {
  // Both sizes stay 0 when ffprobe fails, a value that no clip in these tests has.
  int genislik = 0;
  int yukseklik = 0;
  QString donus; // "", or the rotation tag / side data seen
};

// Runs ffprobe and reads the first video stream from its JSON. A failed run returns the defaults,
// whose empty donus looks like an upright picture, so an "is upright" check needs a size check
// beside it.
TvProbe tvProbe(const QString &yol) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_streams", "-of", "json", yol});
  TvProbe r;
  if (!p.waitForFinished(60000) || p.exitCode() != 0)
    return r;
  // Missing keys become empty objects in Qt's JSON classes, so a file without a video stream also
  // ends with 0 x 0 and no rotation.
  const QJsonObject s = QJsonDocument::fromJson(p.readAllStandardOutput())["streams"][0].toObject();
  r.genislik = s["width"].toInt();
  r.yukseklik = s["height"].toInt();
  if (s["tags"].toObject().contains("rotate"))
    r.donus = s["tags"]["rotate"].toString();
  // Read after the tag, so a non-zero side-data angle replaces the tag's value. An angle of 0 is
  // skipped and leaves donus as it was.
  for (const auto v : s["side_data_list"].toArray())
    if (v.toObject().contains("rotation") && v.toObject()["rotation"].toInt() != 0)
      r.donus = QString::number(v.toObject()["rotation"].toInt());
  return r;
}

// ffmpeg is needed for the conversions and ffprobe for checking them, so the tests that convert
// skip themselves unless both are on the PATH.
bool araclarVar() {
  return !QStandardPaths::findExecutable("ffmpeg").isEmpty() && !QStandardPaths::findExecutable("ffprobe").isEmpty();
}

// The manager's answer, as start-up installs it.
void ffmpegKur() {
  FfmpegYoneticisi::testIcinSifirla();
  // The hook is static and outlives the test that sets it. A test that clears it has to install it
  // again for the tests that follow.
  YayinTvVideolari::ffmpegKancasi = [](bool bekle) {
    return bekle ? FfmpegYoneticisi::ffmpegYoluBekle() : FfmpegYoneticisi::ffmpegYolu();
  };
}

// Lists plain files and links to files but no folders, sorted by name, so the result can be
// compared with a whole expected list. One forgotten temporary file is enough to fail such a
// comparison.
QStringList klasorIcerigi(const QString &k) { return QDir(k).entryList(QDir::Files, QDir::Name); }

// Sets access and modification time to a whole second. lutimes changes a link itself and not its
// target, which the trim test needs for its link.
void zamanAyarla(const QString &yol, qint64 saniye) {
  struct timeval z[2] = {{time_t(saniye), 0}, {time_t(saniye), 0}};
  ::lutimes(QFile::encodeName(yol).constData(), z);
}

} // namespace

TEST(YayinTvVideolari, BanttanDonusVeSure) {
  struct Durum {
    const char *metin;
    int donus;
    bool cevrilmeli;
  } durumlar[] = {
      {"    Side data:\n      displaymatrix: rotation of -90.00 degrees\n", -90, true},
      {"      rotate          : 90\n", 90, true},
      {"rotate : -90", -90, true},
      {"rotation of 270 degrees", 270, true},
      {"rotation of 360.00 degrees", 0, false},
      {"rotation of 1e309 degrees", 0, false},
      {"rotation of 99999999999999999999999999999999999999 degrees rotate: 90", 0, true},
      {"rotation of -0.00 degrees\n rotate : 90", 0, false},
      {"Stream #0:0: Video: h264, 160x120", 0, false},
      {"", 0, false},
  };
  // The rows fix these rules: a full turn counts as 0, a number too large for a double counts as
  // 0, and a display matrix of -0.00 wins over a "rotate : 90" tag after it.
  for (const auto &d : durumlar) {
    const VideoBasligi b = YayinTvVideolari::basliktanOku(QString::fromLatin1(d.metin));
    // This row is held only to the open range -360 to 360; its two expected columns are not
    // compared.
    if (QByteArray(d.metin).startsWith("rotation of 9999")) {
      EXPECT_TRUE(b.donus > -360 && b.donus < 360) << d.metin; // a nonsense number stays in range
      continue;
    }
    EXPECT_EQ(b.donus, d.donus) << d.metin;
    EXPECT_EQ(YayinTvVideolari::cevrilmeli(b.donus), d.cevrilmeli) << d.metin;
  }
  for (const auto &[derece, cevir] :
       {std::pair{-90, true}, {270, true}, {90, true}, {0, false}, {360, false}, {-720, false}})
    EXPECT_EQ(YayinTvVideolari::cevrilmeli(derece), cevir) << derece;
  // 1 h + 5 min + 9.5 s = 3600 + 300 + 9.5 = 3909.5 s, so the fraction has to survive as
  // milliseconds.
  EXPECT_EQ(YayinTvVideolari::basliktanOku("  Duration: 01:05:09.50, start: 0").sure, 3909500ms);
  // An unknown duration is reported as no value, which callers can tell apart from a length of 0.
  EXPECT_FALSE(YayinTvVideolari::basliktanOku("  Duration: N/A, bitrate: N/A").sure);
}

TEST(YayinTvVideolari, CevirmeArgumanlariYalnizYerelYol) {
  // A source name that starts with a dash could be read by ffmpeg as an option. Passing it as an
  // absolute path prevents that.
  const QStringList a = YayinTvVideolari::ceviriArgumanlari("-x.mov", "/t/k.mp4.yeni.ab.mp4");
  const int i = int(a.indexOf("-i"));
  // Also covers a missing "-i" (index -1), and keeps the a[i - 2] below inside the list.
  ASSERT_GT(i, 1);
  // ffmpeg applies an option to the next file named after it, so the whitelist has to stand before
  // "-i" to restrict the input to local files.
  EXPECT_EQ(a[i - 2], "-protocol_whitelist");
  EXPECT_EQ(a[i - 1], "file");
  EXPECT_TRUE(QFileInfo(a[i + 1]).isAbsolute());
  EXPECT_TRUE(a[i + 1].endsWith("/-x.mov"));
  EXPECT_EQ(a.last(), "/t/k.mp4.yeni.ab.mp4");
  EXPECT_FALSE(a.contains("-vf")); // ffmpeg's own rotation writes the picture upright
}

TEST(YayinTvVideolari, DonukVideoBirKezDikCevrilir) {
  if (!araclarVar())
    GTEST_SKIP() << "ffmpeg/ffprobe yok";
  ffmpegKur();
  QTemporaryDir d;
  const QString donuk = d.filePath("donuk.mp4");
  const QString duz = d.filePath("duz.mp4");
  ASSERT_TRUE(test::renkliKlip(donuk, 1, 3, {160, 120}, 90));
  ASSERT_TRUE(test::renkliKlip(duz, 1, 5, {160, 120}));
  // Without this check, a clip that lost its rotation would be sent unconverted, and the failures
  // further down would seem to come from the conversion.
  ASSERT_EQ(tvProbe(donuk).donus.isEmpty(), false) << "the fixture carries no rotation";

  // The cache lies in a subfolder of its own, so the source clips beside it don't appear in the
  // folder listings below.
  YayinTvVideolari v(d.filePath("onbellek"));
  std::vector<std::optional<int>> ilerleme;
  auto izle = [&](std::optional<int> p) { ilerleme.push_back(p); };

  // Not rotated: sent as it is, nothing written.
  EXPECT_EQ(tamamla(v.tvIcinVideo(duz, "baglanti_1", izle), 120000), duz);
  // The counter runs on over the life of v: 0 here, then 1, still 1 after the reuse, 2, 3, and 4
  // after the last pair.
  EXPECT_EQ(v.ceviriSayisi(), 0);
  EXPECT_TRUE(ilerleme.empty());

  // Rotated: converted once, upright, sizes swapped, nothing rotated left.
  const QString anahtar = "0123456789abcdef0123456789abcdef";
  const QString cikti = tamamla(v.tvIcinVideo(donuk, anahtar, izle), 120000);
  EXPECT_EQ(cikti, v.klasor() + "/" + anahtar + ".mp4");
  const TvProbe p = tvProbe(cikti);
  // The source is 160 x 120 with a quarter turn, so the upright picture is 120 x 160.
  EXPECT_EQ(p.genislik, 120);
  EXPECT_EQ(p.yukseklik, 160);
  EXPECT_TRUE(p.donus.isEmpty()) << p.donus.toStdString();
  EXPECT_EQ(v.ceviriSayisi(), 1);
  // Exactly two reports, 0 at the start and null at the end: a local conversion gives no
  // percentages between them.
  ASSERT_EQ(ilerleme.size(), 2u);
  EXPECT_EQ(ilerleme[0], 0);
  EXPECT_EQ(ilerleme[1], std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(cikti).constData(), &st), 0);
  // The copy is a private video, so only its owner may read the file or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(v.klasor()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary left behind.
  EXPECT_EQ(klasorIcerigi(v.klasor()), QStringList({anahtar + ".mp4", anahtar + ".mp4.kaynak"}));

  // A second cast reuses it.
  EXPECT_EQ(tamamla(v.tvIcinVideo(donuk, anahtar, izle), 120000), cikti);
  // The path is the same whether the file was reused or made again; only the counter shows that
  // ffmpeg did not run.
  EXPECT_EQ(v.ceviriSayisi(), 1);

  // An edited source (a new modification time) converts again; so does a replaced one.
  zamanAyarla(donuk, 1'600'000'000);
  // The new time lies in the past, before the conversion was made. The source must therefore be
  // compared for a different time, as a test for "newer than the copy" would miss this change.
  EXPECT_EQ(tamamla(v.tvIcinVideo(donuk, anahtar, izle), 120000), cikti);
  EXPECT_EQ(v.ceviriSayisi(), 2);
  ASSERT_TRUE(test::renkliKlip(donuk, 2, 9, {160, 120}, 90));
  EXPECT_EQ(tamamla(v.tvIcinVideo(donuk, anahtar, izle), 120000), cikti);
  EXPECT_EQ(v.ceviriSayisi(), 3);

  // Two casts of one new key at once: one ffmpeg run, both get its file.
  std::optional<QString> a, b;
  // The coroutine keeps references to v and to the result, so both must outlive the task. The path
  // is taken by value and lives in the coroutine's own frame.
  auto bir = [](YayinTvVideolari &v, QString f, std::optional<QString> &o) -> QCoro::Task<void> {
    o = co_await v.tvIcinVideo(f, "baglanti_9", [](std::optional<int>) {});
  };
  auto t1 = bir(v, donuk, a);
  // A QCoro task runs as soon as it is called, up to its first suspension, so this second request
  // arrives while the first is still under way.
  auto t2 = bir(v, donuk, b);
  ASSERT_TRUE(test::bekleKadar([&] { return a && b; }, 120000));
  EXPECT_EQ(*a, v.klasor() + "/baglanti_9.mp4");
  EXPECT_EQ(*a, *b);
  // Three conversions came before, so 4 means that the two requests shared a single run.
  EXPECT_EQ(v.ceviriSayisi(), 4);
  EXPECT_EQ(tvProbe(*a).yukseklik, 160);
}

TEST(YayinTvVideolari, FfmpegYokkenDonusSifir) {
  if (!araclarVar())
    GTEST_SKIP() << "ffmpeg/ffprobe yok";
  QTemporaryDir d;
  const QString donuk = d.filePath("donuk.mp4");
  ASSERT_TRUE(test::renkliKlip(donuk, 1, 3, {160, 120}, 90));
  // PATH belongs to the whole process. The clip is made before it changes, and the checks up to
  // its restoration are EXPECTs, which don't leave the test early with the empty PATH still set.
  const QByteArray yol = qgetenv("PATH");
  QDir().mkpath(d.filePath("bos"));
  qputenv("PATH", QFile::encodeName(d.filePath("bos")));
  ffmpegKur();
  // Has to follow ffmpegKur, which resets the manager without a folder of its own.
  FfmpegYoneticisi::testIcinSifirla(d.filePath("bos"));
  YayinTvVideolari v(d.filePath("onbellek"));
  // With no ffmpeg to read the header, the rotation is reported as 0, so the send below hands back
  // the source instead of failing.
  EXPECT_EQ(tamamla(YayinTvVideolari::yerelBaslik(donuk)).donus, 0);
  EXPECT_EQ(tamamla(v.tvIcinVideo(donuk, "baglanti_1", [](std::optional<int>) {})), donuk);
  EXPECT_EQ(v.ceviriSayisi(), 0);
  qputenv("PATH", yol);
  FfmpegYoneticisi::testIcinSifirla();
  // Without the manager installed: nothing converted either.
  YayinTvVideolari::ffmpegKancasi = nullptr;
  // PATH is whole again by now, so this 0 comes from the missing hook alone.
  EXPECT_EQ(tamamla(YayinTvVideolari::yerelBaslik(donuk)).donus, 0);
  ffmpegKur();
  // The counter-check: with the hook back, the same file reads as rotated, so the zeros above were
  // not the clip's fault.
  EXPECT_TRUE(YayinTvVideolari::cevrilmeli(tamamla(YayinTvVideolari::yerelBaslik(donuk)).donus));
}

// Quitting mid-conversion: ffmpeg is killed, its temporary file goes, and the send gets
// the unconverted file.
TEST(YayinTvVideolari, DurdurmaCeviriyiOldurur) {
  if (!araclarVar())
    GTEST_SKIP() << "ffmpeg/ffprobe yok";
  ffmpegKur();
  QTemporaryDir d;
  const QString donuk = d.filePath("uzun.mp4");
  // Longer work than the 160 x 120 clips of the other tests, so that the conversion can still be
  // caught running.
  ASSERT_TRUE(test::renkliKlip(donuk, 12, 3, {480, 360}, 90));
  YayinTvVideolari v(d.filePath("onbellek"));
  std::optional<QString> sonuc;
  auto cevir = [](YayinTvVideolari &v, QString f, std::optional<QString> &o) -> QCoro::Task<void> {
    o = co_await v.tvIcinVideo(f, "baglanti_8", [](std::optional<int>) {});
  };
  auto gorev = cevir(v, donuk, sonuc);
  // A name with ".yeni." is the temporary output. Seeing it shows that the conversion has begun,
  // so the stop below hits running work and not a request still waiting to start.
  auto gecici = [&] {
    for (const QString &a : klasorIcerigi(v.klasor()))
      if (a.contains(".yeni."))
        return true;
    return false;
  };
  ASSERT_TRUE(test::bekleKadar(gecici, 60000));
  v.hepsiniDurdur();
  ASSERT_TRUE(test::bekleKadar([&] { return sonuc.has_value(); }, 20000));
  EXPECT_EQ(*sonuc, donuk);
  // Neither a finished copy nor its .kaynak companion may remain, or a later cast could take the
  // broken conversion for a usable one.
  EXPECT_TRUE(klasorIcerigi(v.klasor()).isEmpty()) << klasorIcerigi(v.klasor()).join(' ').toStdString();
  QProcess ps;
  // "-P" limits the search to this process's own children, so an ffmpeg that someone else runs on
  // the machine doesn't matter.
  ps.start("pgrep", {"-P", QString::number(QCoreApplication::applicationPid()), "ffmpeg"});
  ps.waitForFinished(10000);
  EXPECT_TRUE(ps.readAllStandardOutput().trimmed().isEmpty());
}

TEST(YayinTvVideolari, KirpmaKullanilaniKorur) {
  QTemporaryDir d;
  YayinTvVideolari v(d.path());
  const QString k = v.klasor();
  // With an empty folder name, the paths built below would begin at the root of the file system.
  ASSERT_FALSE(k.isEmpty());
  // Ten files, oldest first; the oldest are the playing file and the clip.
  QStringList adlar{"oynayan.mp4", "kapat.mp4"};
  for (int i = 0; i < 8; ++i)
    adlar << QString("v%1.mp4").arg(i);
  for (int i = 0; i < adlar.size(); ++i) {
    QFile f(k + "/" + adlar[i]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2000, 'x'));
    f.close();
    // Set after closing, since writing would renew the time. The files lie 10 s apart: oynayan.mp4
    // at +0, kapat.mp4 at +10, v0.mp4 at +20, up to v7.mp4 at +90.
    zamanAyarla(f.fileName(), 1'600'000'000 + i * 10);
  }
  // This companion carries the current time and is newer than the videos, so it can't go because
  // of its own age; it has to go together with v0.mp4.
  QFile(k + "/v0.mp4.kaynak").open(QIODevice::WriteOnly);
  // A link to a file outside (its target stays), and a folder (never entered).
  QFile disari(d.filePath("disari.mp4"));
  ASSERT_TRUE(disari.open(QIODevice::WriteOnly));
  disari.write("x");
  disari.close();
  ASSERT_TRUE(QFile::link(disari.fileName(), k + "/baglanti.mp4"));
  zamanAyarla(k + "/baglanti.mp4", 1'500'000'000);
  QDir().mkpath(k + "/alt");
  QFile(k + "/alt/eski.mp4").open(QIODevice::WriteOnly);

  // Only the playing file is announced. kapat.mp4, the second oldest of the ten, has to survive
  // without that.
  v.oynayanAyarla(k + "/oynayan.mp4");
  v.kirp();
  QStringList kalan = klasorIcerigi(k);
  kalan.sort();
  // v0, v1 and v2 go, the oldest files without protection. The link stays although its own time is
  // the oldest in the folder.
  EXPECT_EQ(kalan, QStringList(
                       {"baglanti.mp4", "kapat.mp4", "oynayan.mp4", "v3.mp4", "v4.mp4", "v5.mp4", "v6.mp4", "v7.mp4"}));
  EXPECT_TRUE(QFileInfo::exists(disari.fileName()));
  EXPECT_TRUE(QFileInfo::exists(k + "/alt/eski.mp4"));
}

TEST(YayinTvVideolari, UzakDonukVideoIndirilipCevrilir) {
  if (!araclarVar())
    GTEST_SKIP() << "ffmpeg/ffprobe yok";
  test::BaslikNginx nginx;
  if (!nginx.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ffmpegKur();
  // Large enough that the download reports on its way.
  ASSERT_TRUE(test::renkliKlip(nginx.klasor() + "/donuk.mp4", 6, 3, {320, 240}, 90));
  ASSERT_TRUE(test::renkliKlip(nginx.klasor() + "/duz.mp4", 1, 5, {160, 120}));
  // nginx may serve files as another user, so others need read permission.
  QFile::setPermissions(nginx.klasor() + "/donuk.mp4", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  QFile::setPermissions(nginx.klasor() + "/duz.mp4", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  QTemporaryDir d;
  YayinTvVideolari v(d.path());
  std::vector<std::optional<int>> ilerleme;
  auto izle = [&](std::optional<int> p) { ilerleme.push_back(p); };
  // Stands for a send that is still wanted each time it is asked.
  auto hep = [] { return true; };

  // Not rotated: the URL goes as it is, nothing downloaded.
  EXPECT_EQ(tamamla(v.uzakTvIcinVideo(nginx.adres("duz.mp4?t=gizli"), "baglanti_2", hep, izle), 60000), std::nullopt);
  EXPECT_TRUE(ilerleme.empty());
  EXPECT_TRUE(klasorIcerigi(v.klasor()).isEmpty());

  // Overtaken while downloading: stopped, nothing kept.
  EXPECT_EQ(tamamla(v.uzakTvIcinVideo(
                        nginx.adres("donuk.mp4"), "baglanti_3", [n = 0]() mutable { return n++ < 1; }, izle),
                    60000),
            std::nullopt);
  // The callback above agrees once and refuses from its second call on. The null result is the
  // same as for an upright video, so the empty folder is what shows that the download was dropped.
  EXPECT_TRUE(klasorIcerigi(v.klasor()).isEmpty()) << klasorIcerigi(v.klasor()).join(' ').toStdString();
  // The dropped send may have reported percentages, which would spoil the order checked below.
  ilerleme.clear();

  // Rotated: downloaded (0 … 100), converted (0), done (null); the download is deleted.
  const auto yerel = tamamla(v.uzakTvIcinVideo(nginx.adres("donuk.mp4?t=gizli"), "../../x", hep, izle), 180000);
  ASSERT_TRUE(yerel.has_value());
  // The key contains "../", yet the file must lie directly in the folder: its name comes from
  // dosyaAnahtari, not from the raw key.
  EXPECT_EQ(QFileInfo(*yerel).dir().absolutePath(), QFileInfo(v.klasor()).absoluteFilePath());
  const TvProbe p = tvProbe(*yerel);
  EXPECT_EQ(p.genislik, 240);
  EXPECT_EQ(p.yukseklik, 320);
  EXPECT_TRUE(p.donus.isEmpty());
  ASSERT_GE(ilerleme.size(), 4u);
  EXPECT_EQ(ilerleme.front(), 0);
  EXPECT_EQ(ilerleme.back(), std::nullopt);
  // The first 100 ends the download. Up to it the percentages may only rise; the next report is
  // the conversion's 0, a step back that would break the order if the whole list were checked.
  const auto yuz = std::find(ilerleme.begin(), ilerleme.end(), std::optional<int>(100));
  ASSERT_NE(yuz, ilerleme.end());
  EXPECT_TRUE(std::is_sorted(ilerleme.begin(), yuz));
  EXPECT_EQ(*(yuz + 1), 0);
  const QString ad = yayin_gorselleri::dosyaAnahtari("../../x");
  EXPECT_EQ(klasorIcerigi(v.klasor()), QStringList({ad + ".mp4", ad + ".mp4.kaynak"}));
  EXPECT_EQ(v.ceviriSayisi(), 1);
  // Cast again: the converted copy, without a download or a conversion.
  ilerleme.clear();
  EXPECT_EQ(tamamla(v.uzakTvIcinVideo(nginx.adres("donuk.mp4?t=gizli"), "../../x", hep, izle), 60000), yerel);
  EXPECT_EQ(v.ceviriSayisi(), 1);
  EXPECT_TRUE(ilerleme.empty());
  // Replaced at the source: converted again.
  zamanAyarla(nginx.klasor() + "/donuk.mp4", 1'600'000'000);
  // Only the file's time changed, not its bytes. nginx derives Last-Modified and ETag from it, so
  // the source looks new to a client.
  EXPECT_EQ(tamamla(v.uzakTvIcinVideo(nginx.adres("donuk.mp4?t=gizli"), "../../x", hep, izle), 180000), yerel);
  EXPECT_EQ(v.ceviriSayisi(), 2);
}

// A remote rotated item that ffmpeg cannot convert: downloaded (0 … 100), the conversion
// tried (0) and failed (null); the download is kept whole and is what goes to the TV,
// with nothing else left in the folder.
TEST(YayinTvVideolari, UzakVideoCevrilemezseIndirilenGider) {
  if (!araclarVar())
    GTEST_SKIP() << "ffmpeg/ffprobe yok";
  test::BaslikNginx nginx;
  if (!nginx.calisiyor())
    GTEST_SKIP() << "nginx yok";
  ffmpegKur();
  const QString kaynak = nginx.klasor() + "/bozuk.mp4";
  ASSERT_TRUE(test::cevrilemezDonukKlip(kaynak, 4));
  QFile::setPermissions(kaynak, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  // Makes sure that the header still reads as rotated; otherwise the URL would be sent on and no
  // conversion tried.
  ASSERT_TRUE(YayinTvVideolari::cevrilmeli(tamamla(YayinTvVideolari::yerelBaslik(kaynak), 60000).donus));
  QTemporaryDir d;
  YayinTvVideolari v(d.path());
  std::vector<std::optional<int>> ilerleme;
  auto izle = [&](std::optional<int> p) { ilerleme.push_back(p); };

  const QString anahtar = "00112233445566778899aabbccddeeff";
  const auto yerel =
      tamamla(v.uzakTvIcinVideo(nginx.adres("bozuk.mp4?t=gizli"), anahtar, [] { return true; }, izle), 180000);
  ASSERT_TRUE(yerel.has_value());
  // The kept download has ".kaynak.mp4" in its name, while a converted copy would be the key with
  // ".mp4", so the two can't be confused.
  EXPECT_EQ(*yerel, v.klasor() + "/" + anahtar + ".kaynak.mp4");
  // A failed attempt counts too.
  EXPECT_EQ(v.ceviriSayisi(), 1);
  QFile a(kaynak), b(*yerel);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_TRUE(a.readAll() == b.readAll()) << "the kept download differs from the source";
  EXPECT_EQ(klasorIcerigi(v.klasor()), QStringList({anahtar + ".kaynak.mp4"}));
  ASSERT_GE(ilerleme.size(), 4u);
  EXPECT_EQ(ilerleme.front(), 0);
  const auto yuz = std::find(ilerleme.begin(), ilerleme.end(), std::optional<int>(100));
  ASSERT_NE(yuz, ilerleme.end());
  EXPECT_TRUE(std::is_sorted(ilerleme.begin(), yuz));
  EXPECT_EQ(*(yuz + 1), 0);
  // The reports run as they do for a successful conversion, so progress alone doesn't reveal the
  // failure; the returned path does.
  EXPECT_EQ(ilerleme.back(), std::nullopt);
}
