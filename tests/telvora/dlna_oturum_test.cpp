// The DLNA session against the scripted renderer (tests/destek/dlna_betik.py) on
// loopback, its polls on a manual clock, and against gmediarender in a network namespace
// of the test's own with nginx serving the file.

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/dlna_discovery.h"
#include "telvora/dlna_session.h"

#include "destek/ag_alani.h"
#include "destek/baslik_nginx.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"
#include "kayit_vekili.h"
#include "oturum_yardimcisi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace telvora;
using namespace telvora::test;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

namespace {

// Local files and URLs straight onto the proxy, keeping their type.
class TurKoruyanDonusturucu : public MediaTransformer {
public:
  // The media type passes through unchanged, so the protocolInfo the tests check follows from the
  // type they load and not from a conversion.
  QCoro::Task<TransformedMedia> transform(CastMedia media, MediaProxy &proxy) override {
    co_return TransformedMedia{media.isLocalFile ? proxy.registerFile(media.url)
                                                 : proxy.registerMedia(media.url, media.headers, true),
                               media.type};
  }
};

class DlnaBetigi {
public:
  // The table is written before the process starts, so the script finds it there on its first
  // read.
  explicit DlnaBetigi(const QJsonObject &tablo) {
    yaz(tablo);
    sunucu_ = std::make_unique<kavilo::test::PythonSunucusu>(
        QStringList{QStringLiteral(KAVILO_TELVORA_DESTEK_KLASORU "/dlna_betik.py"), klasor_.filePath("tablo.json"),
                    klasor_.filePath("gunluk.jsonl")},
        QStringLiteral("port (\\d+)"));
  }
  // Replaces the whole table. It may be called while the script runs:
  // KomutSirasindaOkunanDurumKomutuGeriAlmaz swaps the answers between two polls. The data reaches
  // the disk when f is closed at the end of the function.
  void yaz(const QJsonObject &tablo) {
    QFile f(klasor_.filePath("tablo.json"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(tablo).toJson());
  }
  QString adres(const char *yol) const { return sunucu_->adres(QString::fromLatin1(yol)); }
  // Reads the log from the start on each call, so a result is a snapshot and callers compare sizes
  // to find what is new. A file that cannot be opened gives an empty list, and the empty piece
  // after the last newline is dropped.
  QList<QJsonObject> gunluk() const {
    QFile f(klasor_.filePath("gunluk.jsonl"));
    QList<QJsonObject> out;
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray &s : f.readAll().split('\n'))
        if (!s.isEmpty())
          out << QJsonDocument::fromJson(s).object();
    return out;
  }
  // Action names in the order they were logged, repeats included, so tests can check both sequence
  // and count.
  QStringList eylemler() const {
    QStringList out;
    for (const auto &o : gunluk())
      out << o.value("action").toString();
    return out;
  }
  // A later request overwrites an earlier one, so after a seek this is the body of the reload and
  // not of the first load. An action that was not sent gives an empty string.
  QString sonGovde(const QString &eylem) const {
    QString g;
    for (const auto &o : gunluk())
      if (o.value("action").toString() == eylem)
        g = o.value("body").toString();
    return g;
  }

private:
  // Declared before the server, so it is destroyed after it: the script's process object goes
  // first, then the folder it works in.
  QTemporaryDir klasor_;
  std::unique_ptr<kavilo::test::PythonSunucusu> sunucu_;
};

QJsonArray cevap(const QString &govde) { return QJsonArray{QJsonObject{{"body", govde}}}; }
// One answer for each state, in the order the polls are to see them. A single entry can serve many
// polls: in BaslamadanGelenStoppedBitisSayilmaz one STOPPED answers 15 of them.
QJsonArray durumYanitlari(const QStringList &ler) {
  QJsonArray a;
  for (const auto &d : ler)
    a.append(QJsonObject{{"body", "<CurrentTransportState>" + d + "</CurrentTransportState>"}});
  return a;
}
// Each entry is "RelTime|TrackDuration": "0:00:05|01:00:00" reports position 5 s in a track of one
// hour.
QJsonArray konumYanitlari(const QStringList &ler) {
  QJsonArray a;
  for (const auto &d : ler)
    a.append(QJsonObject{{"body", "<RelTime>" + d.section('|', 0, 0) + "</RelTime><TrackDuration>" +
                                      d.section('|', 1, 1) + "</TrackDuration>"}});
  return a;
}

// Gives each test a session on a manual clock with a recording proxy, and collects what its state,
// position, duration and volume streams deliver.
class DlnaOturumu : public ::testing::Test {
protected:
  void SetUp() override {
    CastLogger::setSink([this](const QString &d, const QString &m) { gunluk << d + " " + m; });
    // Shared with the proxy, so the recorded calls can still be read after the session has stopped
    // and dropped it.
    kayit = std::make_shared<KayitVekili::Kayit>();
  }
  // The session goes first, then queued events run, and the sink is cleared last, because it
  // writes into this fixture and the session may still log while it shuts down. The session is
  // null if a test did not get as far as creating one.
  void TearDown() override {
    if (oturum)
      oturum->dispose();
    oturum.reset();
    olaylariIsle(50);
    CastLogger::setSink({});
  }
  // Without sesDenetimi the device has no RenderingControl URL, and the session then neither sends
  // nor polls volume. A poll makes two requests instead of three, which is the number to pass to
  // yokla().
  void kur(DlnaBetigi &tv, bool sesDenetimi = true) {
    StringMap m{{"avTransportControlUrl", tv.adres("/avt")}, {"manufacturer", "Betik"}};
    if (sesDenetimi)
      m.insert("renderingControlUrl", tv.adres("/rc"));
    DlnaSession::Options o;
    o.clock = &saat;
    // The factory captures this copy of the shared pointer and not the fixture itself.
    auto k = kayit;
    o.proxyFactory = [k] { return std::make_unique<KayitVekili>(k); };
    o.transformer = std::make_shared<TurKoruyanDonusturucu>();
    oturum =
        DlnaSession::fromDevice(CastDevice("uuid:t", "Betik TV", CastProtocol::dlna, QHostAddress::LocalHost, 1, m), o);
    // All four subscriptions are made before connect(), so that the changes it causes are
    // collected as well.
    durumAbonesi = oturum->stateStream().listen([this](const SessionState &s) { gecisler << s; });
    konumAbonesi = oturum->positionStream().listen([this](const std::chrono::milliseconds &p) { konumlar << p; });
    sureAbonesi = oturum->durationStream().listen([this](const std::chrono::milliseconds &p) { sureler << p; });
    sesAbonesi = oturum->volumeStream().listen([this](const double &v) { sesler << v; });
    bitir(oturum->connect());
  }
  // Waits until the task has finished, then demands the exact error text, or no error if none is
  // given. An ASSERT that fails here returns only from this helper; the calling test goes on.
  void bitir(QCoro::Task<void> t, const char *beklenenHata = nullptr) {
    auto k = arkadaCalistir(std::move(t));
    ASSERT_TRUE(bekleKadar([&] { return k->bitti; }, 30000));
    if (beklenenHata)
      EXPECT_EQ(k->hataMetni().toStdString(), beklenenHata);
    else
      ASSERT_FALSE(k->hata) << k->hataMetni().toStdString();
  }
  // One poll tick, waited for to its end.
  void yokla(DlnaBetigi &tv, int eylemSayisi) {
    // The requests are counted relative to the log's size before the tick, so earlier loads and
    // polls do not matter. eylemSayisi is the least number to wait for.
    const auto once = tv.gunluk().size();
    saat.advance(1s);
    ASSERT_TRUE(bekleKadar([&] { return tv.gunluk().size() >= once + eylemSayisi; }, 20000));
    // A request is in the log before its answer has been handled, as the delayed answer in
    // KomutSirasindaOkunanDurumKomutuGeriAlmaz shows. This gives the session time to take in the
    // last one.
    olaylariIsle(100);
  }

  // Declared before the session, which keeps a pointer to it through its options, so the clock is
  // destroyed later.
  ManualClock saat;
  QStringList gunluk;
  std::shared_ptr<KayitVekili::Kayit> kayit;
  std::unique_ptr<DlnaSession> oturum;
  QList<SessionState> gecisler;
  QList<std::chrono::milliseconds> konumlar;
  QList<std::chrono::milliseconds> sureler;
  QList<double> sesler;
  Subscription durumAbonesi, konumAbonesi, sureAbonesi, sesAbonesi;
};

} // namespace

TEST(DlnaOturumuKurulus, AVTransportAdresiOlmayanAygit) {
  // The key is present but its value is empty, which counts as missing. The message still lists it
  // among the available keys, and lists them in the order given here, not sorted.
  const CastDevice d("uuid:x", "Salon", CastProtocol::dlna, QHostAddress("10.0.0.2"), 49152,
                     {{"manufacturer", "M"}, {"avTransportControlUrl", ""}, {"modelName", "X"}});
  try {
    DlnaSession::fromDevice(d);
    // Only this exception type is accepted; another one would leave the test body and fail it.
    FAIL();
  } catch (const std::invalid_argument &e) {
    EXPECT_EQ(std::string(e.what()),
              "CastDevice \"Salon\" is missing the DLNA AVTransport control URL in its metadata. This usually means "
              "the device was not discovered by DlnaDiscoveryProvider, or the device description XML did not contain "
              "an AVTransport service. Expected metadata key: \"avTransportControlUrl\". Available metadata keys: "
              "[manufacturer, avTransportControlUrl, modelName]");
  }
}

TEST_F(DlnaOturumu, YerelDosyaYuklenirYoklanirVeDurunca) {
  // Three polls are scripted, one for each transport state. The "*" entry answers the actions
  // without an entry of their own, here SetAVTransportURI and Play.
  DlnaBetigi tv(QJsonObject{{"GetPositionInfo", konumYanitlari({"0:00:05|00:00:01", "0:00:06|01:00:00"})},
                            {"GetTransportInfo", durumYanitlari({"TRANSITIONING", "PAUSED_PLAYBACK", "STOPPED"})},
                            {"GetVolume", cevap("<CurrentVolume>40</CurrentVolume>")},
                            {"*", cevap("<ok/>")}});
  kur(tv);
  QTemporaryDir d;
  QFile f(d.filePath("v.mp4"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The size is chosen to be recognised in the metadata below, where it must appear as 1234.
  f.write(QByteArray(1234, 'v'));
  f.close();
  // The known duration of 2 h must show up as 02:00:00, and the ampersand in the title tests the
  // escaping.
  bitir(oturum->loadMedia({f.fileName(), CastMediaType::mp4, true, {}, "Tatil & Deniz", 2h, {}}));
  EXPECT_EQ(oturum->state(), SessionState::playing);
  EXPECT_EQ(tv.eylemler(), QStringList({"SetAVTransportURI", "Play"}));
  const QString yukleme = tv.sonGovde("SetAVTransportURI");
  // The DIDL metadata travels as text inside the SOAP body, so its own quotes arrive escaped.
  EXPECT_TRUE(yukleme.contains("size=&quot;1234&quot;")) << yukleme.toStdString();
  EXPECT_TRUE(yukleme.contains("duration=&quot;02:00:00&quot;"));
  // OP=01 announces seeking by byte range and not by time, which suits a file of known size.
  EXPECT_TRUE(yukleme.contains("DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;"));
  // Escaped twice: once as a title inside the DIDL document, and again when that document is put
  // into the SOAP body.
  EXPECT_TRUE(yukleme.contains("Tatil &amp;amp; Deniz"));
  // The first call the proxy sees is its start, on the loopback address, since the device is on
  // loopback too.
  EXPECT_EQ(kayit->cagrilar.value(0), "start 127.0.0.1");
  EXPECT_TRUE(oturum->isPolling());

  // First tick: TrackDuration 1 s against a known 2 h is not reported; TRANSITIONING
  // changes nothing; the volume arrives as 0.4.
  yokla(tv, 3);
  // value() on an empty list returns 0 ms, so a missing position fails the check instead of
  // stopping the program as last() could.
  EXPECT_EQ(konumlar.value(konumlar.size() - 1), 5s);
  EXPECT_EQ(sureler, QList<std::chrono::milliseconds>({2h}));
  EXPECT_EQ(oturum->state(), SessionState::playing);
  EXPECT_EQ(sesler.value(0), 0.4);
  yokla(tv, 3);
  // An hour is plausible where 1 s was not, so the renderer's figure now replaces the 2 h given at
  // load.
  EXPECT_EQ(sureler.value(sureler.size() - 1), 1h);
  EXPECT_EQ(oturum->state(), SessionState::paused);
  // The third poll reads STOPPED after PAUSED_PLAYBACK has been seen, so no grace period applies
  // and the session goes idle.
  yokla(tv, 3);
  ASSERT_TRUE(bekleKadar([&] { return oturum->state() == SessionState::idle; }));
  EXPECT_FALSE(oturum->isPolling());
  const auto sonra = tv.gunluk().size();
  // Three seconds would mean three more polls. The log must not grow, which shows that the timer
  // has really stopped and not only the flag.
  saat.advance(3s);
  olaylariIsle(300);
  EXPECT_EQ(tv.gunluk().size(), sonra);
  EXPECT_TRUE(gunluk.contains("INFO DLNA: device reported STOPPED, transitioning to idle"));
}

// A poll whose transport state was read while a Pause went out, and answers after it,
// does not undo the pause: the renderer may have answered PLAYING before the Pause took.
TEST_F(DlnaOturumu, KomutSirasindaOkunanDurumKomutuGeriAlmaz) {
  DlnaBetigi tv(QJsonObject{{"GetPositionInfo", konumYanitlari({"0:00:05|01:00:00"})},
                            {"GetTransportInfo", durumYanitlari({"PLAYING"})},
                            {"*", cevap("<ok/>")}});
  kur(tv, false);
  bitir(oturum->loadMedia({"/v.mp4", CastMediaType::mp4, true, {}, {}, {}, {}}));
  // This ordinary poll puts the first GetTransportInfo answer into the log, which is why two are
  // waited for further down.
  yokla(tv, 2);
  ASSERT_EQ(oturum->state(), SessionState::playing);
  // The next poll's GetTransportInfo answers PLAYING 1.5 s late; the Pause goes out meanwhile.
  tv.yaz(QJsonObject{{"GetPositionInfo", konumYanitlari({"0:00:06|01:00:00"})},
                     {"GetTransportInfo", QJsonArray{QJsonObject{
                                              {"body", "<CurrentTransportState>PLAYING</CurrentTransportState>"},
                                              {"delay", 1.5}}}},
                     {"*", cevap("<ok/>")}});
  // The earlier poll logged a GetTransportInfo as well, so only actions after this index prove
  // that the new request is out.
  const auto once = tv.gunluk().size();
  saat.advance(1s);
  // From here the script holds the answer back for 1.5 s of real time. The Pause has to be sent
  // and finished within that window, so yokla() with its extra waiting is not used.
  ASSERT_TRUE(bekleKadar([&] { return tv.eylemler().mid(once).contains("GetTransportInfo"); }, 20000));
  bitir(oturum->pause());
  EXPECT_EQ(oturum->state(), SessionState::paused);
  // Once the late answer is in (its poll logs every GetTransportInfo answer):
  auto yanitlar = [&] {
    return std::count_if(gunluk.begin(), gunluk.end(),
                         [](const QString &l) { return l.contains("DLNA: GetTransportInfo response:"); });
  };
  ASSERT_TRUE(bekleKadar([&] { return yanitlar() >= 2; }, 20000));
  olaylariIsle(100);
  EXPECT_EQ(oturum->state(), SessionState::paused);
  EXPECT_TRUE(gunluk.contains("DEBUG DLNA: transport state read across a command, ignored"));
  // Looks at the transitions from the last paused onward: the final state alone would not reveal a
  // short jump to playing and back.
  EXPECT_FALSE(gecisler.mid(gecisler.lastIndexOf(SessionState::paused)).contains(SessionState::playing));
}

// STOPPED before the renderer ever played is not the end for 15 s after the load (once
// PAUSED or PLAYING was seen it is at once: YerelDosyaYuklenirYoklanirVeDurunca).
TEST_F(DlnaOturumu, BaslamadanGelenStoppedBitisSayilmaz) {
  DlnaBetigi tv(QJsonObject{{"GetPositionInfo", konumYanitlari({"0:00:00|00:00:00"})},
                            {"GetTransportInfo", durumYanitlari({"STOPPED"})},
                            {"*", cevap("<ok/>")}});
  kur(tv, false);
  bitir(oturum->loadMedia({"/v.mp4", CastMediaType::mp4, true, {}, {}, {}, {}}));
  // Thirteen polls of 1 s each, all reading STOPPED, leave the session at 13 s and still inside
  // the 15 s grace.
  for (int i = 0; i < 13; ++i)
    yokla(tv, 2);
  EXPECT_EQ(oturum->state(), SessionState::playing);
  EXPECT_TRUE(oturum->isPolling());
  yokla(tv, 2); // 14 s
  yokla(tv, 2); // 15 s: the grace is over
  ASSERT_TRUE(bekleKadar([&] { return oturum->state() == SessionState::idle; }));
  EXPECT_FALSE(oturum->isPolling());
}

TEST_F(DlnaOturumu, ParcaliAkisZamanlaYenidenBaslar) {
  // TrackDuration 00:00:00 stands for an unknown length, as with a live stream, and RelTime stays
  // at 5 s for each poll.
  DlnaBetigi tv(QJsonObject{{"GetPositionInfo", konumYanitlari({"0:00:05|00:00:00"})},
                            {"GetTransportInfo", durumYanitlari({"PLAYING"})},
                            {"*", cevap("<ok/>")}});
  kur(tv, false);
  bitir(oturum->loadMedia({"https://origin/live/master.m3u8?k=1", CastMediaType::hls, false, {}, {}, {}, {}}));
  // An HLS source goes to the renderer as one continuous stream through the proxy, so it has
  // neither a size nor byte positions to seek to.
  EXPECT_TRUE(oturum->isPipedStream());
  const QString yukleme = tv.sonGovde("SetAVTransportURI");
  // OP=10 announces seeking by time and not by byte range, the reverse of the local file.
  EXPECT_TRUE(yukleme.contains("DLNA.ORG_OP=10;")) << yukleme.toStdString();
  EXPECT_FALSE(yukleme.contains("duration=")) << "no duration known or probed";
  EXPECT_FALSE(yukleme.contains("size="));
  EXPECT_TRUE(kayit->cagrilar.contains("ts-stream https://origin/live/master.m3u8?k=1"));
  // Kept from before the seeks, as the base to which each start time has to be added.
  const QString url = *oturum->currentUrl();

  bitir(oturum->seek(600s));
  // The load's own SetAVTransportURI and Play are skipped by mid(2). A seek sends no Seek action
  // but stops the renderer and loads the stream again from the new time.
  EXPECT_EQ(tv.eylemler().mid(2), QStringList({"Stop", "SetAVTransportURI", "Play"}));
  // The closing res tag directly after the time shows that nothing else was appended to the URL.
  EXPECT_TRUE(tv.sonGovde("SetAVTransportURI").contains(url + "?t=600.000&lt;/res&gt;"))
      << tv.sonGovde("SetAVTransportURI").toStdString();
  yokla(tv, 2);
  // After the restart the renderer counts from zero, so the session adds the start time: 600 s + 5
  // s = 605 s.
  EXPECT_EQ(konumlar.value(konumlar.size() - 1), 605s);
  bitir(oturum->seek(30500ms));
  const QString ikinci = tv.sonGovde("SetAVTransportURI");
  // The new time replaces the old one. Built on the URL of the previous seek, it would still carry
  // t=600.000.
  EXPECT_TRUE(ikinci.contains(url + "?t=30.500&lt;/res&gt;")) << ikinci.toStdString();
  EXPECT_EQ(ikinci.count("t="), 2) << "once in CurrentURI, once in the metadata";
  // No RenderingControl: volume is neither sent nor polled.
  bitir(oturum->setVolume(0.5));
  EXPECT_FALSE(tv.eylemler().contains("SetVolume"));
  EXPECT_FALSE(tv.eylemler().contains("GetVolume"));
  EXPECT_TRUE(sesler.isEmpty());
}

TEST_F(DlnaOturumu, HatalarVeKopma) {
  // SetAVTransportURI is accepted through "*" and only Play fails, so the load breaks off halfway
  // and the session has to return to idle without polling.
  DlnaBetigi tv(QJsonObject{{"Play", QJsonArray{QJsonObject{{"status", 500}, {"body", "<s:Fault/>"}}}},
                            {"Stop", QJsonArray{QJsonObject{{"status", 500}, {"body", "<s:Fault/>"}}}},
                            {"*", cevap("<ok/>")}});
  kur(tv);
  bitir(oturum->loadMedia({"/yok/v.mkv", CastMediaType::mkv, true, {}, {}, {}, {}}),
        "ProtocolException(dlna): DLNA SOAP error: HTTP 500");
  EXPECT_EQ(oturum->state(), SessionState::idle);
  EXPECT_FALSE(oturum->isLoading());
  EXPECT_FALSE(oturum->isPolling());
  // The MIME type is followed directly by OP=01: unlike mp4, this type is sent without a
  // DLNA.ORG_PN profile.
  EXPECT_TRUE(tv.sonGovde("SetAVTransportURI").contains("video/x-matroska:DLNA.ORG_OP=01;"));
  // NaN is dropped without a request, while 1.7 is limited to 1.0 and sent as 100. The count of
  // one SetVolume below covers both.
  bitir(oturum->setVolume(std::nan("")));
  bitir(oturum->setVolume(1.7));
  EXPECT_TRUE(tv.sonGovde("SetVolume").contains("<DesiredVolume>100</DesiredVolume>"));
  EXPECT_EQ(tv.eylemler().count("SetVolume"), 1);
  // The renderer refuses Stop as well, yet disconnect() finishes without an error: the failure
  // becomes a warning, and the proxy is stopped all the same.
  bitir(oturum->disconnect());
  EXPECT_EQ(oturum->state(), SessionState::disconnected);
  EXPECT_TRUE(gunluk.contains(
      "WARNING DLNA: error sending Stop during disconnect: ProtocolException(dlna): DLNA SOAP error: HTTP 500"));
  EXPECT_TRUE(kayit->cagrilar.contains("stop"));
}

TEST_F(DlnaOturumu, VekilsizYuklemeHicbirSeyGondermez) {
  DlnaBetigi tv(QJsonObject{{"*", cevap("<ok/>")}});
  StringMap m{{"avTransportControlUrl", tv.adres("/avt")}};
  DlnaSession::Options o;
  o.clock = &saat;
  // A factory may return null. kur() is not used here because it would install the recording
  // proxy.
  o.proxyFactory = [] { return std::unique_ptr<MediaProxy>(); };
  oturum = DlnaSession::fromDevice(CastDevice("uuid:t", "TV", CastProtocol::dlna, QHostAddress::LocalHost, 1, m), o);
  bitir(oturum->connect());
  bitir(oturum->loadMedia({"/v.mp4", CastMediaType::mp4, true, {}, {}, {}, {}}), "CastException: MediaProxy yok");
  EXPECT_EQ(oturum->state(), SessionState::idle);
  // Leaves time for a stray request to reach the log before it is checked to be empty.
  olaylariIsle(100);
  EXPECT_TRUE(tv.eylemler().isEmpty());
}

namespace {

// A proxy whose files are nginx's: each registered file is linked into nginx's folder.
class NginxVekili : public MediaProxy {
public:
  // Keeps only a reference, so the nginx object must outlive the proxy and the session that owns
  // it.
  explicit NginxVekili(kavilo::test::BaslikNginx &n) : n_(n) {}
  QCoro::Task<void> start(QString) override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
  QString registerFile(const QString &path) override {
    // A new number for each registration, because QFile::copy does not overwrite an existing file.
    // The name ends in .mp4 whatever the source is called.
    const QString ad = QStringLiteral("f%1.mp4").arg(++sayac_);
    QFile::copy(path, n_.klasor() + "/" + ad);
    return n_.adres(ad);
  }
  // Remote URLs are handed back unchanged, here and in the methods below. The test loads only a
  // local file, so registerFile() does the real work.
  QString registerMedia(const QString &url, const StringMap &, bool) override { return url; }
  QString registerHlsAsStream(const QString &url, const StringMap &) override { return url; }
  QCoro::Task<std::optional<QString>> registerAltAudioMuxed(StringMap, QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<std::chrono::milliseconds>> probeHlsDuration(QString, StringMap) override {
    co_return std::nullopt;
  }
  QString wrapInHlsPlaylist(const QString &url, std::optional<std::chrono::milliseconds>) override { return url; }
  QCoro::Task<QString> wrapLocalFileAsHls(QString u, QString, std::optional<double>) override { co_return u; }
  void cleanupPreviousMedia(const QString &) override {}
  QByteArray patPmtPrefix() const override { return {}; }
  void setPatPmtPrefix(QByteArray) override {}

private:
  kavilo::test::BaslikNginx &n_;
  int sayac_ = 0;
};

} // namespace

// gmediarender, an independent renderer: the file loads with its size and OP=01, plays,
// reports RelTime, pauses, seeks, takes a volume and ends in STOPPED (idle).
TEST(DlnaOturumuGercek, GmediarenderOynatir) {
  // Both programs are looked up before the namespace is entered: the renderer under test, and
  // ffmpeg, which makes the video.
  for (const char *p : {"gmediarender", "ffmpeg"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty())
      GTEST_SKIP() << p << " yok: bağımsız DLNA oturum testi atlandı";
  if (!kavilo::test::agAlanindaMi()) {
    kavilo::test::agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(kavilo::test::agAlaniniKur());
  kavilo::test::BaslikNginx nginx;
  if (!nginx.calisiyor())
    GTEST_SKIP() << "nginx yok";
  QTemporaryDir d;
  const QString video = d.filePath("v.mp4");
  QProcess ff;
  // Six seconds of test picture and tone, long enough to play, pause and seek, short enough to
  // reach the end. With faststart the index is at the front of the file, so playback can begin
  // before the rest has been read.
  ff.start("ffmpeg", {"-v",         "error",
                      "-f",         "lavfi",
                      "-i",         "testsrc=size=320x240:rate=25:duration=6",
                      "-f",         "lavfi",
                      "-i",         "sine=duration=6",
                      "-c:v",       "libx264",
                      "-preset",    "ultrafast",
                      "-pix_fmt",   "yuv420p",
                      "-c:a",       "aac",
                      "-shortest",  "-movflags",
                      "+faststart", video});
  ASSERT_TRUE(ff.waitForFinished(60000) && ff.exitCode() == 0) << ff.readAllStandardError().constData();

  QProcess tv;
  tv.setProcessChannelMode(QProcess::MergedChannels);
  // With sync=true the sinks throw the output away but keep to the clock, so positions advance in
  // real time and the file takes its true length to end.
  tv.start(QStringLiteral("gmediarender"),
           {"-I", "kv1", "-p", "49494", "-f", "Test TV", "-u", "0a1b2c3d-0000-4000-8000-000000000003",
            "--gstout-videopipe", "fakesink sync=true", "--gstout-audiopipe", "fakesink sync=true"});
  QByteArray cikti;
  ASSERT_TRUE(bekleKadar(
      [&] {
        cikti += tv.readAll();
        return cikti.contains("Ready for rendering");
      },
      60000))
      << cikti.constData();
  QStringList gunluk;
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });

  DlnaDiscoveryProvider kesif;
  kesif.setSearchTarget(QHostAddress("10.77.1.2"), 1900);
  // Declared outside the block, so the result outlives the stream and the subscription that fill
  // it.
  DeviceList bulunan;
  {
    auto akis = kesif.startDiscovery(8s);
    auto abone = akis->listen([&](const DeviceList &l) { bulunan = l; });
    ASSERT_TRUE(bekleKadar([&] { return !bulunan.isEmpty(); }, 20000));
    kesif.stopDiscovery();
  }
  DlnaSession::Options o;
  // The system clock, since the polls have to keep pace with a renderer that plays in real time.
  o.clock = &Clock::system();
  o.proxyFactory = [&nginx] { return std::make_unique<NginxVekili>(nginx); };
  o.transformer = std::make_shared<TurKoruyanDonusturucu>();
  auto oturum = DlnaSession::fromDevice(bulunan[0], o);
  QList<std::chrono::milliseconds> konumlar;
  QList<double> sesler;
  auto ka = oturum->positionStream().listen([&](const std::chrono::milliseconds &p) { konumlar << p; });
  auto sa = oturum->volumeStream().listen([&](const double &v) { sesler << v; });
  // Returns the error text, and an empty string means success, so the calls below can ASSERT on it
  // in the test body itself and stop there.
  auto bitir = [](QCoro::Task<void> t) {
    auto k = arkadaCalistir(std::move(t));
    EXPECT_TRUE(bekleKadar([&] { return k->bitti; }, 30000));
    return k->hataMetni();
  };
  ASSERT_EQ(bitir(oturum->connect()), "");
  ASSERT_EQ(bitir(oturum->loadMedia({video, CastMediaType::mp4, true, {}, "Deneme", {}, {}})), "");
  const QString boyut = QString::number(QFileInfo(video).size());
  // No duration was given, and the summary shows it as YOK; the file is still offered with byte
  // seeking.
  EXPECT_TRUE(gunluk.join('\n').contains("DLNA: DIDL özet → duration=YOK · protocolInfo=http-get:*:video/mp4:"
                                         "DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;"));
  // A position of at least 1 s proves that the renderer is playing before it is paused.
  ASSERT_TRUE(bekleKadar([&] { return !konumlar.isEmpty() && konumlar.last() >= 1s; }, 20000))
      << (cikti + tv.readAll()).constData();
  ASSERT_EQ(bitir(oturum->pause()), "");
  EXPECT_EQ(oturum->state(), SessionState::paused);
  ASSERT_EQ(bitir(oturum->setVolume(0.4)), "");
  // A second value is demanded, so a single report is not enough. The comparison is fuzzy because
  // the volume travels as a whole number: 0.4 goes out as 40 and is divided again.
  ASSERT_TRUE(bekleKadar([&] { return sesler.size() >= 2 && qFuzzyCompare(sesler.last(), 0.4); }, 20000));
  ASSERT_EQ(bitir(oturum->play()), "");
  // From 3 s about half of the 6 s file is left. The renderer then reports STOPPED by itself,
  // which has to bring the session to idle.
  ASSERT_EQ(bitir(oturum->seek(3s)), "");
  ASSERT_TRUE(bekleKadar([&] { return oturum->state() == SessionState::idle; }, 30000))
      << gunluk.join('\n').toStdString();
  EXPECT_FALSE(oturum->isPolling());
  EXPECT_FALSE(gunluk.join('\n').contains("ERROR"));
  bitir(oturum->disconnect());
  oturum->dispose();
  // Cleared after dispose(), so the session's last messages are still collected, and before the
  // list goes out of scope.
  CastLogger::setSink({});
  tv.terminate();
  if (!tv.waitForFinished(5000))
    tv.kill();
  tv.waitForFinished();
  // The size in the metadata must be that of the real file on disk, measured above with QFileInfo.
  EXPECT_TRUE(gunluk.join('\n').contains("size=&quot;" + boyut + "&quot;")) << boyut.toStdString();
}
