// Web streams for a DLNA TV: the variant within the quality cap, the probe of a source
// against an origin of the test's own, and the load's envelope, byte for byte.

#include "servisler/medya/yayin_akis.h"

#include "destek/test_ortami.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;

namespace {

const QString kMaster = QStringLiteral("https://o.example/live/master.m3u8");

// The entries differ in form on purpose: the 720 one has a blank line between tag and URI, and the
// 480 one has CRLF endings and an absolute URI. A parser that takes the line right after the tag,
// keeps the "\r" or prefixes the base address fails the table below.
const char *ucVaryant = "#EXTM3U\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080\n"
                        "v1080/index.m3u8\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720\n"
                        "\n"
                        "v720/index.m3u8\n"
                        "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=854x480\r\n"
                        "https://cdn.example/v480.m3u8\r\n";

// Answers every request with the bytes given for its path, then closes.
class Koken {
public:
  explicit Koken(QHash<QByteArray, QByteArray> yanitlar) : yanitlar_(std::move(yanitlar)) {
    // One newConnection may stand for several waiting sockets, so the loop takes them until
    // nextPendingConnection() returns null.
    QObject::connect(&s_, &QTcpServer::newConnection, [this] {
      while (auto *c = s_.nextPendingConnection())
        QObject::connect(c, &QIODevice::readyRead, [this, c] {
          const QByteArray istek = c->readAll();
          // The path is the second word of the request line: "GET /liste HTTP/1.1" gives "/liste".
          const QByteArray yol = istek.split(' ').value(1);
          basliklar << QString::fromLatin1(istek);
          c->write(yanitlar_.value(yol, "HTTP/1.1 500 X\r\nContent-Length: 0\r\n\r\n"));
          // disconnectFromHost() closes only after the queued bytes are written, so the
          // 100000-byte body of "/uzun" is not cut short here.
          c->disconnectFromHost();
        });
    });
    // Port 0 lets the system pick a free one. This is EXPECT because gtest's ASSERT macros return
    // from the function, which a constructor does not allow.
    EXPECT_TRUE(s_.listen(QHostAddress::LocalHost, 0));
  }
  QString adres(const char *yol) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(s_.serverPort()).arg(yol); }
  // Whole request texts in order of arrival, so a test can check which headers were sent.
  QStringList basliklar;

private:
  QTcpServer s_;
  QHash<QByteArray, QByteArray> yanitlar_;
};

QByteArray http(const char *durum, const char *tur, const QByteArray &govde) {
  return QByteArray("HTTP/1.1 ") + durum + "\r\nContent-Type: " + tur +
         "\r\nContent-Length: " + QByteArray::number(govde.size()) + "\r\nConnection: close\r\n\r\n" + govde;
}

// Runs a task to its end from plain test code. The result is empty if the task did not finish in
// 30 s; for a task that itself yields an optional, the outer level says "finished" and the inner
// one is the task's own answer.
template <typename T>
std::optional<T> bitir(QCoro::Task<T> t) {
  // Shared ownership, because after a time-out this function returns while the coroutine may still
  // be running and would write into dead locals.
  auto s = std::make_shared<std::optional<T>>();
  auto bitti = std::make_shared<bool>(false);
  // Everything is passed as a parameter, which the coroutine frame keeps; captures would die with
  // the temporary lambda at the end of this statement. The value is stored before the flag, so a
  // set flag means the result is there.
  [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> s, std::shared_ptr<bool> b) -> QCoro::Task<void> {
    *s = co_await std::move(t);
    *b = true;
  }(std::move(t), s, bitti);
  EXPECT_TRUE(bekleKadar([&] { return *bitti; }, 30000));
  return *s;
}

} // namespace

TEST(YayinAkis, VaryantSecimi) {
  // Both variants exceed a cap of 720, yet one is still chosen: the one with the lower bandwidth,
  // 5000000 rather than 6000000.
  const QString tekYuksek = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080\nhd.m3u8\n"
                            "#EXT-X-STREAM-INF:BANDWIDTH=6000000,RESOLUTION=1920x1080\nhd2.m3u8\n";
  // Without resolutions the cap has nothing to compare, and the lowest bandwidth is expected. 300
  // stands in the middle, so taking the first or last entry fails.
  const QString cozunurluksuz = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=900\na.m3u8\n"
                                "#EXT-X-STREAM-INF:BANDWIDTH=300\nb.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=600\nc.m3u8\n";
  // AVERAGE-BANDWIDTH comes first: its value is the one read.
  const QString ortalama = "#EXTM3U\n#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=100,BANDWIDTH=9000000,RESOLUTION=1280x720\n"
                           "x.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720\ny.m3u8\n";
  // With the audio in a playlist of its own, the master is expected even at 480, where the same
  // variants alone give v480.
  const QString ayriSes = QString::fromLatin1(ucVaryant) +
                          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"tr\",URI=\"tr/a.m3u8\"\n";
  // The tag is the last line, so no URI follows it and there is nothing to choose.
  const QString sonSatirdaEtiket = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=2x480\n";
  struct Durum {
    QString metin;
    // Highest picture height allowed; 0 leaves the master as it is.
    int kalite;
    QString beklenen;
  } durumlar[] = {
      {ucVaryant, 720, "https://o.example/live/v720/index.m3u8"},
      {ucVaryant, 480, "https://cdn.example/v480.m3u8"},
      {ucVaryant, 0, kMaster},
      {ucVaryant, 1080, "https://o.example/live/v1080/index.m3u8"},
      {tekYuksek, 720, "https://o.example/live/hd.m3u8"},
      {cozunurluksuz, 1080, "https://o.example/live/b.m3u8"},
      {ortalama, 720, "https://o.example/live/y.m3u8"},
      {ayriSes, 480, kMaster},
      {"#EXTM3U\n#EXTINF:4,\nseg0.ts\n#EXT-X-ENDLIST\n", 720, kMaster},
      {sonSatirdaEtiket, 720, kMaster},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(yayin_akis::varyantSecMetinden(d.metin, kMaster, d.kalite), d.beklenen)
        << d.kalite << "\n"
        << d.metin.toStdString();
}

TEST(YayinAkis, KaynakIncelemesiGercekIsteklerle) {
  // Each reply isolates one sign. "/doctype" and "/guvenlik" have harmless types and only their
  // text, after leading white space, gives them away; "/liste" claims to be HTML but its body is a
  // playlist, and the body wins.
  Koken k({{"/yasak", http("403 Forbidden", "text/plain", "no")},
           {"/yetkisiz", http("401 Unauthorized", "text/plain", "")},
           {"/sayfa", http("200 OK", "text/html; charset=utf-8", "<p>hi</p>")},
           {"/doctype", http("200 OK", "application/octet-stream", "  <!DOCTYPE html><html>")},
           {"/guvenlik", http("200 OK", "text/plain", "\n SECURITY ERROR: token expired")},
           {"/yok", http("404 Not Found", "text/plain", "not here")},
           {"/liste", http("200 OK", "text/html", "\r\n#EXTM3U\n#EXT-X-VERSION:3\n")},
           {"/uzun", http("200 OK", "video/mp2t", QByteArray(100000, 'G'))}});
  struct Durum {
    const char *yol;
    // A 404 is still an answer, with both flags false, unlike the empty optional expected when
    // nothing answers.
    std::optional<yayin_akis::Inceleme> beklenen;
  } durumlar[] = {
      {"/yasak", yayin_akis::Inceleme{true, false}},    {"/yetkisiz", yayin_akis::Inceleme{true, false}},
      {"/sayfa", yayin_akis::Inceleme{true, false}},    {"/doctype", yayin_akis::Inceleme{true, false}},
      {"/guvenlik", yayin_akis::Inceleme{true, false}}, {"/yok", yayin_akis::Inceleme{false, false}},
      {"/liste", yayin_akis::Inceleme{false, true}},    {"/uzun", yayin_akis::Inceleme{false, false}},
  };
  for (const auto &d : durumlar) {
    const auto sonuc = bitir(yayin_akis::incele(k.adres(d.yol), {{"Referer", "https://site.example/"}}));
    ASSERT_TRUE(sonuc.has_value()) << d.yol;
    EXPECT_EQ(*sonuc, d.beklenen) << d.yol;
  }
  EXPECT_TRUE(k.basliklar.first().contains("Referer: https://site.example/")) << k.basliklar.first().toStdString();
  // Nobody listening: no answer at all, so the send goes on.
  QTcpServer kapali;
  // Listening and closing again yields a port that was free a moment ago, so the connection is
  // refused.
  ASSERT_TRUE(kapali.listen(QHostAddress::LocalHost, 0));
  const quint16 port = kapali.serverPort();
  kapali.close();
  const auto yok = bitir(yayin_akis::incele(QStringLiteral("http://127.0.0.1:%1/x").arg(port), {}));
  ASSERT_TRUE(yok.has_value());
  EXPECT_FALSE(yok->has_value());
}

TEST(YayinAkis, VaryantListesiIstekle) {
  // The bad replies carry the same three variants, so only the two stray bytes or the 404 status
  // can be the reason for refusing them.
  Koken k({{"/m.m3u8", http("200 OK", "application/vnd.apple.mpegurl", ucVaryant)},
           {"/bozuk.m3u8", http("200 OK", "application/vnd.apple.mpegurl", QByteArray(ucVaryant) + "\xff\xfe")},
           {"/yok.m3u8", http("404 Not Found", "text/plain", ucVaryant)}});
  // The relative URI is resolved against the address requested, here at the root of the server.
  EXPECT_EQ(bitir(yayin_akis::varyantSec(k.adres("/m.m3u8"), {}, 720)), k.adres("/v720/index.m3u8"));
  // Malformed UTF-8, a status other than 200: the playlist itself.
  EXPECT_EQ(bitir(yayin_akis::varyantSec(k.adres("/bozuk.m3u8"), {}, 720)), k.adres("/bozuk.m3u8"));
  EXPECT_EQ(bitir(yayin_akis::varyantSec(k.adres("/yok.m3u8"), {}, 720)), k.adres("/yok.m3u8"));
}

TEST(YayinAkis, AkisZarfi) {
  const QString bas = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:SetAVTransportURI "
      "xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"><InstanceID>0</InstanceID><CurrentURI>");
  // The metadata is XML carried as text inside the envelope, so its own markup appears escaped
  // once.
  const QString didlBas = QStringLiteral(
      "&lt;DIDL-Lite xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/&quot; "
      "xmlns:dc=&quot;http://purl.org/dc/elements/1.1/&quot; "
      "xmlns:upnp=&quot;urn:schemas-upnp-org:metadata-1-0/upnp/&quot;&gt;&lt;item id=&quot;1&quot; "
      "parentID=&quot;0&quot; restricted=&quot;1&quot;&gt;&lt;dc:title&gt;");
  const QString son = QStringLiteral("&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</CurrentURIMetaData>"
                                     "</u:SetAVTransportURI></s:Body></s:Envelope>");
  // Values inside the metadata are escaped twice: "&" becomes "&amp;" and then "&amp;amp;", while
  // the same address in CurrentURI is escaped once. U+0001 is not allowed in XML 1.0 and is
  // dropped from the title. 3909 s is 3600 + 5·60 + 9, hence 1:05:09.
  EXPECT_EQ(yayin_akis::dlnaAkisZarfi("http://10.0.0.2:5000/ts-stream/ab?t=1&x=2", "Tom & \"Jerry\" <1>\u0001",
                                      "video/mpeg", true, 3909s),
            bas + "http://10.0.0.2:5000/ts-stream/ab?t=1&amp;x=2</CurrentURI><CurrentURIMetaData>" + didlBas +
                "Tom &amp;amp; &amp;quot;Jerry&amp;quot; &amp;lt;1&amp;gt;&lt;/dc:title&gt;&lt;upnp:class&gt;"
                "object.item.videoItem&lt;/upnp:class&gt;&lt;res protocolInfo=&quot;http-get:*:video/mpeg:"
                "DLNA.ORG_OP=10;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000&quot; "
                "duration=&quot;1:05:09&quot;&gt;http://10.0.0.2:5000/ts-stream/ab?t=1&amp;amp;x=2" +
                son);
  // Live: OP=00 and no duration, even when one is known.
  EXPECT_EQ(yayin_akis::dlnaAkisZarfi("http://h/c.ts", "Canlı", "video/mpeg", false, 3909s),
            bas + "http://h/c.ts</CurrentURI><CurrentURIMetaData>" + didlBas +
                "Canlı&lt;/dc:title&gt;&lt;upnp:class&gt;object.item.videoItem&lt;/upnp:class&gt;&lt;res "
                "protocolInfo=&quot;http-get:*:video/mpeg:DLNA.ORG_OP=00;DLNA.ORG_CI=0;"
                "DLNA.ORG_FLAGS=01700000000000000000000000000000&quot;&gt;http://h/c.ts" +
                son);
  // Hours neither wrap at 24 nor stop at two digits.
  EXPECT_EQ(yayin_akis::sureYazi(360000s + 5s), "100:00:05");
  // Part seconds are cut off, not rounded: 59.999 s stays 0:00:59.
  EXPECT_EQ(yayin_akis::sureYazi(59999ms), "0:00:59");
}
