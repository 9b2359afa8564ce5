// The Chromecast session against the test receiver on loopback.

#include "oturum_yardimcisi.h"

#include "telvora/cast_exception.h"

#include <QJsonDocument>
#include <QTcpServer>

using namespace telvora;
using namespace telvora::test;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

namespace {
const QString medyaNs = QStringLiteral("urn:x-cast:com.google.cast.media");
const QString hbNs = QStringLiteral("urn:x-cast:com.google.cast.tp.heartbeat");

} // namespace

TEST_F(OturumTesti, YalnizVarsayilanOynaticiBaslatmayiTamamlar) {
  // Empty applications, then another app, then the default media player on "web-7".
  alici.betikAyarla("uc_uygulama");
  baglan();
  EXPECT_EQ(oturum->transportId(), "web-7");
  // Three messages are expected: CONNECT to receiver-0, LAUNCH, then a second CONNECT to the
  // launched app's transport. The last may still be on its way back from the receiver process,
  // hence the wait.
  ASSERT_TRUE(bekleKadar([&] { return alici.alinanlar().size() >= 3; }));
  const auto &al = alici.alinanlar();
  EXPECT_EQ(al[0].destinationId, "receiver-0");
  EXPECT_EQ(al[0].payloadUtf8, R"({"type":"CONNECT","origin":{}})");
  EXPECT_EQ(al[1].payloadUtf8, R"({"type":"LAUNCH","appId":"CC1AD845","requestId":1})");
  EXPECT_EQ(al[2].destinationId, "web-7");
  EXPECT_EQ(al[2].nameSpace, "urn:x-cast:com.google.cast.tp.connection");
  EXPECT_EQ(al[0].sourceId, "sender-0");
  EXPECT_EQ(gunlukteSay("INFO Chromecast: connected to Salon, transportId=web-7"), 1);
}

TEST_F(OturumTesti, HerBesSaniyedePingAlicininPingineYanitYokGunlukYok) {
  baglan();
  alici.gonder(hbNs, "receiver-0", R"({"type":"PING"})");
  olaylariIsle(50);
  EXPECT_EQ(alici.turdekiler("PING").size(), 0);
  // 4999 ms and then 1 ms pin the period from both sides: no PING just before five seconds, one
  // exactly at it.
  saat.advance(4999ms);
  olaylariIsle(20);
  EXPECT_EQ(alici.turdekiler("PING").size(), 0);
  saat.advance(1ms);
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("PING").size() == 1; }));
  // Ten more seconds cover two periods, at 10 s and 15 s, so the total goes from 1 to 3.
  saat.advance(10s);
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("PING").size() == 3; }));
  // A reply to the receiver's PING would have gone out before these later pings on the same
  // ordered connection, so zero here means none was sent.
  EXPECT_EQ(alici.turdekiler("PONG").size(), 0);
  EXPECT_EQ(gunlukteSay("type=PING"), 0);
  for (const auto &m : alici.alinanlar())
    if (m.nameSpace == hbNs) {
      EXPECT_EQ(m.destinationId, "receiver-0");
    }
}

TEST_F(OturumTesti, OynarkenSaniyedeBirDurumSorusuBostaHicYok) {
  baglan();
  yukle();
  EXPECT_EQ(oturum->state(), SessionState::playing);
  EXPECT_EQ(oturum->mediaSessionId(), 1);
  EXPECT_EQ(vekilKaydi->temizlenenAnahtarlar, QStringList{"t1"});
  for (int i = 1; i <= 3; ++i) {
    saat.advance(1s);
    ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("GET_STATUS").size() == i; })) << i;
  }
  // The default script answers GET_STATUS with PLAYING, so it is silenced before the receiver
  // reports IDLE; otherwise a further answer could set the session playing again.
  alici.betikAyarla("sessiz");
  alici.gonder(medyaNs, "web-1", medyaDurumu(1, "IDLE", std::nullopt, "FINISHED"));
  ASSERT_TRUE(bekleKadar([&] { return oturum->state() == SessionState::idle; }));
  saat.advance(3s);
  olaylariIsle(50);
  EXPECT_EQ(alici.turdekiler("GET_STATUS").size(), 3);
}

TEST_F(OturumTesti, KomutlarAlicininGunlugundeVeKapanisSirasi) {
  baglan();
  // No media session yet: refused, nothing sent.
  const int once = int(alici.alinanlar().size());
  EXPECT_THROW(kavilo::test::tamamla(oturum->setVolume(0.5)), StateError);
  yukle();
  kavilo::test::tamamla(oturum->pause());
  kavilo::test::tamamla(oturum->play());
  // 83500 ms goes out as currentTime 83.5 in seconds, while the log adds whole minutes and
  // seconds: 83 s is 1:23.
  kavilo::test::tamamla(oturum->seek(83500ms));
  kavilo::test::tamamla(oturum->setVolume(0.5));
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("SET_VOLUME").size() == 1; }));
  EXPECT_GT(alici.alinanlar().size(), once);
  EXPECT_EQ(alici.turdekiler("PAUSE").first().value("mediaSessionId").toInt(), 1);
  EXPECT_EQ(alici.turdekiler("SEEK").first().value("currentTime").toDouble(), 83.5);
  EXPECT_EQ(alici.turdekiler("SET_VOLUME").first().value("volume").toObject().value("level").toDouble(), 0.5);
  EXPECT_EQ(gunlukteSay("INFO Chromecast: SEEK to 83.5s (1:23)"), 1);
  EXPECT_EQ(gunlukteSay("INFO Chromecast: SET_VOLUME 0.50"), 1);
  // The receiver's own ids: the media builder numbered LOAD 1, PAUSE 2, PLAY 3, SEEK 4.
  EXPECT_EQ(alici.turdekiler("SEEK").first().value("requestId").toInt(), 4);
  // SET_VOLUME is numbered by a separate counter, where LAUNCH already took 1; that is why it gets
  // 2 although the media commands have reached 4.
  EXPECT_EQ(alici.turdekiler("SET_VOLUME").first().value("requestId").toInt(), 2);

  QList<SessionState> durumlar;
  auto abone = oturum->stateStream().listen([&](const SessionState &s) { durumlar << s; });
  kavilo::test::tamamla(oturum->disconnect());
  EXPECT_EQ(oturum->state(), SessionState::disconnected);
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("CLOSE").size() == 2 || !alici.bagli(); }));
  QStringList kapanis;
  // The list keeps arrival order, which shows the app's channel on web-1 closed before receiver-0.
  for (const auto &m : alici.alinanlar())
    if (m.payloadUtf8.contains("CLOSE"))
      kapanis << m.destinationId;
  EXPECT_EQ(kapanis, (QStringList{"web-1", "receiver-0"}));
  EXPECT_TRUE(vekilKaydi->cagrilar.contains("stop"));
  ASSERT_TRUE(bekleKadar([&] { return durumlar.size() == 1; }));
}

TEST_F(OturumTesti, BaglantiKopuncaTekDisconnectedSonraKapatmaIkinciYaymaz) {
  baglan();
  QList<SessionState> durumlar;
  auto abone = oturum->stateStream().listen([&](const SessionState &s) { durumlar << s; });
  alici.oldur();
  ASSERT_TRUE(bekleKadar([&] { return oturum->state() == SessionState::disconnected; }));
  EXPECT_FALSE(oturum->transportId());
  // The drop has already announced disconnected; disconnect() must still complete, yet add no
  // second event. The short event run afterwards gives a duplicate time to show up.
  kavilo::test::tamamla(oturum->disconnect());
  olaylariIsle(50);
  EXPECT_EQ(durumlar, QList<SessionState>{SessionState::disconnected});
  // The heartbeat and the status polling went with the connection.
  EXPECT_EQ(saat.pendingTimers(), 0);
}

TEST_F(OturumTesti, BaslatmaSessizseZamanAsimiVeSoketKapanir) {
  alici.betikAyarla("sessiz");
  // baglan() would fail the test on an error, so the session is built and started by hand here and
  // its outcome is read from k.
  oturum = oturumYap();
  auto k = arkadaCalistir(oturum->connect());
  // The clock stands still until the LAUNCH has arrived, so the 15 seconds have a known start:
  // 14999 ms must not end the wait, one more must.
  ASSERT_TRUE(bekleKadar([&] { return alici.turdekiler("LAUNCH").size() == 1; }));
  saat.advance(14999ms);
  olaylariIsle(20);
  EXPECT_FALSE(k->bitti);
  saat.advance(1ms);
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  EXPECT_EQ(k->hataMetni(), "Chromecast connect timed out after 15 seconds");
  EXPECT_EQ(oturum->state(), SessionState::disconnected);
  EXPECT_EQ(gunlukteSay("ERROR Chromecast: connect timed out after 15s"), 1);
  ASSERT_TRUE(bekleKadar([&] { return !alici.bagli(); }));
  // Pings may have gone out while the launch was pending, so the count is taken as it stands and
  // only growth over the next 30 seconds fails the test.
  const int pingler = int(alici.turdekiler("PING").size());
  saat.advance(30s);
  olaylariIsle(20);
  EXPECT_EQ(alici.turdekiler("PING").size(), pingler);
  EXPECT_EQ(saat.pendingTimers(), 0);
}

TEST_F(OturumTesti, HicElSikismayanDinleyiciOnSaniyedeHata) {
  // A plain TCP server takes the connection but never answers the TLS handshake, so connecting
  // stalls before a cast message can be sent.
  QTcpServer sessiz;
  ASSERT_TRUE(sessiz.listen(QHostAddress::LocalHost, 0));
  ChromecastSession::Options o;
  o.clock = &saat;
  oturum = std::make_unique<ChromecastSession>(
      CastDevice("x", "Sessiz", CastProtocol::chromecast, QHostAddress::LocalHost, sessiz.serverPort()), o);
  auto k = arkadaCalistir(oturum->connect());
  ASSERT_TRUE(bekleKadar([&] { return sessiz.hasPendingConnections(); }));
  saat.advance(9999ms);
  olaylariIsle(20);
  EXPECT_FALSE(k->bitti);
  saat.advance(1ms);
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  EXPECT_TRUE(k->hataMetni().contains("timed out after 10 s")) << k->hataMetni().toStdString();
  EXPECT_EQ(oturum->state(), SessionState::disconnected);
}

TEST_F(OturumTesti, KapatilanOturumBaglantiyiKapatirHicbirSeyYaymaz) {
  baglan();
  QList<SessionState> durumlar;
  auto abone = oturum->stateStream().listen([&](const SessionState &s) { durumlar << s; });
  // Unlike disconnect(), dispose() drops the connection without a CLOSE to either destination and
  // without a state event.
  oturum->dispose();
  ASSERT_TRUE(bekleKadar([&] { return !alici.bagli(); }));
  alici.gonder(medyaNs, "web-1", medyaDurumu(1, "PLAYING"));
  // Twenty seconds span four ping periods and twenty polling periods, so a timer left behind would
  // have its chance to act.
  saat.advance(20s);
  olaylariIsle(50);
  EXPECT_TRUE(durumlar.isEmpty());
  EXPECT_EQ(alici.turdekiler("CLOSE").size(), 0);
}
