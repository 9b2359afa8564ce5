// The DLNA control messages: the request bodies byte for byte, the values read from
// answers, and the client against a scripted renderer (tests/destek/dlna_betik.py).

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/dlna_soap.h"

#include "destek/python_sunucusu.h"
#include "destek/test_ortami.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

namespace {

// The comparisons take the whole body as text, so the order of the attributes, the single space
// between them and the lack of a line break after the XML declaration all count.
const QString zarfBasi = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>");
const QString zarfSonu = QStringLiteral("</s:Body></s:Envelope>");
// Starts with a space and ends with the bracket that closes the opening tag, so "<u:Play" + avt is
// a finished element start. The volume actions take rc in its place.
const QString avt = QStringLiteral(" xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">");
const QString rc = QStringLiteral(" xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">");

QString zarf(const QString &ic) { return zarfBasi + ic + zarfSonu; }

// Holds no character that XML escapes, so it reads the same in the plain value and in the twice
// escaped metadata.
const QString pi = QStringLiteral("http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                                  "DLNA.ORG_FLAGS=01700000000000000000000000000000");

} // namespace

TEST(DlnaSoap, SabitGovdelerHarfiHarfine) {
  // The three Seek rows fix the time format. 3723 s is 1 h, 2 min and 3 s. 360000 s is exactly 100
  // h, so the hour field grows to three digits and does not wrap at a day. 3999 ms gives 3 s
  // because the fraction is cut, not rounded.
  const std::vector<std::pair<QString, QString>> tablo = {
      {DlnaSoapBuilder::buildPlay(), zarf("<u:Play" + avt + "<InstanceID>0</InstanceID><Speed>1</Speed></u:Play>")},
      {DlnaSoapBuilder::buildPause(), zarf("<u:Pause" + avt + "<InstanceID>0</InstanceID></u:Pause>")},
      {DlnaSoapBuilder::buildStop(), zarf("<u:Stop" + avt + "<InstanceID>0</InstanceID></u:Stop>")},
      {DlnaSoapBuilder::buildGetPositionInfo(),
       zarf("<u:GetPositionInfo" + avt + "<InstanceID>0</InstanceID></u:GetPositionInfo>")},
      {DlnaSoapBuilder::buildGetTransportInfo(),
       zarf("<u:GetTransportInfo" + avt + "<InstanceID>0</InstanceID></u:GetTransportInfo>")},
      {DlnaSoapBuilder::buildGetVolume(),
       zarf("<u:GetVolume" + rc + "<InstanceID>0</InstanceID><Channel>Master</Channel></u:GetVolume>")},
      {DlnaSoapBuilder::buildSetVolume(40),
       zarf("<u:SetVolume" + rc +
            "<InstanceID>0</InstanceID><Channel>Master</Channel><DesiredVolume>40</DesiredVolume></u:SetVolume>")},
      {DlnaSoapBuilder::buildSeek(3723s),
       zarf("<u:Seek" + avt + "<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>01:02:03</Target></u:Seek>")},
      {DlnaSoapBuilder::buildSeek(360000s),
       zarf("<u:Seek" + avt + "<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>100:00:00</Target></u:Seek>")},
      {DlnaSoapBuilder::buildSeek(3999ms),
       zarf("<u:Seek" + avt + "<InstanceID>0</InstanceID><Unit>REL_TIME</Unit><Target>00:00:03</Target></u:Seek>")},
  };
  // Compared as std::string so that gtest prints both texts readably when they differ.
  for (const auto &[olan, beklenen] : tablo)
    EXPECT_EQ(olan.toStdString(), beklenen.toStdString());
}

// The title escaped once inside DIDL-Lite and the whole document again; the URI once in
// CurrentURI and twice in the metadata.
TEST(DlnaSoap, YuklemeGovdesiCiftKacisli) {
  // Traced for the title's quote: it becomes &quot; in the inner document and &amp;quot; once that
  // document is escaped as text. The quotes around the inner attributes are markup, so they are
  // escaped only once. The & of the URI is &amp; in CurrentURI and &amp;amp; inside res.
  const QString beklenen = zarf(
      "<u:SetAVTransportURI" + avt +
      "<InstanceID>0</InstanceID><CurrentURI>http://10.0.0.5:8080/file/a?x=1&amp;y=2</CurrentURI><CurrentURIMetaData>"
      "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
      "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot; xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/"
      "upnp/&quot; xmlns:sec=&quot;http://www.sec.co.kr/&quot; xmlns:pv=&quot;http://www.pv.com/pvns/&quot;&gt;"
      "&lt;item id=&quot;0&quot; parentID=&quot;0&quot; restricted=&quot;0&quot;&gt;&lt;dc:title&gt;Tom &amp;amp; "
      "&amp;quot;Jerry&amp;quot; &amp;lt;1&amp;gt;&lt;/dc:title&gt;&lt;upnp:class&gt;object.item.videoItem&lt;/"
      "upnp:class&gt;&lt;res protocolInfo=&quot;http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;"
      "DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000&quot; duration=&quot;01:05:09&quot; "
      "size=&quot;1234&quot;&gt;http://10.0.0.5:8080/file/a?x=1&amp;amp;y=2&lt;/res&gt;&lt;/item&gt;&lt;/"
      "DIDL-Lite&gt;</CurrentURIMetaData></u:SetAVTransportURI>");
  // The duration comes before the protocol info here, while res writes them the other way round.
  // Both are strings, so swapped arguments would compile and show up only in this comparison.
  EXPECT_EQ(DlnaSoapBuilder::buildSetAVTransportURI("http://10.0.0.5:8080/file/a?x=1&y=2", QStringLiteral("01:05:09"),
                                                    pi, QStringLiteral("Tom & \"Jerry\" <1>"), 1234)
                .toStdString(),
            beklenen.toStdString());
}

TEST(DlnaSoap, YuklemeGovdesininSecimlikParcalari) {
  // One call of the builder: icerir has to occur in the body and icermez must not. An empty
  // optional means the caller gave no value, which differs from a size of 0.
  struct Durum {
    std::optional<QString> sure;
    std::optional<QString> baslik;
    std::optional<qint64> boyut;
    QString icerir;
    QString icermez;
  };
  // Without a title the body says Media. Without duration and size the quote ending protocolInfo
  // is followed directly by the bracket. U+0001 and U+001F are dropped, since XML 1.0 does not
  // allow them, while the tab stays. A size of 0 is still written. YOK in the last row is just a
  // text the body does not contain.
  const std::vector<Durum> tablo = {
      {std::nullopt, std::nullopt, std::nullopt, "&lt;dc:title&gt;Media&lt;/dc:title&gt;", "duration="},
      {std::nullopt, std::nullopt, std::nullopt, "01700000000000000000000000000000&quot;&gt;http://h/v", "size="},
      {QStringLiteral("00:00:07"), QStringLiteral("A\u0001B\u001fC\tD"), std::nullopt,
       "&lt;dc:title&gt;ABC\tD&lt;/dc:title&gt;", "\u0001"},
      {std::nullopt, QStringLiteral("it's"), 0, "it&amp;apos;s", "duration="},
      {QStringLiteral("00:00:07"), std::nullopt, 0, "duration=&quot;00:00:07&quot; size=&quot;0&quot;&gt;", "YOK"},
  };
  for (const auto &d : tablo) {
    // Only the optional arguments vary; the address and protocol info stay fixed, so a difference
    // between rows comes from the optional parts.
    const QString g = DlnaSoapBuilder::buildSetAVTransportURI("http://h/v", d.sure, pi, d.baslik, d.boyut);
    EXPECT_TRUE(g.contains(d.icerir)) << d.icerir.toStdString() << "\n" << g.toStdString();
    EXPECT_FALSE(g.contains(d.icermez)) << d.icermez.toStdString();
  }
}

TEST(DlnaSoap, CevaplardanOkunanlar) {
  // Fractions are cut and outer spaces ignored. An hour field that is no number or is negative
  // counts as zero while minutes and seconds still count, so "a:01:05" is 65. Anything but three
  // fields gives 0, as does an hour count that is far too large. The long accepted row is 2777 *
  // 3600 + 46 * 60 + 39 = 9999999.
  const std::vector<std::pair<QString, qint64>> sureler = {
      {"0:01:30.500", 90},     {"01:00:00", 3600}, {"NOT_IMPLEMENTED", 0}, {"", 0},          {"99999999:00:00", 0},
      {"2777:46:39", 9999999}, {"1:2", 0},         {"a:01:05", 65},        {"-1:00:10", 10}, {"00:00:05.9", 5},
      {"1:00:00:00", 0},       {" 00:01:00 ", 60},
  };
  for (const auto &[metin, sn] : sureler)
    EXPECT_EQ(DlnaSoapParser::parseDuration(metin), std::chrono::seconds(sn)) << metin.toStdString();

  // The envelope and response elements carry prefixes, but the two values looked for do not, and
  // they are found at that depth. RelTime has spaces and a fraction, so it goes through the same
  // trimming and cutting as the durations above.
  const auto konum = DlnaSoapParser::parsePositionInfo(
      "<s:Envelope><s:Body><u:GetPositionInfoResponse><Track>1</Track><TrackDuration>01:00:00</TrackDuration>"
      "<RelTime> 0:01:30.500 </RelTime></u:GetPositionInfoResponse></s:Body></s:Envelope>");
  EXPECT_EQ(konum.position, 90s);
  EXPECT_EQ(konum.duration, 3600s);
  // Prefixed elements and an empty one read as nothing.
  const auto onekli =
      DlnaSoapParser::parsePositionInfo("<u:RelTime>00:00:09</u:RelTime><u:TrackDuration>00:10:00</u:TrackDuration>");
  // Zero also stands for a value that was not found, so a caller cannot tell it from a real
  // position at the start.
  EXPECT_EQ(onekli.position, 0s);
  EXPECT_EQ(onekli.duration, 0s);
  EXPECT_EQ(DlnaSoapParser::parsePositionInfo("<RelTime></RelTime>").position, 0s);

  // The first of two equal elements wins, and line breaks around the value are trimmed. A child
  // element, a missing end tag, a prefixed name and an empty answer each give UNKNOWN instead of a
  // partial text.
  const std::vector<std::pair<QString, QString>> durumlar = {
      {"<CurrentTransportState>PLAYING</CurrentTransportState><CurrentTransportState>X</CurrentTransportState>",
       "PLAYING"},
      {"<CurrentTransportState>\n STOPPED \n</CurrentTransportState>", "STOPPED"},
      {"<u:CurrentTransportState>PLAYING</u:CurrentTransportState>", "UNKNOWN"},
      {"<CurrentTransportState><b>x</b></CurrentTransportState>", "UNKNOWN"},
      {"<CurrentTransportState>PLAYING", "UNKNOWN"},
      {"", "UNKNOWN"},
  };
  for (const auto &[xml, beklenen] : durumlar)
    EXPECT_EQ(DlnaSoapParser::parseTransportInfo(xml), beklenen) << xml.toStdString();

  // The result stays within 0 to 100: -5 becomes 0 and 250 becomes 100. Text that is no number and
  // an answer without CurrentVolume both read as 0, the same as a muted level.
  const std::vector<std::pair<QString, int>> sesler = {
      {"<CurrentVolume>40</CurrentVolume>", 40},   {"<CurrentVolume>-5</CurrentVolume>", 0},
      {"<CurrentVolume>abc</CurrentVolume>", 0},   {"<Volume>40</Volume>", 0},
      {"<CurrentVolume>250</CurrentVolume>", 100},
  };
  for (const auto &[xml, beklenen] : sesler)
    EXPECT_EQ(DlnaSoapParser::parseVolume(xml), beklenen) << xml.toStdString();
}

TEST(DlnaSoap, KarakterKumesi) {
  // The same word in two encodings: é is the single byte E9 in Latin-1 and the pair C3 A9 in
  // UTF-8.
  const QByteArray latin = "caf\xe9";
  const QByteArray utf8 = "caf\xc3\xa9";
  // The parameter name and its value match in either case, and quotes around the value are
  // removed.
  EXPECT_EQ(decodeBody(utf8, "text/xml; charset=\"utf-8\""), QStringLiteral("café"));
  EXPECT_EQ(decodeBody(utf8, "text/xml;CHARSET=UTF-8"), QStringLiteral("café"));
  EXPECT_EQ(decodeBody(latin, "text/xml; charset=iso-8859-1"), QStringLiteral("café"));
  // Latin-1 is the fallback for a missing charset and for an unknown one.
  EXPECT_EQ(decodeBody(latin, "text/xml"), QStringLiteral("café"));
  EXPECT_EQ(decodeBody(latin, "text/xml; charset=x-unknown"), QStringLiteral("café"));
  // The bytes are not examined to guess an encoding: without a charset even valid UTF-8 is read as
  // Latin-1, so é turns into two characters.
  EXPECT_EQ(decodeBody(utf8, ""), QString::fromLatin1(utf8));
}

namespace {

// The scripted renderer with a table the test writes and the log it keeps.
class BetikliOynatici {
public:
  // The table is written before the server object is made, because the script receives only the
  // path and the file has to exist by then.
  explicit BetikliOynatici(const QJsonObject &tablo) {
    tabloYaz(tablo);
    sunucu_ = std::make_unique<kavilo::test::PythonSunucusu>(
        QStringList{QStringLiteral(KAVILO_TELVORA_DESTEK_KLASORU "/dlna_betik.py"), klasor_.filePath("tablo.json"),
                    klasor_.filePath("gunluk.jsonl")},
        QStringLiteral("port (\\d+)"));
  }
  // Truncating keeps the tail of a longer earlier table out of the file. The QFile closes at the
  // end of the function, which flushes the text to disk.
  void tabloYaz(const QJsonObject &tablo) {
    QFile f(klasor_.filePath("tablo.json"));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QJsonDocument(tablo).toJson());
  }
  QString adres() const { return sunucu_->adres(QStringLiteral("/ctl/avt")); }
  // Reads the log afresh on each call, so tests can poll it. A log that cannot be opened yet gives
  // an empty list, not an error. A line that is not valid JSON still adds an empty object, so the
  // size counts lines.
  QList<QJsonObject> gunluk() const {
    QFile f(klasor_.filePath("gunluk.jsonl"));
    QList<QJsonObject> out;
    if (!f.open(QIODevice::ReadOnly))
      return out;
    for (const QByteArray &satir : f.readAll().split('\n'))
      if (!satir.isEmpty())
        out << QJsonDocument::fromJson(satir).object();
    return out;
  }
  QStringList eylemler() const {
    QStringList out;
    for (const auto &o : gunluk())
      out << o.value("action").toString();
    return out;
  }

private:
  // Declared before sunucu_ so that it is destroyed after it: the folder with the table and log is
  // removed only once the server object is gone.
  QTemporaryDir klasor_;
  std::unique_ptr<kavilo::test::PythonSunucusu> sunucu_;
};

QJsonObject cevap(const QString &govde, int durum = 200, const QString &tur = QStringLiteral("text/xml")) {
  return {{"body", govde}, {"status", durum}, {"ctype", tur}};
}
// An entry without body or status; the tests use it for a reset and for a silent connection.
QJsonObject tur(const char *ad) { return {{"kind", ad}}; }

// Shared by the coroutine and the waiting test. bitti is set last, so a test that sees it true
// finds govde or hata already filled in.
struct Sonuc {
  bool bitti = false;
  QString govde;
  QString hata;
};

// Starts one action and returns while it is still running; the caller turns the event loop until
// bitti is set. The client is held by reference and has to outlive the action.
std::shared_ptr<Sonuc> gonder(DlnaHttpClient &c, const QString &url, const QString &eylem) {
  auto s = std::make_shared<Sonuc>();
  // The lambda captures nothing, because the lambda object dies with this statement while the
  // coroutine goes on. Its strings and the result pointer are by-value parameters, which live in
  // the coroutine frame.
  [](DlnaHttpClient &c, QString url, QString eylem, std::shared_ptr<Sonuc> s) -> QCoro::Task<void> {
    try {
      // The Play body is sent for each action, so the tests that vary eylem rely on the action
      // name passed separately, not on the body.
      s->govde = co_await c.sendAction(url, dlna::avTransportService, eylem, DlnaSoapBuilder::buildPlay());
    } catch (const CastException &e) {
      s->hata = e.toString();
    } catch (const ConnectionError &e) {
      s->hata = "ConnectionError: " + e.message();
    } catch (const std::exception &e) {
      // The general handler stands last, so it cannot take the cases that get their own text
      // above.
      s->hata = QString::fromUtf8(e.what());
    }
    s->bitti = true;
  }(c, url, eylem, s);
  return s;
}

} // namespace

TEST(DlnaHttpIstemcisi, GercekBetikliOynaticiyla) {
  QStringList gunluk;
  // The sink refers to this local list, so it is replaced by an empty one at the end of the test.
  CastLogger::setSink([&](const QString &d, const QString &m) { gunluk << d + " " + m; });
  // Each action has its own list of answers, used in turn. Stop fails once and then succeeds,
  // while Seek's single reset has to serve for the repeated request too. GetVolume gives a length
  // of 5000 beside a 15-character body. GetPositionInfo sends 2 MiB, twice the limit named in the
  // error.
  BetikliOynatici tv(QJsonObject{
      {"Play", QJsonArray{cevap("<ok>é</ok>", 200, "text/xml; charset=\"utf-8\"")}},
      {"Pause", QJsonArray{cevap("<s:Fault>701</s:Fault>", 500)}},
      {"Stop", QJsonArray{tur("reset"), cevap("<durdu/>")}},
      {"Seek", QJsonArray{tur("reset")}},
      {"GetVolume",
       QJsonArray{QJsonObject{{"kind", "short"}, {"length", 5000}, {"body", "<CurrentVolume>"}}, cevap("<tam/>")}},
      {"GetPositionInfo", QJsonArray{cevap(QString(2 * 1024 * 1024, 'x'))}},
      {"GetTransportInfo", QJsonArray{QJsonObject{{"prefix", "garbage\r\n"}, {"body", "x"}}}},
  });
  ManualClock saat;
  DlnaHttpClient c(saat);

  // An empty hataBasi means that no error is expected. istek is the least number of requests the
  // renderer should log for the action.
  struct Durum {
    const char *eylem;
    QString govde;
    QString hataBasi;
    int istek;
  };
  // Only a lost connection is retried. An HTTP 500 and an oversized answer end the action after
  // one request, and so does the answer with text before its status line, as a ConnectionError.
  const std::vector<Durum> tablo = {
      {"Play", "<ok>é</ok>", "", 1},
      {"Pause", "", "ProtocolException(dlna): DLNA SOAP error: HTTP 500", 1},
      {"Stop", "<durdu/>", "", 2},
      {"Seek", "", "ConnectionError: ", 2},
      {"GetVolume", "<tam/>", "", 2},
      {"GetPositionInfo", "", "ProtocolException(dlna): DLNA SOAP GetPositionInfo answer is larger than 1 MiB", 1},
      {"GetTransportInfo", "", "ConnectionError: ", 1},
  };
  for (const auto &d : tablo) {
    // The log grows over the whole table, so the count of one action is the difference from this
    // size.
    const int once = int(tv.gunluk().size());
    auto s = gonder(c, tv.adres(), d.eylem);
    ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 30000)) << d.eylem;
    EXPECT_EQ(s->govde, d.govde) << d.eylem;
    EXPECT_TRUE(d.hataBasi.isEmpty() ? s->hata.isEmpty() : s->hata.startsWith(d.hataBasi))
        << d.eylem << ": " << s->hata.toStdString();
    // Qt resends a request itself once when the connection closed before any byte of
    // the answer; the client's own retry comes on top of that.
    if (QString(d.eylem) != "GetTransportInfo") {
      EXPECT_GE(tv.gunluk().size() - once, d.istek) << d.eylem;
      // Two attempts by the client, each possibly doubled by Qt, make at most 2 * 2 = 4 entries.
      // Where no connection is lost, exactly one is allowed.
      EXPECT_LE(tv.gunluk().size() - once, d.istek == 1 ? 1 : 4) << d.eylem;
    }
  }
  const auto g = tv.gunluk();
  ASSERT_FALSE(g.isEmpty());
  // The first entry belongs to Play, the first row of the table. The quotes are part of the header
  // value.
  EXPECT_EQ(g[0].value("soapaction").toString(), "\"urn:schemas-upnp-org:service:AVTransport:1#Play\"");
  EXPECT_EQ(g[0].value("ctype").toString(), "text/xml; charset=utf-8");
  EXPECT_EQ(g[0].value("path").toString(), "/ctl/avt");
  EXPECT_EQ(g[0].value("body").toString(), DlnaSoapBuilder::buildPlay());
  const QString metin = gunluk.join('\n');
  // Seek loses the connection on both attempts but is announced once: the warning belongs to the
  // retry, and the second loss goes to the caller as the error.
  EXPECT_EQ(metin.count("WARNING DLNA: SOAP Seek lost the connection ("), 1) << metin.toStdString();
  EXPECT_EQ(metin.count("SOAP GetVolume lost the connection"), 1);
  // Equal counts mean that each lost-connection line carries the same reason and the same ending,
  // whichever action it names.
  EXPECT_EQ(metin.count("lost the connection (Connection closed) — retrying once"), metin.count("lost the connection"));
  EXPECT_TRUE(metin.contains("— retrying once"));
  EXPECT_TRUE(metin.contains("ERROR DLNA: SOAP Pause failed: HTTP 500"));
  EXPECT_TRUE(metin.contains("DEBUG DLNA: SOAP error body: <s:Fault>701</s:Fault>"));
  // The polled actions' bodies are not logged.
  EXPECT_FALSE(metin.contains("SOAP GetVolume request body"));
  EXPECT_TRUE(metin.contains("DEBUG DLNA: SOAP Play request body:\n<?xml"));
  CastLogger::setSink({});
}

// A renderer that never answers: the time-out text at 10 s on the client's clock, and no
// second request.
TEST(DlnaHttpIstemcisi, SessizOynaticiOnSaniyedeVeTekrarsiz) {
  BetikliOynatici tv(QJsonObject{{"Play", QJsonArray{tur("silent")}}});
  // Time moves only through advance(), so the ten seconds pass without real waiting.
  ManualClock saat;
  DlnaHttpClient c(saat);
  auto s = gonder(c, tv.adres(), "Play");
  // The request has to be at the renderer before the clock moves, so that the final count compares
  // against one that has really arrived.
  ASSERT_TRUE(bekleKadar([&] { return tv.gunluk().size() == 1; }, 20000));
  // 9999 ms is one short of the limit. The events are then processed to give a time-out that fires
  // too early the chance to show.
  saat.advance(9999ms);
  olaylariIsle(100);
  EXPECT_FALSE(s->bitti);
  saat.advance(1ms);
  ASSERT_TRUE(bekleKadar([&] { return s->bitti; }));
  EXPECT_EQ(s->hata, "ProtocolException(dlna): DLNA SOAP Play timed out after 10s");
  // Leaves time for an unwanted second request to reach the log before the count is checked.
  olaylariIsle(300);
  EXPECT_EQ(tv.gunluk().size(), 1);
}

TEST(DlnaHttpIstemcisi, YuklemeOzetiVeKapaliIstemci) {
  QStringList gunluk;
  CastLogger::setSink([&](const QString &d, const QString &m) { gunluk << d + " " + m; });
  BetikliOynatici tv(QJsonObject{{"*", QJsonArray{cevap("<ok/>")}}});
  DlnaHttpClient c;
  auto s = std::make_shared<Sonuc>();
  // gonder() would send the Play body, but the logged summary is taken from the load body, so this
  // test runs its own coroutine.
  [](DlnaHttpClient &c, QString url, std::shared_ptr<Sonuc> s) -> QCoro::Task<void> {
    s->govde = co_await c.sendAction(url, dlna::avTransportService, "SetAVTransportURI",
                                     DlnaSoapBuilder::buildSetAVTransportURI("http://h/v", "00:01:00", pi, {}));
    co_await c.sendAction(url, dlna::avTransportService, "SetAVTransportURI",
                          DlnaSoapBuilder::buildSetAVTransportURI("http://h/v", {}, "x", {}));
    s->bitti = true;
  }(c, tv.adres(), s);
  ASSERT_TRUE(bekleKadar([&] { return s->bitti; }, 20000));
  // Searching the list matches a whole entry, so the line has to be exactly this. The protocol
  // info appears unescaped, and a body without a duration reports YOK.
  EXPECT_TRUE(gunluk.contains("INFO DLNA: DIDL özet → duration=00:01:00 · protocolInfo=" + pi));
  EXPECT_TRUE(gunluk.contains("INFO DLNA: DIDL özet → duration=YOK · protocolInfo=x"));
  c.close();
  // An action on a closed client has to finish with an error instead of leaving its caller
  // waiting. The wording of that error is left open.
  auto k = gonder(c, tv.adres(), "Play");
  ASSERT_TRUE(bekleKadar([&] { return k->bitti; }));
  EXPECT_FALSE(k->hata.isEmpty());
  CastLogger::setSink({});
}
