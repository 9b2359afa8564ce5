// Loading on the Chromecast session: the two HLS modes, stale reports, the 15 s wait,
// the connection lost during a load, and no proxy at all.

#include "alt_ses_hls.h"
#include "destek/baslik_nginx.h"
#include "oturum_yardimcisi.h"
#include "servisler/video_klipleri.h"

#include "telvora/cast_exception.h"

#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>

using namespace telvora;
using namespace telvora::test;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;
using telvora::test::altSesHlsYap;

namespace {
const CastMedia canliYayin{"http://yayin.example/canli.m3u8", CastMediaType::hls, false, {}, "Canlı", {}, {}};

qint64 istekNo(const QJsonObject &o) { return qint64(o.value("requestId").toDouble()); }
} // namespace

TEST_F(OturumTesti, CiplakLoadFailedKendiIstegiyleMuxedYeniIstekleBasarir) {
  baglan();
  // The first LOAD: session 4 goes idle and a bare LOAD_FAILED names its request; the
  // next: the failed attempt's session still reports an error, then session 5 plays.
  alici.betikAyarla("ilk_load_basarisiz");
  yukle(canliYayin);
  const auto loadlar = alici.turdekiler("LOAD");
  ASSERT_EQ(loadlar.size(), 2);
  EXPECT_EQ(istekNo(loadlar[0]), 1);
  EXPECT_EQ(istekNo(loadlar[1]), 2);
  EXPECT_EQ(loadlar[0].value("media").toObject().value("contentType").toString(), "application/x-mpegURL");
  EXPECT_TRUE(loadlar[1].value("media").toObject().value("contentId").toString().endsWith("/master.m3u8"));
  EXPECT_EQ(gunlukteSay("WARNING Chromecast: LOAD attempt \"bare (no muxer, no DVB stripper)\" failed: "
                        "CastException: Receiver returned LOAD_FAILED [reason=CODEC] — trying next mode"),
            1);
  EXPECT_TRUE(oturum->deprecatedMediaSessionIds().contains(4));
  EXPECT_EQ(oturum->mediaSessionId(), 5);
  EXPECT_EQ(oturum->state(), SessionState::playing);
  EXPECT_EQ(gunlukteSay("dropping stale MEDIA_STATUS from deprecated mediaSessionId=4"), 1);
  EXPECT_EQ(vekilKaydi->cagrilar.first(), "start 127.0.0.1");
  EXPECT_TRUE(vekilKaydi->cagrilar.contains("stream http://yayin.example/canli.m3u8"));
  EXPECT_TRUE(vekilKaydi->cagrilar.contains("alt-audio http://yayin.example/canli.m3u8"));
  EXPECT_EQ(vekilKaydi->temizlenenAnahtarlar, (QStringList{"t1", "t2"}));
}

TEST_F(OturumTesti, FinishedBeklemeyiSurdururSessizlik15SaniyeMetninde) {
  baglan();
  // Every LOAD ends at once as FINISHED (session 3, no request id).
  alici.betikAyarla("load_bitti");
  auto k = arkadaCalistir(oturum->loadMedia({"/ev/a.mp4", CastMediaType::mp4, true, {}, "A", {}, {}}));
  ASSERT_TRUE(bekleKadar([&] { return gunlukteSay("IDLE without error reason (idleReason=FINISHED)") == 1; }));
  EXPECT_FALSE(k->bitti);
  saat.advance(15s);
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  EXPECT_EQ(k->hataMetni(), "CastException: Chromecast loadMedia timed out after 15 seconds — receiver never "
                            "reported a playable state (attempt=standard)");
  EXPECT_FALSE(oturum->isLoading());
  EXPECT_EQ(alici.turdekiler("LOAD").size(), 1);
}

TEST_F(OturumTesti, YuklemeSirasindaBaglantiKopuncaBeklemeHemenBiterSonrakiKipYok) {
  baglan();
  alici.betikAyarla("load_keser");
  auto k = arkadaCalistir(oturum->loadMedia(canliYayin));
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  EXPECT_EQ(k->hataMetni(), "Chromecast: connection lost during LOAD");
  EXPECT_EQ(oturum->state(), SessionState::disconnected);
  EXPECT_EQ(alici.turdekiler("LOAD").size(), 1);
  EXPECT_EQ(gunlukteSay("trying next mode"), 0);
}

TEST_F(OturumTesti, VekilYoksaTekGunlukSatiriVeHicLoadYok) {
  oturum = oturumYap(false);
  auto k = arkadaCalistir(oturum->connect());
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  ASSERT_FALSE(k->hata);
  auto y = arkadaCalistir(oturum->loadMedia(canliYayin));
  ASSERT_TRUE(bekleKadar([&] { return y->bitti; }));
  EXPECT_EQ(y->hataMetni(), "CastException: MediaProxy yok");
  EXPECT_EQ(gunlukteSay("MediaProxy yok"), 1);
  EXPECT_EQ(oturum->state(), SessionState::connected);
  olaylariIsle(50);
  EXPECT_EQ(alici.turdekiler("LOAD").size(), 0);
}

TEST_F(OturumTesti, YuklemeSurerkenIkinciCagriSessizceDoner) {
  baglan();
  alici.betikAyarla("sessiz");
  auto ilk = arkadaCalistir(oturum->loadMedia({"/ev/a.mp4", CastMediaType::mp4, true, {}, "A", {}, {}}));
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("LOAD").size() == 1; }));
  auto ikinci = arkadaCalistir(oturum->loadMedia({"/ev/b.mp4", CastMediaType::mp4, true, {}, "B", {}, {}}));
  ASSERT_TRUE(bekleKadar([&] { return ikinci->bitti; }));
  EXPECT_FALSE(ikinci->hata);
  EXPECT_EQ(gunlukteSay("loadMedia called while already loading — ignoring"), 1);
  saat.advance(15s);
  ASSERT_TRUE(bekleKadar([&] { return ilk->bitti; }));
  EXPECT_EQ(alici.turdekiler("LOAD").size(), 1);
}

// The example program against the test receiver: it loads a local file through its own
// media server, which serves the file's bytes, and ends with the receiver's FINISHED.
TEST(TelvoraCastProgrami, DosyayiYukleyipSonunaKadarIzler) {
  TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  if (QStandardPaths::findExecutable("curl").isEmpty())
    GTEST_SKIP() << "curl yok";
  alici.betikAyarla("oyuncu");
  QTemporaryDir dir;
  const QString yol = dir.filePath("klip.mp4");
  QByteArray icerik;
  for (int i = 0; i < 300000; ++i)
    icerik.append(char((i * 13 + 1) % 251));
  {
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
  }
  QProcess program;
  program.start(QStringLiteral(KAVILO_TELVORA_CAST_PROGRAMI), {QStringLiteral("127.0.0.1:%1").arg(alici.port()), yol});
  QByteArray cikti;
  const auto oku = [&] {
    cikti += program.readAllStandardOutput();
    return cikti;
  };
  ASSERT_TRUE(bekleKadar([&] { return oku().contains("loaded\n"); }, 30000)) << cikti.toStdString();
  const auto loadlar = alici.turdekiler("LOAD");
  ASSERT_EQ(loadlar.size(), 1);
  const QString adres = loadlar[0].value("media").toObject().value("contentId").toString();
  EXPECT_TRUE(adres.startsWith("http://127.0.0.1:")) << adres.toStdString();
  QProcess curl;
  curl.start("curl", {"-s", adres});
  ASSERT_TRUE(curl.waitForFinished(20000));
  EXPECT_EQ(curl.readAllStandardOutput(), icerik);

  alici.gonder(
      "urn:x-cast:com.google.cast.media", "web-1",
      R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":1,"playerState":"IDLE","idleReason":"FINISHED"}]})");
  ASSERT_TRUE(bekleKadar([&] { return program.state() == QProcess::NotRunning; }, 20000)) << oku().toStdString();
  oku();
  EXPECT_EQ(program.exitCode(), 0) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains("state: SessionState.playing\n")) << cikti.toStdString();
  EXPECT_TRUE(cikti.contains("state: SessionState.idle\n")) << cikti.toStdString();
  EXPECT_TRUE(cikti.endsWith("finished\n")) << cikti.toStdString();
}

namespace {

// What the example program printed and the LOAD the playing receiver got for it.
struct OynatmaSonucu {
  QByteArray cikti;
  int kod = -1;
  QJsonObject medya;            // of the last LOAD
  QList<QJsonObject> loadlar;   // the media of every LOAD of this run
};

// Runs the example program on `hedef` against the receiver (a playing script) until it
// ends; `loadSayisi` LOADs are expected of it.
OynatmaSonucu oynataninSonu(TestAlici &alici, const QString &hedef, qsizetype loadSayisi = 1) {
  OynatmaSonucu s;
  const qsizetype oncekiLoad = alici.turdekiler("LOAD").size();
  QProcess program;
  program.start(QStringLiteral(KAVILO_TELVORA_CAST_PROGRAMI),
                {QStringLiteral("127.0.0.1:%1").arg(alici.port()), hedef, "-v"});
  const bool bitti = bekleKadar(
      [&] {
        s.cikti += program.readAllStandardOutput();
        return program.state() == QProcess::NotRunning;
      },
      90000);
  s.cikti += program.readAllStandardOutput();
  if (!bitti) {
    program.kill();
    program.waitForFinished(5000);
    s.cikti += "\n(no end within 90 s)";
    return s;
  }
  s.kod = program.exitCode();
  const auto loadlar = alici.turdekiler("LOAD");
  for (qsizetype i = oncekiLoad; i < loadlar.size(); ++i)
    s.loadlar << loadlar[i].value("media").toObject();
  if (s.loadlar.size() == loadSayisi)
    s.medya = s.loadlar.last();
  else
    s.cikti += QByteArray("\n(LOADs: ") + QByteArray::number(s.loadlar.size()) + ")";
  return s;
}

// The program played the media to its end: PLAYING, then the player's FINISHED, no error.
void sonunaKadarOynadi(const OynatmaSonucu &s, const char *ad) {
  EXPECT_EQ(s.kod, 0) << ad << "\n" << s.cikti.toStdString();
  EXPECT_TRUE(s.cikti.contains("state: SessionState.playing\n")) << ad << "\n" << s.cikti.toStdString();
  EXPECT_TRUE(s.cikti.endsWith("finished\n")) << ad << "\n" << s.cikti.toStdString();
  EXPECT_TRUE(s.cikti.contains(R"("idleReason":"FINISHED")")) << ad << "\n" << s.cikti.toStdString();
  EXPECT_FALSE(s.cikti.contains(R"("idleReason":"ERROR")")) << ad << "\n" << s.cikti.toStdString();
}

} // namespace

// The example program against a receiver that plays: mpv behind the receiver fetches the
// LOAD's contentId from the program's media server; its playback reports PLAYING and its
// end of file FINISHED. A local MP4 goes as /file/, a local TS as the keyframe playlist.
TEST(TelvoraCastProgrami, OynayanAliciYereldenCekipSonunaKadarOynar) {
  TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  if (QStandardPaths::findExecutable("mpv").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
    GTEST_SKIP() << "mpv/ffmpeg yok";
  alici.betikAyarla("oynatan");
  QTemporaryDir dir;
  const struct {
    const char *ad;
    const char *yolParcasi;
    const char *tur;
  } tablo[] = {{"klip.mp4", "/file/", "video/mp4"}, {"klip.ts", "/synthetic/", "application/x-mpegURL"}};
  for (const auto &satir : tablo) {
    const QString yol = dir.filePath(satir.ad);
    ASSERT_TRUE(kavilo::test::renkliKlip(yol, 3, 1, {320, 240})) << satir.ad;
    const auto s = oynataninSonu(alici, yol);
    sonunaKadarOynadi(s, satir.ad);
    const QString adres = s.medya.value("contentId").toString();
    EXPECT_TRUE(adres.startsWith("http://127.0.0.1:") && adres.contains(satir.yolParcasi)) << adres.toStdString();
    EXPECT_EQ(s.medya.value("contentType").toString(), satir.tur) << satir.ad;
  }
}

// Remote media from nginx, loaded by URL: the LOAD names our loopback server, never the
// origin, and the player's bytes come through it. A remote MP4 goes as /stream/ with its
// own type; a remote TS wrapped in a one-segment playlist; an HLS with alternate audio
// first as the bare pass-through of its master, which the player follows to its end.
TEST(TelvoraCastProgrami, OynayanAliciUzaktakiniSunucumuzdanCekipSonunaKadarOynar) {
  TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  if (QStandardPaths::findExecutable("mpv").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
    GTEST_SKIP() << "mpv/ffmpeg yok";
  kavilo::test::BaslikNginx nginx;
  ASSERT_TRUE(nginx.calisiyor());
  ASSERT_TRUE(kavilo::test::renkliKlip(nginx.klasor() + "/klip.mp4", 3, 1, {320, 240}));
  ASSERT_TRUE(kavilo::test::renkliKlip(nginx.klasor() + "/klip.ts", 3, 2, {320, 240}));
  ASSERT_TRUE(altSesHlsYap(nginx.klasor() + "/aa", 6));
  alici.betikAyarla("oynatan");
  const QString nginxKoku = nginx.adres({});
  const struct {
    const char *ad;
    const char *yolParcasi;
    const char *tur;
    QStringList istekler; // what nginx must have served for it
  } tablo[] = {
      {"klip.mp4", "/stream/", "video/mp4", {"/klip.mp4"}},
      {"klip.ts", "/synthetic/", "application/x-mpegURL", {"/klip.ts"}},
      {"aa/master.m3u8",
       "/stream/",
       "application/x-mpegURL",
       {"/aa/master.m3u8", "/aa/v2.m3u8", "/aa/v2_s0.ts", "/aa/v2_s2.ts"}},
  };
  for (const auto &satir : tablo) {
    const qsizetype once = nginx.satirlar().size();
    const auto s = oynataninSonu(alici, nginx.adres(satir.ad));
    sonunaKadarOynadi(s, satir.ad);
    const QString adres = s.medya.value("contentId").toString();
    EXPECT_TRUE(adres.startsWith("http://127.0.0.1:") && adres.contains(satir.yolParcasi) &&
                !adres.startsWith(nginxKoku))
        << adres.toStdString();
    EXPECT_EQ(s.medya.value("contentType").toString(), satir.tur) << satir.ad;
    QStringList sunulanlar;
    for (const QString &l : nginx.satirlar().mid(once)) {
      sunulanlar << l.section('|', 0, 0);
      // Our server fetched it, not the player (mpv and its libavformat name themselves).
      const QString ajan = l.section('|', 3, 3);
      EXPECT_FALSE(ajan.contains("mpv") || ajan.contains("Lavf")) << satir.ad << " " << l.toStdString();
    }
    for (const QString &istek : satir.istekler)
      EXPECT_TRUE(sunulanlar.contains(istek)) << satir.ad << " " << istek.toStdString() << "\n"
                                              << sunulanlar.join('\n').toStdString();
  }
}

// An HLS with alternate audio whose bare pass-through the receiver refuses: the second
// attempt is the muxed master on our server, which the player follows through the
// variant and the audio group to its end; every byte still comes through our server.
TEST(TelvoraCastProgrami, ReddedilenCiplakAltSesiBirlesikDenemeyleSonunaKadarOynar) {
  TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  if (QStandardPaths::findExecutable("mpv").isEmpty() || QStandardPaths::findExecutable("ffmpeg").isEmpty())
    GTEST_SKIP() << "mpv/ffmpeg yok";
  kavilo::test::BaslikNginx nginx;
  ASSERT_TRUE(nginx.calisiyor());
  ASSERT_TRUE(altSesHlsYap(nginx.klasor() + "/aa", 6));
  alici.betikAyarla("ilki_reddedilen_oynatan");
  const auto s = oynataninSonu(alici, nginx.adres("aa/master.m3u8"), 2);
  sonunaKadarOynadi(s, "aa/master.m3u8");
  ASSERT_EQ(s.loadlar.size(), 2) << s.cikti.toStdString();
  EXPECT_TRUE(s.loadlar[0].value("contentId").toString().contains("/stream/"))
      << s.loadlar[0].value("contentId").toString().toStdString();
  const QString birlesik = s.loadlar[1].value("contentId").toString();
  EXPECT_TRUE(birlesik.startsWith("http://127.0.0.1:") && birlesik.contains("/alt-audio/") &&
              birlesik.endsWith("/master.m3u8"))
      << birlesik.toStdString();
  EXPECT_EQ(s.loadlar[1].value("contentType").toString(), "application/x-mpegURL");
  EXPECT_TRUE(s.cikti.contains("LOAD_FAILED")) << s.cikti.toStdString();
  QStringList sunulanlar;
  for (const QString &l : nginx.satirlar()) {
    sunulanlar << l.section('|', 0, 0);
    const QString ajan = l.section('|', 3, 3);
    EXPECT_FALSE(ajan.contains("mpv") || ajan.contains("Lavf")) << l.toStdString();
  }
  // The muxed segments join a video variant's segments with the audio group's.
  for (const char *istek : {"/aa/master.m3u8", "/aa/v2.m3u8", "/aa/v2_s0.ts", "/aa/v2_s2.ts"})
    EXPECT_TRUE(sunulanlar.contains(istek)) << istek << "\n" << sunulanlar.join('\n').toStdString();
  const bool videoVaryanti = std::any_of(sunulanlar.begin(), sunulanlar.end(), [](const QString &y) {
    return y.startsWith("/aa/v0_s") || y.startsWith("/aa/v1_s");
  });
  EXPECT_TRUE(videoVaryanti) << sunulanlar.join('\n').toStdString();
}
