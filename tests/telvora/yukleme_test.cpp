// Loading on the Chromecast session: the two HLS modes, stale reports, the 15 s wait,
// the connection lost during a load, and no proxy at all.

#include "oturum_yardimcisi.h"
#include "servisler/video_klipleri.h"

#include "telvora/cast_exception.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace telvora;
using namespace telvora::test;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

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
  } tablo[] = {{"klip.mp4", "/file/"}, {"klip.ts", "/synthetic/"}};
  for (const auto &satir : tablo) {
    const QString yol = dir.filePath(satir.ad);
    ASSERT_TRUE(kavilo::test::renkliKlip(yol, 3, 1, {320, 240})) << satir.ad;
    const qsizetype oncekiLoad = alici.turdekiler("LOAD").size();
    QProcess program;
    program.start(QStringLiteral(KAVILO_TELVORA_CAST_PROGRAMI),
                  {QStringLiteral("127.0.0.1:%1").arg(alici.port()), yol, "-v"});
    QByteArray cikti;
    ASSERT_TRUE(bekleKadar(
        [&] {
          cikti += program.readAllStandardOutput();
          return program.state() == QProcess::NotRunning;
        },
        90000))
        << satir.ad << "\n"
        << cikti.toStdString();
    cikti += program.readAllStandardOutput();
    EXPECT_EQ(program.exitCode(), 0) << satir.ad << "\n" << cikti.toStdString();
    EXPECT_TRUE(cikti.contains("state: SessionState.playing\n")) << satir.ad << "\n" << cikti.toStdString();
    EXPECT_TRUE(cikti.endsWith("finished\n")) << satir.ad << "\n" << cikti.toStdString();
    // The receiver's player reached the end of the file: no error on the way.
    EXPECT_TRUE(cikti.contains(R"("idleReason":"FINISHED")")) << satir.ad << "\n" << cikti.toStdString();
    EXPECT_FALSE(cikti.contains(R"("idleReason":"ERROR")")) << satir.ad << "\n" << cikti.toStdString();
    const auto loadlar = alici.turdekiler("LOAD");
    ASSERT_EQ(loadlar.size(), oncekiLoad + 1) << satir.ad;
    const QString adres = loadlar.last().value("media").toObject().value("contentId").toString();
    EXPECT_TRUE(adres.startsWith("http://127.0.0.1:") && adres.contains(satir.yolParcasi)) << adres.toStdString();
  }
}
