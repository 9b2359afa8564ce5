// The casting library's Chromecast search through the application's mDNS lookup, against
// a private avahi-daemon: two receivers published there, one without an id; then the
// whole search in the casting tests' two namespaces.

#include "platform/avahi_mdns.h"
#include "servisler/yayin_mdns_aramasi.h"

#include "telvora/device_discovery.h"
#include "telvora/dlna_discovery.h"
#include "telvora/mdns_discovery.h"

#include "destek/avahi_alani.h"
#include "destek/test_ortami.h"
#include "destek/yayin_ad_alanlari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace std::chrono_literals;

TEST(YayinMdnsAramasi, IkiAliciSekizSaniyedeBiriKendiKimligiyle) {
  if (!avahiAlanindaMi()) {
    avahiAlanindaYenidenCalistir();
    return;
  }
  OzelAvahi avahi;
  ASSERT_TRUE(avahi.calisiyor()) << avahi.gunluk().toStdString();
  auto salon = AvahiMdns::baglan();
  auto yatak = AvahiMdns::baglan();
  ASSERT_TRUE(salon && yatak);
  salon->yayinla(QStringLiteral("Salon-TV"), QStringLiteral("_googlecast._tcp"), 8009,
                 {{QStringLiteral("id"), QStringLiteral("abc")}, {QStringLiteral("fn"), QStringLiteral("Salon")}});
  yatak->yayinla(QStringLiteral("Yatak"), QStringLiteral("_googlecast._tcp"), 8010,
                 {{QStringLiteral("md"), QStringLiteral("Chromecast")}});

  // Without the lookup the search finds nothing and fails nowhere.
  telvora::MdnsDiscovery::setLookup({});
  {
    telvora::ChromecastDiscoveryProvider p;
    auto akis = p.startDiscovery(300ms);
    bool bitti = false;
    int liste = 0;
    auto abone = akis->listen([&](const telvora::DeviceList &) { ++liste; }, {}, [&] { bitti = true; });
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    EXPECT_EQ(liste, 0);
  }

  yayinMdnsAramasiniKur();
  telvora::ChromecastDiscoveryProvider p;
  auto akis = p.startDiscovery(8s);
  telvora::DeviceList son;
  bool bitti = false;
  auto abone = akis->listen([&](const telvora::DeviceList &l) { son = l; }, {}, [&] { bitti = true; });
  ASSERT_TRUE(bekleKadar([&] { return son.size() == 2; }, 8000)) << son.size();
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 15000));
  QStringList gorulen;
  for (const auto &d : son)
    gorulen << d.id() + "|" + d.name() + "|" + QString::number(d.port());
  gorulen.sort();
  EXPECT_EQ(gorulen, (QStringList{"abc|Salon|8009", "cast:Yatak._googlecast._tcp.local|Yatak|8010"}));
  EXPECT_EQ(son[0].addressText(), QString::fromLatin1(agAlaniAdresi));
  telvora::MdnsDiscovery::setLookup({});
}

// The living room on the other end of a veth pair: the two receivers published in B
// through A's own avahi-daemon, and gmediarender in B as "Test TV" through a multicast
// M-SEARCH, all in one list of the 8-s search, which then ends; a second start ends the
// first search's stream at once.
TEST(YayinAdAlanlari, SekizSaniyelikListedeIkiAliciVeTestTv) {
  if (!yayinAlanindaMi()) {
    yayinAlanlarindaYenidenCalistir();
    return;
  }
  yayinMdnsAramasiniKur();
  telvora::DiscoveryManager m(
      {std::make_shared<telvora::ChromecastDiscoveryProvider>(), std::make_shared<telvora::DlnaDiscoveryProvider>()});
  auto akis = m.startDiscovery();
  telvora::DeviceList son;
  bool bitti = false;
  auto abone = akis->listen([&](const telvora::DeviceList &l) { son = l; }, {}, [&] { bitti = true; });
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 20000));
  QStringList gorulen;
  QString tvKoku;
  for (const auto &d : son) {
    gorulen << d.id() + "|" + d.name() + "|" + d.addressText();
    if (d.protocol() == telvora::CastProtocol::dlna)
      tvKoku = QStringLiteral("http://%1:%2/").arg(d.addressText()).arg(d.port());
  }
  gorulen.sort();
  EXPECT_EQ(gorulen, (QStringList{"abc|Salon|10.77.2.2", "cast:Yatak._googlecast._tcp.local|Yatak|10.77.2.2",
                                  "uuid:0a1b2c3d-0000-4000-8000-000000000002|Test TV|10.77.2.2"}))
      << gorulen.join(u',').toStdString();
  for (const auto &d : son)
    if (d.protocol() == telvora::CastProtocol::dlna)
      for (const char *anahtar : {"avTransportControlUrl", "renderingControlUrl", "connectionManagerControlUrl"}) {
        const auto url = d.metadata().value(anahtar);
        ASSERT_TRUE(url) << anahtar;
        EXPECT_TRUE(url->startsWith(tvKoku)) << url->toStdString();
      }

  auto ilk = m.startDiscovery();
  bool ilkBitti = false;
  auto ilkAbone = ilk->listen([](const telvora::DeviceList &) {}, {}, [&] { ilkBitti = true; });
  auto ikinci = m.startDiscovery();
  bool ikinciBitti = false;
  auto ikinciAbone = ikinci->listen([](const telvora::DeviceList &) {}, {}, [&] { ikinciBitti = true; });
  EXPECT_TRUE(bekleKadar([&] { return ilkBitti; }, 1000));
  EXPECT_FALSE(ikinciBitti);
  m.stopDiscovery();
  EXPECT_TRUE(bekleKadar([&] { return ikinciBitti; }));
  telvora::MdnsDiscovery::setLookup({});
}
