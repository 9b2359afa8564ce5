// The casting library's Chromecast search through the application's mDNS lookup, against
// a private avahi-daemon: two receivers published there, one without an id.

#include "platform/avahi_mdns.h"
#include "servisler/yayin_mdns_aramasi.h"

#include "telvora/mdns_discovery.h"

#include "destek/avahi_alani.h"
#include "destek/test_ortami.h"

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
