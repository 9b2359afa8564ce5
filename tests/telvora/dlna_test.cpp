// SSDP texts, the device description and the LOCATION policy.

#include "telvora/dlna_discovery.h"

#include <gtest/gtest.h>

using namespace telvora;

namespace {
// Gives one service entry of a device description. The tag name fills both ends of the element, so
// a row can change its case alone.
QString hizmet(const char *tur, const char *url, const char *etiket = "service") {
  return QStringLiteral("<%3><serviceType>%1</serviceType><controlURL>%2</controlURL></%3>").arg(tur, url, etiket);
}
const char *avt = "urn:schemas-upnp-org:service:AVTransport:1";
const char *rcs = "urn:schemas-upnp-org:service:RenderingControl:1";
const char *cms = "urn:schemas-upnp-org:service:ConnectionManager:1";
} // namespace

TEST(Ssdp, MSearchBaytlari) {
  // The searched type goes into ST unchanged. The line ends are CRLF, the quotes belong to the MAN
  // value, and the empty line at the end closes the header block.
  EXPECT_EQ(SsdpMessage::mSearch("urn:schemas-upnp-org:device:MediaRenderer:1"),
            QByteArray("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\n"
                       "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\nMX: 3\r\n\r\n"));
}

TEST(Ssdp, YanitBasliklariVeAygitParcasi) {
  // Header names match in either case and values are trimmed. Of two locations the later one
  // stays. A line with an empty name and a line without a colon are skipped without stopping the
  // rest.
  const auto r = SsdpMessage::parseResponse("HTTP/1.1 200 OK\r\nLocation: http://10.0.0.2:49152/d.xml\r\n"
                                            "usn: uuid:abcd::urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
                                            ":bos\r\nbaslik yok\r\nLOCATION:  http://10.0.0.2:1/son.xml \r\n");
  EXPECT_EQ(r.location, "http://10.0.0.2:1/son.xml");
  // The text is cut at the double colon; without one it is returned whole.
  EXPECT_EQ(SsdpMessage::extractUuid(r.usn), "uuid:abcd");
  EXPECT_EQ(SsdpMessage::extractUuid(QString("uuid:tek")), "uuid:tek");
  EXPECT_EQ(SsdpMessage::extractUuid(std::nullopt), std::nullopt);
  // The first line is dropped even if it looks like a header, so this location is lost.
  const auto yok = SsdpMessage::parseResponse("LOCATION: http://x/\r\nNT: y\r\n");
  EXPECT_FALSE(yok.location) << "the first line is the status line";
  EXPECT_FALSE(SsdpMessage::parseResponse(QString(8192, 'x')).usn);
}

TEST(DlnaTanimi, DenetimAdresleriTablosu) {
  // konum is the address the description came from, and an empty optional means no control
  // address. A relative path such as ctl/av is resolved from the root of the host, not from the
  // folder of the description. URLBase replaces that start, including its port. A control address
  // on another host is dropped, while https on the same host is kept. The service tag matches in
  // either case, serviceType only as written, and the later of two equal types wins.
  const struct {
    const char *ad;
    QString xml;
    const char *konum;
    std::optional<QString> av, rc, cm;
  } tablo[] = {
      {"koke gore cozulur", hizmet(avt, "/upnp/control/AVTransport1") + hizmet(rcs, "ctl/av"),
       "http://192.168.1.50:49152/dlna/description.xml", "http://192.168.1.50:49152/upnp/control/AVTransport1",
       "http://192.168.1.50:49152/ctl/av", std::nullopt},
      {"URLBase yolu", "<URLBase>http://192.168.1.50:8080/dev/</URLBase>" + hizmet(avt, "av"),
       "http://192.168.1.50:49152/d.xml", "http://192.168.1.50:8080/dev/av", std::nullopt, std::nullopt},
      {"buyuk harfli service etiketi", hizmet(cms, "/cm", "SERVICE"), "http://192.168.1.50/d.xml", std::nullopt,
       std::nullopt, "http://192.168.1.50/cm"},
      {"baska harfli serviceType atlanir",
       "<service><ServiceType>" + QString(avt) + "</ServiceType><controlURL>/x</controlURL></service>",
       "http://192.168.1.50/d.xml", std::nullopt, std::nullopt, std::nullopt},
      {"baska makine dusurulur", hizmet(avt, "http://192.168.1.99/av") + hizmet(rcs, "https://192.168.1.50/rc"),
       "http://192.168.1.50/d.xml", std::nullopt, "https://192.168.1.50/rc", std::nullopt},
      {"sonraki ayni tur kazanir", hizmet(avt, "/a1") + hizmet(avt, "/a2"), "http://192.168.1.50/d.xml",
       "http://192.168.1.50/a2", std::nullopt, std::nullopt},
  };
  for (const auto &s : tablo) {
    const auto d = DlnaDeviceDescription::parse("<root><device>" + s.xml + "</device></root>", s.konum);
    EXPECT_EQ(d.avTransportControlUrl, s.av) << s.ad;
    EXPECT_EQ(d.renderingControlUrl, s.rc) << s.ad;
    EXPECT_EQ(d.connectionManagerControlUrl, s.cm) << s.ad;
  }
}

TEST(DlnaTanimi, AdlarKacislarVeCihaz) {
  // An element with an attribute is not taken as the name, so the second friendlyName is used.
  // Both reference forms are read: 304 is decimal for İ, and x131 is hexadecimal for ı.
  const auto d = DlnaDeviceDescription::parse(
      "<friendlyName xml:lang=\"tr\">Dil</friendlyName><friendlyName>A &amp; B &#304;&#x131;</friendlyName>"
      "<manufacturer>M&lt;1&gt;</manufacturer><UDN>uuid:1</UDN>" +
          hizmet(avt, "/av"),
      "http://192.168.1.50/d.xml");
  EXPECT_EQ(d.friendlyName, "A & B İı");
  EXPECT_EQ(d.manufacturer, "M<1>");
  const CastDevice c = d.toCastDevice();
  // The address names no port, so the http default applies.
  EXPECT_EQ(c.port(), 80);
  EXPECT_EQ(c.id(), "uuid:1");
  // The entries keep the order in which they were added.
  EXPECT_EQ(c.metadata().entries().first().first, "avTransportControlUrl");
  EXPECT_EQ(c.metadata().value("manufacturer"), "M<1>");

  const auto bilinmeyen =
      DlnaDeviceDescription::parse("<friendlyName xml:lang=\"tr\">Dil</friendlyName>", "http://10.0.0.3:1234/d");
  EXPECT_EQ(bilinmeyen.friendlyName, "Unknown");
  EXPECT_FALSE(bilinmeyen.avTransportControlUrl);
  // Without a UDN the identity passed in is used, and without that one is built from host and
  // port, so the device still gets an id.
  EXPECT_EQ(bilinmeyen.toCastDevice("uuid:usn").id(), "uuid:usn");
  EXPECT_EQ(bilinmeyen.toCastDevice().id(), "dlna:10.0.0.3:1234");
  EXPECT_FALSE(bilinmeyen.toCastDevice().metadata().contains("avTransportControlUrl"));
  // The device needs a numeric host; a host name is refused with an exception.
  EXPECT_THROW(DlnaDeviceDescription::parse("", "http://tv.local/d.xml").toCastDevice(), std::invalid_argument);
  // One pass only: &amp;lt; becomes &lt; and is not read again as a bracket. A zero, a surrogate,
  // an unknown name and a lone ampersand stay as they are.
  EXPECT_EQ(unescapeXml("&amp;lt; &#0; &#xD800; &bogus; &"), "&lt; &#0; &#xD800; &bogus; &");
}

// Only plain http to the numeric address that sent the answer is fetched. Even https to that same
// address is refused here, although a control address may use it.
TEST(DlnaTanimi, KonumKurali) {
  const QHostAddress gonderen("192.168.1.50");
  const struct {
    const char *konum;
    bool izin;
  } tablo[] = {
      {"http://192.168.1.50:49152/d.xml", true},
      {"file:///etc/passwd", false},
      {"http://127.0.0.1:631/", false},
      {"http://tv.local/d.xml", false},
      {"https://192.168.1.50/d.xml", false},
      {"http://203.0.113.9/d.xml", false},
      {"data:text/plain,x", false},
      {"qrc:/d.xml", false},
      {"http://0.0.0.0/d.xml", false},
      {"http://239.255.255.250/", false},
  };
  for (const auto &s : tablo)
    EXPECT_EQ(DlnaDiscoveryProvider::mayFetch(QUrl(s.konum), gonderen, 0, nullptr), s.izin) << s.konum;
}
