// The DLNA provider in a network namespace of its own: a renderer's answers and hostile
// ones from 10.77.1.2, descriptions served over HTTP by a small server of the test.

#include "telvora/cast_logger.h"
#include "telvora/dlna_discovery.h"

#include "destek/ag_alani.h"
#include "destek/test_ortami.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

namespace {

const char *tanim = "<?xml version=\"1.0\"?><root><device><friendlyName>Test &amp; TV</friendlyName>"
                    "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
                    "<controlURL>/ctl/avt</controlURL></service>"
                    "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
                    "<controlURL>http://10.77.1.9/rc</controlURL></service></serviceList></device></root>";

// Answers GET requests by path; /sessiz never answers.
class TanimSunucusu {
public:
  TanimSunucusu() {
    QObject::connect(&sunucu, &QTcpServer::newConnection, [this] {
      while (auto *s = sunucu.nextPendingConnection())
        QObject::connect(s, &QIODevice::readyRead, [this, s] {
          const QByteArray istek = s->readAll();
          // The second word of the request line is the path: "GET /iyi.xml HTTP/1.1" gives
          // /iyi.xml.
          const QByteArray yol = istek.split(' ').value(1);
          // Noted before any answer is chosen, so the path that gets no answer is listed too; the
          // test waits for it there.
          istekler << QString::fromLatin1(yol);
          if (yol == "/iyi.xml")
            s->write(QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: ") +
                     QByteArray::number(qstrlen(tanim)) + "\r\nConnection: close\r\n\r\n" + tanim);
          else if (yol == "/hata.xml")
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
          else if (yol == "/yonlendir.xml")
            s->write("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:631/\r\nContent-Length: 0\r\n\r\n");
          else if (yol == "/buyuk.xml") {
            // The announced length equals the body, 10 * 1024 * 1024 = 10485760 bytes, so the
            // fetch can fail only for its size, far above the 256 KiB (262144 bytes) named in the
            // expected log line.
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 10485760\r\n\r\n");
            s->write(QByteArray(10 * 1024 * 1024, 'x'));
          }
          // disconnectFromHost lets pending data go out before it closes. /sessiz.xml keeps its
          // connection open, so that only the client's own time limit can end that fetch.
          if (yol != "/sessiz.xml")
            s->disconnectFromHost();
        });
    });
    EXPECT_TRUE(sunucu.listen(QHostAddress("10.77.1.2"), 0));
  }
  QString adres(const char *yol) const {
    return QStringLiteral("http://10.77.1.2:%1%2").arg(sunucu.serverPort()).arg(yol);
  }
  QTcpServer sunucu;
  QStringList istekler;
};

// An empty argument leaves out its whole header line instead of sending it without a value. The
// USN carries the device type after "::", which the provider has to cut off: the test expects the
// id to be plain uuid:iyi.
QByteArray yanit(const QString &konum, const QString &usn) {
  QByteArray y =
      "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n";
  if (!konum.isEmpty())
    y += "LOCATION: " + konum.toLatin1() + "\r\n";
  if (!usn.isEmpty())
    y += "USN: " + usn.toLatin1() + "::urn:schemas-upnp-org:device:MediaRenderer:1\r\n";
  return y + "\r\n";
}

} // namespace

TEST(DlnaAgAlani, GercekYanitlarVeDusmancaOlanlar) {
  if (!kavilo::test::agAlanindaMi()) {
    kavilo::test::agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(kavilo::test::agAlaniniKur());
  QStringList gunluk;
  // The sink holds a reference to the local list, so it is cleared again before the list goes out
  // of scope.
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });
  TanimSunucusu http;
  QUdpSocket yanitlayici;
  // Same address as the HTTP server, because a description is fetched only from the host that sent
  // the answer.
  ASSERT_TRUE(yanitlayici.bind(QHostAddress("10.77.1.2"), 0));
  QList<QByteArray> aramalar;
  QObject::connect(&yanitlayici, &QUdpSocket::readyRead, [&] {
    while (yanitlayici.hasPendingDatagrams()) {
      const QNetworkDatagram d = yanitlayici.receiveDatagram();
      aramalar << d.data();
      // Only the first search is answered. The repeated one is just counted, so it cannot add
      // requests to the counts checked at the end.
      if (aramalar.size() > 1)
        continue;
      // In order: a good answer and its duplicate, one without LOCATION, one without USN, 9000
      // bytes of junk, a host name, a file URL, loopback, another address, then four fetches from
      // the sender that fail by status, redirect, size and silence. One device has to come out of
      // these 13 datagrams.
      const QList<QByteArray> yanitlar = {
          yanit(http.adres("/iyi.xml"), "uuid:iyi"),
          yanit(http.adres("/iyi.xml"), "uuid:iyi"),
          yanit("", "uuid:konumsuz"),
          yanit(http.adres("/iyi.xml"), ""),
          QByteArray(9000, 'g'),
          yanit("http://tv.local/d.xml", "uuid:ad"),
          yanit("file:///etc/passwd", "uuid:dosya"),
          yanit(QStringLiteral("http://127.0.0.1:%1/iyi.xml").arg(http.sunucu.serverPort()), "uuid:geri"),
          yanit(QStringLiteral("http://10.77.1.1:%1/iyi.xml").arg(http.sunucu.serverPort()), "uuid:baska"),
          yanit(http.adres("/hata.xml"), "uuid:hata"),
          yanit(http.adres("/yonlendir.xml"), "uuid:yon"),
          yanit(http.adres("/buyuk.xml"), "uuid:buyuk"),
          yanit(http.adres("/sessiz.xml"), "uuid:sessiz"),
      };
      for (const auto &y : yanitlar)
        yanitlayici.writeDatagram(y, d.senderAddress(), d.senderPort());
    }
  });

  // Time moves only through advance(). While the answers are handled below, neither the 5 s fetch
  // limit nor the 8 s end of the search can arrive, however slow the machine is.
  ManualClock saat;
  DlnaDiscoveryProvider p(saat);
  p.setSearchTarget(QHostAddress("10.77.1.2"), yanitlayici.localPort());
  auto akis = p.startDiscovery(8s);
  QList<DeviceList> listeler;
  bool bitti = false;
  auto abone = akis->listen([&](const DeviceList &l) { listeler << l; }, {}, [&] { bitti = true; });
  ASSERT_TRUE(bekleKadar([&] { return !listeler.isEmpty(); }, 20000));
  ASSERT_TRUE(
      bekleKadar([&] { return http.istekler.contains("/sessiz.xml") && http.istekler.contains("/buyuk.xml"); }));
  // The one fetch still allowed is the silent one. The others must be done before the clock moves,
  // or they could end by time limit and log a different reason.
  ASSERT_TRUE(bekleKadar([&] { return p.fetchesInFlight() <= 1; }, 20000));
  // Half a second into the search the provider sends its second M-SEARCH. Together with the 4.5 s
  // below this makes the 5 s of the silent fetch, and 3 s more make 8 s.
  saat.advance(500ms);
  ASSERT_TRUE(bekleKadar([&] { return aramalar.size() == 2; }));
  EXPECT_TRUE(aramalar[0].startsWith("M-SEARCH * HTTP/1.1\r\n"));
  // The silent host's fetch ends at 5 s; the search at 8 s.
  saat.advance(4500ms);
  ASSERT_TRUE(bekleKadar([&] { return p.fetchesInFlight() == 0; }));
  saat.advance(3s);
  ASSERT_TRUE(bekleKadar([&] { return bitti; }));
  p.stopDiscovery();
  // Lets events still queued run while the sink and the list are valid.
  olaylariIsle(50);
  CastLogger::setSink({});

  const DeviceList son = listeler.last();
  ASSERT_EQ(son.size(), 1) << gunluk.join('\n').toStdString();
  EXPECT_EQ(son[0].name(), "Test & TV");
  EXPECT_EQ(son[0].id(), "uuid:iyi");
  EXPECT_EQ(son[0].addressText(), "10.77.1.2");
  // The path from the description is joined to the host and port it was fetched from.
  EXPECT_EQ(son[0].metadata().value("avTransportControlUrl"),
            QStringLiteral("http://10.77.1.2:%1/ctl/avt").arg(http.sunucu.serverPort()));
  // A control URL on a foreign host costs the device that one entry, not its place in the list.
  EXPECT_FALSE(son[0].metadata().contains("renderingControlUrl"));
  // Only the sender's own descriptions were asked for, each once at a time.
  for (const auto &i : http.istekler)
    EXPECT_TRUE(QStringList({"/iyi.xml", "/hata.xml", "/yonlendir.xml", "/buyuk.xml", "/sessiz.xml"}).contains(i))
        << i.toStdString();
  // Three answers name this URL on the sender's host, the good one, its duplicate and the one
  // without USN, yet it is fetched once.
  EXPECT_EQ(http.istekler.count("/iyi.xml"), 1);
  // The redirect is not followed: status 302 counts as a failure and its loopback target is not
  // requested.
  EXPECT_EQ(http.istekler.count("/yonlendir.xml"), 1);
  const QString metin = gunluk.join('\n');
  EXPECT_TRUE(metin.contains("WARNING DLNA: not fetching the description of uuid:ad at http://tv.local/d.xml"));
  EXPECT_TRUE(metin.contains("uuid:hata at ") && metin.contains("HTTP status 404"));
  EXPECT_TRUE(metin.contains("HTTP status 302"));
  EXPECT_TRUE(metin.contains("larger than 256 KiB"));
  EXPECT_TRUE(metin.contains("uuid:sessiz at ") && metin.contains("no answer within 5 s"));
  EXPECT_TRUE(metin.contains("control URL http://10.77.1.9/rc is not on the description's host"));
}

// gmediarender, an independent renderer, on kv1: found by a unicast M-SEARCH, its
// description read over HTTP, its control URLs resolved on its own host.
TEST(DlnaAgAlani, GmediarenderTestTvOlarakBulunur) {
  // Checked before the namespace is entered, so a machine without the program reports a skip
  // without that work.
  if (QStandardPaths::findExecutable(QStringLiteral("gmediarender")).isEmpty())
    GTEST_SKIP() << "gmediarender yok (scripts/bagimliliklari_kur.sh kurar): bağımsız DLNA testi atlandı";
  if (!kavilo::test::agAlanindaMi()) {
    kavilo::test::agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(kavilo::test::agAlaniniKur());
  // The namespace is the test's own: the port (gmediarender takes 49152 to 65535) is free.
  const quint16 port = 49494;
  QProcess tv;
  tv.setProcessChannelMode(QProcess::MergedChannels);
  tv.start(QStringLiteral("gmediarender"),
           {"-I", "kv1", "-p", QString::number(port), "-f", "Test TV", "-u", "0a1b2c3d-0000-4000-8000-000000000001",
            "--gstout-videopipe", "fakesink sync=true", "--gstout-audiopipe", "fakesink sync=true"});
  QByteArray cikti;
  ASSERT_TRUE(bekleKadar(
      [&] {
        // Output is collected over all reads, because the ready message may arrive in pieces; it
        // is also printed if the wait fails.
        cikti += tv.readAll();
        return cikti.contains("Ready for rendering");
      },
      60000))
      << cikti.constData();

  ManualClock saat;
  DlnaDiscoveryProvider p(saat);
  // 1900 is the standard SSDP port. The clock is not advanced here, so the search stays open until
  // stopDiscovery().
  p.setSearchTarget(QHostAddress("10.77.1.2"), 1900);
  auto akis = p.startDiscovery(8s);
  DeviceList son;
  auto abone = akis->listen([&](const DeviceList &l) { son = l; });
  ASSERT_TRUE(bekleKadar([&] { return !son.isEmpty(); }, 20000));
  p.stopDiscovery();
  // The renderer is stopped before the checks below, since a failing ASSERT returns at once. If it
  // ignores terminate() for 5 s it is killed.
  tv.terminate();
  if (!tv.waitForFinished(5000))
    tv.kill();
  tv.waitForFinished();

  ASSERT_EQ(son.size(), 1);
  const CastDevice &d = son[0];
  EXPECT_EQ(d.name(), "Test TV");
  EXPECT_EQ(d.id(), "uuid:0a1b2c3d-0000-4000-8000-000000000001");
  EXPECT_EQ(d.addressText(), "10.77.1.2");
  EXPECT_EQ(d.protocol(), CastProtocol::dlna);
  // Built from the port the provider reported, so the loop checks that port and the resolved
  // control URLs against each other.
  const QString kok = QStringLiteral("http://10.77.1.2:%1/").arg(d.port());
  for (const char *anahtar : {"avTransportControlUrl", "renderingControlUrl", "connectionManagerControlUrl"}) {
    const auto url = d.metadata().value(anahtar);
    // The value is optional and is dereferenced on the next line, so a missing key has to end the
    // test here.
    ASSERT_TRUE(url) << anahtar;
    EXPECT_TRUE(url->startsWith(kok)) << url->toStdString();
  }
}
