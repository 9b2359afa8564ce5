// Planning and muxing alternate-audio HLS made by ffmpeg and served by nginx, and the
// upstream client's rules against a faulty origin.

#include "alt_ses_hls.h"
#include "core/hls_alt_audio_planner.h"
#include "core/http_media_proxy.h"
#include "core/upstream_client.h"
#include "destek/baslik_nginx.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "utils/hls_alt_audio_playlist_renderer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace telvora;
using namespace kavilo::test;
using telvora::test::altSesHlsYap;
using namespace std::chrono_literals;

namespace {

struct ProbeCikti {
  QString out;
  QString err;
  int kod = -1;
};

// Blocks the calling thread for up to 60 s without running its event loop, so it suits programs
// that need no answer from this process, such as ffprobe on a finished file.
ProbeCikti calistir(const QString &program, const QStringList &args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError()), p.exitCode()};
}

// The height limit is static in the planner and so shared by every planner in the process. The
// destructor puts it back to 0, no limit, even when an ASSERT leaves the loop early, so a row's
// limit cannot reach later plans.
class YukseklikSiniri {
public:
  explicit YukseklikSiniri(int h) { HlsAltAudioPlanner::setMaxVariantHeight(h); }
  ~YukseklikSiniri() { HlsAltAudioPlanner::setMaxVariantHeight(0); }
};

} // namespace

TEST(AltSes, NginxKokenindenPlanVeBirlestirme) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("ffprobe").isEmpty())
    GTEST_SKIP() << "ffmpeg yok";
  BaslikNginx nginx;
  ASSERT_TRUE(nginx.calisiyor());
  ASSERT_TRUE(altSesHlsYap(nginx.klasor() + "/aa"));
  UpstreamClient client;
  HlsAltAudioPlanner planner(&client);
  const QString master = nginx.adres("aa/master.m3u8");

  // 0 means no limit and takes the 240-line variant. A limit equal to the height still admits it,
  // 120 leaves only the 160x120 one, and 100, below both, falls back to the smallest instead of
  // failing.
  const struct {
    int sinir;
    const char *varyant;
  } tablo[] = {{0, "v0_s0.ts"}, {240, "v0_s0.ts"}, {120, "v1_s0.ts"}, {100, "v1_s0.ts"}};
  for (const auto &s : tablo) {
    YukseklikSiniri sinir(s.sinir);
    const auto plan = tamamla(planner.plan({}, master));
    ASSERT_TRUE(plan) << s.sinir;
    EXPECT_TRUE(plan->segments[0].videoUrl.endsWith(s.varyant)) << s.sinir << plan->segments[0].videoUrl.toStdString();
  }
  // The loop's guard has reset the limit, so this plan is for the 320x240 variant. Its 40 s in 2 s
  // segments make 20 pairs, with the audio taken from v2, and the request headers travel inside
  // the plan.
  const auto plan = tamamla(planner.plan({{"X-Extra", "1"}}, master));
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->segments.size(), 20);
  EXPECT_TRUE(plan->segments[0].audioUrl.endsWith("aa/v2_s0.ts"));
  EXPECT_NEAR(plan->segments[0].duration, 2.0, 0.1);
  EXPECT_EQ(plan->resolution, "320x240");
  EXPECT_TRUE(plan->codecs.startsWith("avc1."));
  EXPECT_EQ(plan->headers, (StringMap{{"X-Extra", "1"}}));

  // A media playlist is no master; a pair index past the end fails before any fetch.
  EXPECT_FALSE(tamamla(planner.plan({}, nginx.adres("aa/v0.m3u8"))));
  HlsAltAudioSegmentMuxer muxer(&planner);
  // The number of requests nginx has seen so far; an unchanged count after the failed call shows
  // that the index is checked before anything is fetched.
  const int once = int(nginx.satirlar().size());
  try {
    // The plan has pairs 0 to 19, so 20 is the first index outside it.
    tamamla(muxer.muxSegment(*plan, 20));
    ADD_FAILURE() << "no range error";
  } catch (const std::out_of_range &e) {
    EXPECT_STREQ(e.what(), "segmentIndex 20 out of range (0..19)");
  }
  EXPECT_EQ(nginx.satirlar().size(), once);

  // All 20 pairs joined: ffprobe sees H.264 on 0x100 and AAC on 0x101, and the
  // concatenation decodes with no warning (continuity counters run on).
  QByteArray hepsi;
  // The pairs are appended in index order as raw bytes, because transport stream segments can be
  // joined by plain concatenation.
  for (int i = 0; i < 20; ++i) {
    const RemuxedSegment s = tamamla(muxer.muxSegment(*plan, i));
    EXPECT_GT(s.video, 0) << i;
    EXPECT_GT(s.audio, 0) << i;
    hepsi += s.bytes;
  }
  const QString yol = nginx.kok() + "/birlesik.ts";
  {
    // The enclosing block closes the file, and so flushes it, before ffprobe and ffmpeg open it.
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(hepsi);
  }
  const auto probe =
      calistir("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,id", "-of", "csv=p=0", yol});
  // (The program's list repeats its streams.)
  QStringList akislar = probe.out.split('\n', Qt::SkipEmptyParts);
  akislar.removeDuplicates();
  EXPECT_EQ(akislar, (QStringList{"h264,0x100", "aac,0x101"})) << probe.out.toStdString();
  // The null output decodes everything and writes nothing, and at this log level a timestamp or
  // continuity complaint would land in stderr, which must stay empty.
  const auto cozum = calistir("ffmpeg", {"-v", "warning", "-i", yol, "-f", "null", "-"});
  EXPECT_EQ(cozum.kod, 0);
  EXPECT_EQ(cozum.err.trimmed(), "") << cozum.err.toStdString();

  // A closed client fails the next plan with its kind.
  client.close();
  try {
    tamamla(planner.plan({}, master));
    ADD_FAILURE() << "closed client fetched";
  } catch (const UpstreamError &e) {
    EXPECT_EQ(e.kind(), UpstreamErrorKind::closed);
    EXPECT_STREQ(e.what(), "Client is closed");
  }
}

TEST(AltSes, UpstreamKurallari) {
  const struct {
    const char *hedef, *rota;
    bool izin;
  } tablo[] = {
      {"http://cdn.example/a.ts", "https://site.example/m.m3u8", true},
      {"https://cdn.example/a.ts", "http://127.0.0.1:8080/m.m3u8", true},
      {"http://127.0.0.1:631/", "https://site.example/m.m3u8", false},
      {"http://localhost:8080/x", "https://site.example/m.m3u8", false},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/m.m3u8", true},
      {"http://127.0.0.1:22/", "http://127.0.0.1:8080/m.m3u8", false},
      {"http://192.168.1.1/admin", "https://site.example/m.m3u8", false},
      {"http://169.254.169.254/latest", "https://site.example/m.m3u8", false},
      {"http://[::1]:80/", "https://site.example/m.m3u8", false},
      {"http://10.0.0.9/seg.ts", "http://10.0.0.5/m.m3u8", true},
      {"file:///etc/passwd", "http://10.0.0.5/m.m3u8", false},
      {"qrc:/x", "http://10.0.0.5/m.m3u8", false},
      {"data:text/plain,x", "http://10.0.0.5/m.m3u8", false},
  };
  for (const auto &s : tablo)
    EXPECT_EQ(UpstreamPolicy::allowed(QUrl(s.hedef), QUrl(s.rota)), s.izin) << s.hedef << " ← " << s.rota;
  // Different hosts count as one site when they share the registrable domain, here site.example.
  EXPECT_TRUE(UpstreamPolicy::sameSite(QUrl("https://cdn.site.example/a"), QUrl("https://www.site.example/m")));
  EXPECT_FALSE(UpstreamPolicy::sameSite(QUrl("https://cdn.other.example/a"), QUrl("https://www.site.example/m")));
  // Numeric addresses have no parent domain, so two loopback addresses remain different sites.
  EXPECT_FALSE(UpstreamPolicy::sameSite(QUrl("http://127.0.0.2/a"), QUrl("http://127.0.0.1/m")));
  // By the public-suffix list: co.uk and github.io are suffixes, not sites.
  EXPECT_TRUE(UpstreamPolicy::sameSite(QUrl("https://a.bbc.co.uk/x"), QUrl("https://www.bbc.co.uk/m")));
  // Comparing only the last two labels would see co.uk on both sides and wrongly match them.
  EXPECT_FALSE(UpstreamPolicy::sameSite(QUrl("https://evil.co.uk/x"), QUrl("https://www.bbc.co.uk/m")));
  EXPECT_FALSE(UpstreamPolicy::sameSite(QUrl("https://x.github.io/a"), QUrl("https://y.github.io/m")));
}

TEST(AltSes, KotuKokenler) {
  // The script picks its port and prints it; the pattern captures that number, and 0 means it was
  // never read.
  PythonSunucusu koken({QStringLiteral(KAVILO_TELVORA_TEST_KAYNAKLARI "/kotu_koken.py")}, "PORT (\\d+)");
  ASSERT_NE(koken.port(), 0);
  UpstreamClient client(1s);
  // Turns a fetch into a comparable value: the error's kind, or nullopt when text arrived. A fetch
  // that succeeds where it should fail thus shows up as a mismatch, and exceptions of other types
  // still escape and fail the test.
  const auto tur = [&](const QString &yol, const StringMap &basliklar = {}) -> std::optional<UpstreamErrorKind> {
    try {
      tamamla(client.fetchText(koken.adres(yol), basliklar));
      return std::nullopt;
    } catch (const UpstreamError &e) {
      return e.kind();
    }
  };
  // Percent-encoding keeps the target's colon and slashes from being read as part of the outer
  // URL.
  const QString loop22 = QString::fromLatin1(QUrl::toPercentEncoding("http://127.0.0.1:22/"));
  // The first request is to the test server itself and is allowed, so the refusal comes from
  // applying the rules again to the redirect target, whose port differs.
  EXPECT_EQ(tur("/yonlen?to=" + loop22), UpstreamErrorKind::refused);
  EXPECT_EQ(tur("/yonlen?to=" + QString::fromLatin1(QUrl::toPercentEncoding("file:///etc/passwd"))),
            UpstreamErrorKind::refused);
  EXPECT_EQ(tur("/sessiz"), UpstreamErrorKind::silence);
  EXPECT_EQ(tur("/buyuk"), UpstreamErrorKind::tooLarge);
  EXPECT_EQ(tur("/bozuk"), UpstreamErrorKind::connection);
  EXPECT_EQ(tur("/kapat"), UpstreamErrorKind::connection);
  // A redirect on the route's own host and port is followed.
  const QString kendisi = QString::fromLatin1(QUrl::toPercentEncoding(koken.adres("/cerez")));
  // The server echoes the two headers it received, so this text also shows that they were sent
  // again after the redirect.
  EXPECT_EQ(tamamla(client.fetchText(koken.adres("/yonlen?to=" + kendisi), {{"Cookie", "a=1"}, {"X-Extra", "2"}})),
            "cookie=a=1 x=2");
  // Loopback is reached only for a route on that very host and port.
  EXPECT_THROW(tamamla(client.fetchText(koken.adres("/cerez"), {}, "http://127.0.0.2:1/m.m3u8")), UpstreamError);
}

TEST(AltSes, VekilUzerindenBirlesikAkislar) {
  if (QStandardPaths::findExecutable("ffmpeg").isEmpty() || QStandardPaths::findExecutable("curl").isEmpty())
    GTEST_SKIP() << "ffmpeg/curl yok";
  BaslikNginx nginx;
  ASSERT_TRUE(nginx.calisiyor());
  ASSERT_TRUE(altSesHlsYap(nginx.klasor() + "/aa"));
  const QString master = nginx.adres("aa/master.m3u8");
  detail::HttpMediaProxy proxy(5s, 50ms);
  tamamla(proxy.start("127.0.0.1"));
  // Registration plans the master first, which is why a media playlist, having no variants, gives
  // no URL below.
  const auto url = tamamla(proxy.registerAltAudioMuxed({}, master));
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->endsWith("/master.m3u8"));
  EXPECT_FALSE(tamamla(proxy.registerAltAudioMuxed({}, nginx.adres("aa/v0.m3u8"))));

  // Returns only the HTTP status that curl prints. The proxy answers from this process, so the
  // wait goes through bekleKadar; a blocking wait such as the one in calistir would keep it from
  // replying.
  const auto kod = [](const QString &u) {
    QProcess p;
    p.start("curl", {"-s", "-o", "/dev/null", "-w", "%{http_code}", u});
    bekleKadar([&] { return p.state() == QProcess::NotRunning; }, 30000);
    return QString::fromLatin1(p.readAllStandardOutput());
  };
  // Cutting the file name leaves the stream's base URL with its trailing slash.
  const QString taban = url->chopped(QStringLiteral("master.m3u8").size());
  EXPECT_EQ(kod(taban + "seg19.ts"), "200");
  // seg20.ts is a well-formed name one past the last pair, so it passes the name check and fails
  // in the muxer, giving 502.
  EXPECT_EQ(kod(taban + "seg20.ts"), "502");
  // These names do not parse as a segment: a minus sign, a number too large for 64 bits, and an
  // unknown file. They get 404.
  for (const char *kotu : {"seg-1.ts", "seg99999999999999999999.ts", "other.txt"})
    EXPECT_EQ(kod(taban + kotu), "404") << kotu;
  EXPECT_EQ(kod(taban.chopped(1)), "404");

  // Through ffmpeg: both streams, 40 s; and the master as one muxed transport stream.
  const auto kopyala = [&](const QString &kaynak, const QString &hedef) {
    QProcess p;
    // Stream copy remuxes without encoding, so the codecs and the length found below are those the
    // proxy delivered.
    p.start("ffmpeg", {"-v", "error", "-y", "-i", kaynak, "-c", "copy", "-f", "mpegts", hedef});
    bekleKadar([&] { return p.state() == QProcess::NotRunning; }, 90000);
    return p.exitCode();
  };
  const QString a = nginx.kok() + "/a.ts";
  const QString b = nginx.kok() + "/b.ts";
  EXPECT_EQ(kopyala(*url, a), 0);
  EXPECT_EQ(kopyala(proxy.registerHlsAsStream(master), b), 0);
  for (const QString &yol : {a, b}) {
    const auto probe = calistir(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of", "default=nw=1", yol});
    EXPECT_TRUE(probe.out.contains("codec_name=h264") && probe.out.contains("codec_name=aac"))
        << probe.out.toStdString();
    const double sure = probe.out.section("duration=", 1).trimmed().toDouble();
    EXPECT_NEAR(sure, 40.0, 0.5) << yol.toStdString();
  }
  tamamla(proxy.stop());
}
