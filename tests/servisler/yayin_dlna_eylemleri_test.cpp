// The controller's own DLNA actions against the scripted renderer
// (tests/destek/dlna_betik.py) and a renderer found by its typed address (python's
// http.server serving a description).

#include "servisler/medya/yayin_dlna_eylemleri.h"
#include "servisler/medya/yayin_gorselleri.h"

#include "destek/dlna_betigi.h"
#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::DlnaBetigi;

namespace {

// Turns a list of transport states into the scripted replies for GetTransportInfo, in order. A
// script may be shorter than the number of requests: the single "PLAYING" below has to serve four
// polls, so the last reply goes on being given.
QJsonArray durumlar(const QStringList &l) {
  QJsonArray a;
  for (const auto &d : l)
    a.append(QJsonObject{{"body", "<CurrentTransportState>" + d + "</CurrentTransportState>"}});
  return a;
}
// The accepting reply. Tests put it under "*" for actions they do not script, and reuse tamam[0]
// as one entry of a longer script.
const QJsonArray tamam{QJsonObject{{"body", "<ok/>"}}};
const QJsonObject red{{"status", 500}, {"body", "<s:Fault/>"}};

// What a started task left behind. Wait for bitti before reading the rest: deger is filled when
// the task returned, hata when it threw a std::exception.
template <typename T>
struct Sonucu {
  bool bitti = false;
  // T can itself be optional, as with sesOku. The outer optional then says that the task returned,
  // the inner one whether there was an answer.
  std::optional<T> deger;
  QString hata;
};

// Starts a task without waiting for it and hands back the place its outcome will appear in. The
// wrapper coroutine and the test share that result, so it lives as long as either still needs it.
// The test then polls bitti through bekleKadar.
template <typename T>
std::shared_ptr<Sonucu<T>> calistir(QCoro::Task<T> t) {
  auto s = std::make_shared<Sonucu<T>>();
  // The lambda captures nothing and takes the task and result as parameters, because a coroutine
  // keeps its parameters in its own frame. Captures would live in the temporary lambda object,
  // which is gone after this statement while the coroutine may still be suspended.
  [](QCoro::Task<T> t, std::shared_ptr<Sonucu<T>> s) -> QCoro::Task<void> {
    try {
      s->deger = co_await std::move(t);
    } catch (const std::exception &e) {
      s->hata = QString::fromUtf8(e.what());
    }
    // Set last, after both the normal and the throwing path, so that a poller that sees true also
    // finds deger or hata in its final state.
    s->bitti = true;
  }(std::move(t), s);
  return s;
}

// std::optional<void> does not exist, so a task without a value is wrapped in one that returns
// true. An exception passes through the wrapper and still ends up in hata.
std::shared_ptr<Sonucu<bool>> calistir(QCoro::Task<void> t) {
  return calistir([](QCoro::Task<void> t) -> QCoro::Task<bool> {
    co_await std::move(t);
    co_return true;
  }(std::move(t)));
}

} // namespace

TEST(YayinDlnaEylemleri, AdresAdaylari) {
  // The description paths tried for a bare host, in this order. The order is part of the
  // comparison.
  const auto yollar = [](const QString &k) {
    return QStringList{"http://" + k + "/desc.xml", "http://" + k + "/description.xml", "http://" + k + "/rootDesc.xml",
                       "http://" + k + "/dmr/DeviceDescription.xml"};
  };
  const std::vector<std::pair<QString, QStringList>> tablo = {
      {"", {}},
      {"   ", {}},
      {"10.77.2.2", yollar("10.77.2.2:49152")},
      {" 10.77.2.2:1400 ", yollar("10.77.2.2:1400")},
      // Any text with "/" that starts with "http" is a URL of its own.
      {"http://10.77.2.2", {"http://10.77.2.2"}},
      {"https://10.77.2.2:8080/", {"https://10.77.2.2:8080/"}},
      {"10.77.2.2:1400/", yollar("10.77.2.2:1400")},
      {"http://10.77.2.2:1400/x.xml", {"http://10.77.2.2:1400/x.xml"}},
      {"10.77.2.2/x.xml", {}},
  };
  for (const auto &[metin, beklenen] : tablo)
    EXPECT_EQ(yayin_dlna::adresAdaylari(metin), beklenen) << metin.toStdString();
}

// The TV clear: Stop, 0.7 s, GetTransportInfo, up to four times, then the empty
// transport and a last Stop.
TEST(YayinDlnaEylemleri, TvyiBosBirakma) {
  const QString stop = "Stop", gti = "GetTransportInfo", set = "SetAVTransportURI";
  struct Durum {
    QStringList cevaplar;
    QStringList beklenen;
  };
  // NO_MEDIA_PRESENT ends the polling at once. STOPPED ends it after a second round, and PLAYING
  // uses up the four rounds. In each row the same two closing actions follow.
  const std::vector<Durum> tablo = {
      {{"NO_MEDIA_PRESENT"}, {stop, gti, set, stop}},
      {{"STOPPED"}, {stop, gti, stop, gti, set, stop}},
      {{"PLAYING"}, {stop, gti, stop, gti, stop, gti, stop, gti, set, stop}},
  };
  for (const auto &d : tablo) {
    DlnaBetigi tv(QJsonObject{{"GetTransportInfo", durumlar(d.cevaplar)}, {"*", tamam}});
    telvora::DlnaHttpClient istemci;
    // Runs with the default waits, since the spacing of the requests is measured below. The
    // PLAYING row therefore takes about 4 × 0.7 = 2.8 s.
    auto s = calistir(yayin_dlna::tvdeDurdur(istemci, tv.cihaz()));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    EXPECT_EQ(tv.eylemler(), d.beklenen) << d.cevaplar.join(',').toStdString();
    const auto g = tv.gunluk();
    // Compares the time of each GetTransportInfo with the entry before it, which is the Stop of
    // the same round. The bound of 0.65 s leaves 50 ms of slack under the 0.7 s wait.
    for (qsizetype i = 1; i < g.size(); ++i) {
      if (g[i].value("action").toString() == gti) {
        EXPECT_GE(g[i].value("t").toDouble() - g[i - 1].value("t").toDouble(), 0.65);
      }
    }
    // The entry before the last is the clearing SetAVTransportURI, as a Stop closes the sequence.
    // Its whole body is compared: both the URI and its metadata have to be present and empty.
    EXPECT_EQ(g.value(g.size() - 2).value("body").toString(),
              telvora::DlnaSoapBuilder::wrapSoap(
                  telvora::dlna::avTransportService, set,
                  "<InstanceID>0</InstanceID><CurrentURI></CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"));
  }
  // A TV that answers nothing but errors still gets its four attempts and the clear.
  DlnaBetigi bozuk(QJsonObject{{"*", QJsonArray{red}}});
  telvora::DlnaHttpClient istemci;
  // Only the first wait is given here, to shorten the pause between Stop and the state query.
  auto s = calistir(yayin_dlna::tvdeDurdur(istemci, bozuk.cihaz(), {100ms}));
  ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
  EXPECT_TRUE(s->hata.isEmpty());
  // Four rounds of Stop and GetTransportInfo make 8, and the clearing SetAVTransportURI and last
  // Stop bring it to 10. An HTTP 500 neither ends the rounds early nor reaches the caller.
  EXPECT_EQ(bozuk.eylemler().size(), 10);
}

TEST(YayinDlnaEylemleri, FotoYuklemeBirKezYenidenDener) {
  const QString url = "http://127.0.0.1:9/f/0123456789abcdef.jpg";
  {
    // The first load is refused and the second accepted, so the log must show one Stop between the
    // two loads and a Play after the accepted one.
    DlnaBetigi tv(QJsonObject{{"SetAVTransportURI", QJsonArray{red, tamam[0]}}, {"*", tamam}});
    telvora::DlnaHttpClient istemci;
    auto s = calistir(yayin_dlna::fotoYukle(istemci, tv.cihaz(), url));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    EXPECT_TRUE(s->hata.isEmpty()) << s->hata.toStdString();
    EXPECT_EQ(tv.eylemler(), QStringList({"SetAVTransportURI", "Stop", "SetAVTransportURI", "Play"}));
    EXPECT_EQ(tv.gunluk()[0].value("body").toString(), yayin_gorselleri::dlnaFotoZarfi(url));
  }
  {
    // The single refusal is repeated for both loads, and the Stop between them is refused as well.
    // The failed Stop does not prevent the second load; it is the failing load that reaches the
    // caller, and no Play follows it.
    DlnaBetigi tv(QJsonObject{{"SetAVTransportURI", QJsonArray{red}}, {"Stop", QJsonArray{red}}, {"*", tamam}});
    telvora::DlnaHttpClient istemci;
    auto s = calistir(yayin_dlna::fotoYukle(istemci, tv.cihaz(), url));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    EXPECT_TRUE(s->hata.contains("DLNA SOAP error: HTTP 500")) << s->hata.toStdString();
    EXPECT_EQ(tv.eylemler(), QStringList({"SetAVTransportURI", "Stop", "SetAVTransportURI"}));
  }
  {
    // After a video: stopped first (a Stop refused does not hold the picture back).
    DlnaBetigi tv(QJsonObject{{"Stop", QJsonArray{red}}, {"*", tamam}});
    telvora::DlnaHttpClient istemci;
    // The last argument asks for a Stop ahead of the first load. The load is accepted here, so the
    // log holds that one Stop and no retry.
    auto s = calistir(yayin_dlna::fotoYukle(istemci, tv.cihaz(), url, true));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    EXPECT_TRUE(s->hata.isEmpty()) << s->hata.toStdString();
    EXPECT_EQ(tv.eylemler(), QStringList({"Stop", "SetAVTransportURI", "Play"}));
  }
  // No AVTransport: the fixed state error.
  telvora::DlnaHttpClient istemci;
  // This device is built without metadata, so it has no AVTransport control URL to send to. The
  // task has to end with an error instead of waiting for a network timeout.
  auto s = calistir(yayin_dlna::fotoYukle(
      istemci, telvora::CastDevice("x", "x", telvora::CastProtocol::dlna, QHostAddress::LocalHost, 1), url));
  ASSERT_TRUE(bekleKadar([&] { return s->bitti; }));
  EXPECT_EQ(s->hata, "AVTransport yok");
}

TEST(YayinDlnaEylemleri, SesOkumaVeGonderme) {
  // Three replies for three reads: 40 becomes 0.4, -5 is raised to 0.0, and the HTTP 500 gives no
  // volume. The expected values in the loop below must stay in this order.
  DlnaBetigi tv(QJsonObject{{"GetVolume", QJsonArray{QJsonObject{{"body", "<CurrentVolume>40</CurrentVolume>"}},
                                                     QJsonObject{{"body", "<CurrentVolume>-5</CurrentVolume>"}}, red}},
                            {"*", tamam}});
  telvora::DlnaHttpClient istemci;
  for (const std::optional<double> &beklenen :
       {std::optional<double>(0.4), std::optional<double>(0.0), std::optional<double>()}) {
    auto s = calistir(yayin_dlna::sesOku(istemci, tv.cihaz()));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 20000));
    // The outer optional must be filled even for the refused read: a volume that can't be read is
    // an empty answer, not an exception.
    ASSERT_TRUE(s->deger);
    EXPECT_EQ(*s->deger, beklenen);
  }
  auto yok = calistir(yayin_dlna::sesOku(istemci, tv.sessizCihaz()));
  ASSERT_TRUE(bekleKadar([&] { return yok->bitti; }));
  EXPECT_FALSE(*yok->deger);
  // 1.0 is sent as 100. NaN has no volume to stand for, so it returns false and sends nothing.
  for (const auto &[seviye, gitti] : std::vector<std::pair<double, bool>>{{1.0, true}, {std::nan(""), false}}) {
    auto s = calistir(yayin_dlna::sesGonder(istemci, tv.cihaz(), seviye));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 20000));
    EXPECT_EQ(*s->deger, gitti);
  }
  const auto g = tv.gunluk();
  // One SetVolume for two calls shows that the NaN never reached the TV, which also makes the last
  // log entry the one for 1.0.
  EXPECT_EQ(tv.eylemler().count("SetVolume"), 1);
  EXPECT_TRUE(g.last().value("body").toString().contains("<DesiredVolume>100</DesiredVolume>"));
}

TEST(YayinDlnaEylemleri, AdresleBulma) {
  QTemporaryDir kok;
  QFile f(kok.filePath("description.xml"));
  f.open(QIODevice::WriteOnly);
  // A small description with a name, a UDN and one AVTransport service. Its control URL is
  // relative, so the finder has to complete it with the address the file came from.
  f.write("<?xml version=\"1.0\"?><root><device><friendlyName>Elle TV</friendlyName><UDN>uuid:elle</UDN>"
          "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
          "<controlURL>/ctl/avt</controlURL></service></serviceList></device></root>");
  // Closed here so the buffered text is on disk before the server process reads it.
  f.close();
  // Port 0 lets the system pick a free port, and the pattern reads the chosen number from the
  // server's own output.
  kavilo::test::PythonSunucusu http({"-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", kok.path()},
                                    QStringLiteral("port (\\d+)"));
  ASSERT_NE(http.port(), 0);
  const QString adres = QStringLiteral("127.0.0.1:%1").arg(http.port());
  // For the bare address, /desc.xml does not exist in the folder, so success depends on going on
  // to the second candidate, /description.xml. The full URL is fetched as typed.
  for (const QString &metin : {adres, "http://" + adres + "/description.xml"}) {
    auto s = calistir(yayin_dlna::adresleBul(metin));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    ASSERT_TRUE(s->deger && *s->deger) << metin.toStdString();
    EXPECT_EQ((*s->deger)->name(), "Elle TV");
    EXPECT_EQ((*s->deger)->metadata().value("avTransportControlUrl"), "http://" + adres + "/ctl/avt");
  }
  // Blank text has no candidate to try, and yok.xml is answered with a 404. Both must return
  // normally with an empty result.
  for (const QString &metin : {QStringLiteral("  "), "http://" + adres + "/yok.xml"}) {
    auto s = calistir(yayin_dlna::adresleBul(metin));
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
    ASSERT_TRUE(s->deger);
    EXPECT_FALSE(*s->deger) << metin.toStdString();
  }
}

TEST(YayinDlnaEylemleri, TvVideoKlasoruVeKlip) {
  QTemporaryDir kok;
  const QString klasor = yayin_dlna::tvVideoKlasoru(kok.path());
  ASSERT_EQ(klasor, kok.filePath("tv_video"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(klasor).constData(), &st), 0);
  // The mask keeps the permission bits alone: the folder is open to its owner and nobody else.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  QFile asil(QStringLiteral(":/assets/tv/kapat.mp4"));
  ASSERT_TRUE(asil.open(QIODevice::ReadOnly));
  const QByteArray klipVerisi = asil.readAll();
  // Makes sure that the 500-byte cut below really shortens the clip.
  ASSERT_GE(klipVerisi.size(), 1024);

  const QString klip = yayin_dlna::kapatmaKlibi(klasor);
  ASSERT_EQ(klip, klasor + "/kapat.mp4");
  ASSERT_EQ(::stat(QFile::encodeName(klip).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A copy cut to 500 bytes is written again; a link in its place is replaced, its
  // target left alone.
  {
    QFile f(klip);
    ASSERT_TRUE(f.resize(500));
  }
  EXPECT_EQ(yayin_dlna::kapatmaKlibi(klasor), klip);
  EXPECT_EQ(QFileInfo(klip).size(), klipVerisi.size());
  // The copy has to go first, since QFile::link does not replace an existing file.
  QFile::remove(klip);
  const QString hedef = kok.filePath("baska.txt");
  {
    QFile f(hedef);
    f.open(QIODevice::WriteOnly);
    f.write("dokunulmaz");
  }
  ASSERT_TRUE(QFile::link(hedef, klip));
  EXPECT_EQ(yayin_dlna::kapatmaKlibi(klasor), klip);
  EXPECT_FALSE(QFileInfo(klip).isSymLink());
  QFile h(hedef);
  h.open(QIODevice::ReadOnly);
  // Writing through the link would have put the clip's bytes in this file.
  EXPECT_EQ(h.readAll(), "dokunulmaz");

  // A link where the folder should be is refused.
  QTemporaryDir ikinci;
  // The link leads to a real, usable directory, so it is the link itself that causes the refusal,
  // reported as an empty path.
  ASSERT_TRUE(QFile::link(kok.path(), ikinci.filePath("tv_video")));
  EXPECT_TRUE(yayin_dlna::tvVideoKlasoru(ikinci.path()).isEmpty());
}

namespace {

// The clip as a fixed URL: enough for a renderer that refuses it anyway.
class SabitKlipVekili : public telvora::MediaProxy {
public:
  QCoro::Task<void> start(QString) override { co_return; }
  QCoro::Task<void> stop() override { co_return; }
  // The session gets this address to put in its load request. The scripted TV refuses the load, so
  // nothing has to listen there.
  QString registerFile(const QString &) override { return QStringLiteral("http://127.0.0.1:9/file/klip"); }
  QString registerMedia(const QString &u, const telvora::StringMap &, bool) override { return u; }
  QString registerHlsAsStream(const QString &u, const telvora::StringMap &) override { return u; }
  QCoro::Task<std::optional<QString>> registerAltAudioMuxed(telvora::StringMap, QString) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<std::chrono::milliseconds>> probeHlsDuration(QString, telvora::StringMap) override {
    co_return std::nullopt;
  }
  QString wrapInHlsPlaylist(const QString &u, std::optional<std::chrono::milliseconds>) override { return u; }
  QCoro::Task<QString> wrapLocalFileAsHls(QString u, QString, std::optional<double>) override { co_return u; }
  void cleanupPreviousMedia(const QString &) override {}
  QByteArray patPmtPrefix() const override { return {}; }
  void setPatPmtPrefix(QByteArray) override {}
};

// Passes the clip on unconverted: it registers the local path with the proxy and keeps the media
// type, so no conversion tool is needed.
class DosyaDonusturucu : public telvora::MediaTransformer {
public:
  QCoro::Task<telvora::TransformedMedia> transform(telvora::CastMedia m, telvora::MediaProxy &p) override {
    co_return telvora::TransformedMedia{p.registerFile(m.url), m.type};
  }
};

} // namespace

// A TV that refuses the clip twice: Stop, the load, Stop, the load again, and the session
// gone; the clear after it runs as ever.
TEST(YayinDlnaEylemleri, KlibiIkiKezReddedenTv) {
  // The one refusal answers each SetAVTransportURI, including the clearing one. NO_MEDIA_PRESENT
  // lets the clear finish after a single round.
  DlnaBetigi tv(QJsonObject{
      {"SetAVTransportURI", QJsonArray{red}}, {"GetTransportInfo", durumlar({"NO_MEDIA_PRESENT"})}, {"*", tamam}});
  QTemporaryDir kok;
  const QString klip = yayin_dlna::kapatmaKlibi(yayin_dlna::tvVideoKlasoru(kok.path()));
  ASSERT_FALSE(klip.isEmpty());
  telvora::DlnaSession::Options o;
  o.proxyFactory = [] { return std::make_unique<SabitKlipVekili>(); };
  o.transformer = std::make_shared<DosyaDonusturucu>();
  telvora::DlnaHttpClient istemci;
  const yayin_dlna::Beklemeler kisa{100ms, 100ms, 100ms, 100ms};
  // Both steps run in one coroutine, so the clear starts after the clip attempt has ended. If the
  // refused clip threw, the clear would be skipped and hata would be filled.
  auto s = calistir([](telvora::DlnaHttpClient &i, telvora::CastDevice c, QString k, telvora::DlnaSession::Options o,
                       yayin_dlna::Beklemeler b) -> QCoro::Task<void> {
    co_await yayin_dlna::bekleResminiKapat(i, c, k, o, b);
    co_await yayin_dlna::tvdeDurdur(i, c, b);
  }(istemci, tv.cihaz(), klip, o, kisa));
  ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000));
  EXPECT_TRUE(s->hata.isEmpty()) << s->hata.toStdString();
  // The first four actions belong to the clip. The last four are the clear, whose own
  // SetAVTransportURI is refused too and is still followed by the closing Stop.
  EXPECT_EQ(tv.eylemler(), QStringList({"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI", "Stop",
                                        "GetTransportInfo", "SetAVTransportURI", "Stop"}));
  // Entry 0 is the Stop, so entry 1 is the first load. Its metadata is XML escaped inside the SOAP
  // body, which is why the quotes are looked for as &quot;.
  const QString yukleme = tv.gunluk()[1].value("body").toString();
  EXPECT_TRUE(yukleme.contains("KAVILO")) << yukleme.toStdString();
  EXPECT_TRUE(yukleme.contains("duration=&quot;00:00:01&quot;"));
  EXPECT_TRUE(yukleme.contains("size=&quot;" + QString::number(QFileInfo(klip).size()) + "&quot;"));
}
