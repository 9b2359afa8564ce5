// Chromecast discovery over a scripted lookup and the manager's merge over scripted
// providers.

#include "telvora/cast_logger.h"
#include "telvora/mdns_discovery.h"

#include "destek/test_ortami.h"

#include <gtest/gtest.h>

using namespace telvora;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::olaylariIsle;

namespace {

class BetikliArama : public MdnsDiscovery::Browse {
public:
  Broadcast<MdnsServiceInfo> &services() override { return akis; }
  Broadcast<MdnsServiceInfo> akis;
};

// A provider whose lists the test publishes.
class BetikliSaglayici : public DeviceDiscoveryProvider {
public:
  explicit BetikliSaglayici(CastProtocol p) : protokol(p) {}
  CastProtocol protocol() const override { return protokol; }
  DeviceStream startDiscovery(std::chrono::milliseconds) override {
    ++baslatma;
    akis = std::make_shared<Broadcast<DeviceList>>();
    return akis;
  }
  void stopDiscovery() override {
    ++durdurma;
    retireStream(akis);
  }
  void yayinla(const DeviceList &l) { akis->publish(l); }

  CastProtocol protokol;
  DeviceStream akis;
  int baslatma = 0, durdurma = 0;
};

CastDevice cihaz(const char *id, const char *ad, const char *adres = "192.168.1.9") {
  return CastDevice(id, ad, CastProtocol::dlna, QHostAddress(adres), 80);
}

// Keeps the device names of each list received and whether the stream ended. The callbacks hold
// this object's address, so it must not be moved or copied once bagla has run.
struct Dinleyici {
  QList<QStringList> listeler;
  bool bitti = false;
  // Declared last, so it is destroyed first, before the lists and the flag its callbacks write to.
  Subscription abone;
  void bagla(DeviceStream &s) {
    abone = s->listen(
        [this](const DeviceList &l) {
          QStringList adlar;
          for (const auto &d : l)
            adlar << d.name();
          listeler << adlar;
        },
        {}, [this] { bitti = true; });
  }
};

} // namespace

TEST(MdnsHizmeti, TxtKurallariAdVeKimlik) {
  // An entry is trimmed at its outer ends only, so " a = b " gives the key "a " with the value "
  // b". A line break inside an entry separates two entries, the \x01 is removed, a repeated key
  // takes its last value, and an entry without = or with an empty key is dropped.
  const StringMap txt = MdnsServiceInfo::parseTxt(
      {"id=abc", "=x", "k", "fn=Salon", "fn=Mutfak", " a = b ", "ctl=\x01z", "satir1=1\nsatir2=2"});
  EXPECT_EQ(txt.value("id"), "abc");
  EXPECT_FALSE(txt.contains("k"));
  EXPECT_FALSE(txt.contains(""));
  EXPECT_EQ(txt.value("k"), std::nullopt);
  EXPECT_EQ(txt.value("fn"), "Mutfak");
  EXPECT_EQ(txt.value("a "), " b");
  EXPECT_EQ(txt.value("ctl"), "z");
  EXPECT_EQ(txt.value("satir2"), "2");
  // Only the first = separates key from value.
  EXPECT_EQ(MdnsServiceInfo::parseTxt({"k=v=w"}).value("k"), "v=w");

  // The name is fn unless that is missing or empty; then it is the instance name up to the service
  // type, or the whole of it when nothing would be left, as with ._x. The id is taken from id,
  // then deviceid, then cast: plus the full instance name.
  const struct {
    const char *ad;
    StringMap txt;
    const char *gorunen;
    const char *kimlik;
  } tablo[] = {
      {"Living-Room-TV._googlecast._tcp.local", {}, "Living-Room-TV", "cast:Living-Room-TV._googlecast._tcp.local"},
      {"._x", {}, "._x", "cast:._x"},
      {"Oda._googlecast._tcp.local", {{"fn", ""}, {"deviceid", "d1"}}, "Oda", "d1"},
      {"Oda._googlecast._tcp.local", {{"fn", "Salon"}, {"id", "i1"}, {"deviceid", "d1"}}, "Salon", "i1"},
  };
  for (const auto &s : tablo) {
    const MdnsServiceInfo i{s.ad, "192.168.1.5", 8009, s.txt};
    const CastDevice d = i.toChromecastDevice();
    EXPECT_EQ(d.name(), s.gorunen) << s.ad;
    EXPECT_EQ(d.id(), s.kimlik) << s.ad;
    EXPECT_EQ(d.protocol(), CastProtocol::chromecast);
  }
}

TEST(ChromecastKesfi, OrnekBasinaBirKezKimliksizlerAyriAramaBiterse) {
  ManualClock saat;
  // Borrowed from the unique_ptr handed to the provider, so it is usable only while the provider
  // keeps that lookup.
  BetikliArama *arama = nullptr;
  QStringList istenen;
  ChromecastDiscoveryProvider p(saat, [&](const QString &tur) {
    istenen << tur;
    auto a = std::make_unique<BetikliArama>();
    arama = a.get();
    return a;
  });
  auto akis = p.startDiscovery(8s);
  Dinleyici d;
  d.bagla(akis);
  ASSERT_TRUE(arama);
  EXPECT_EQ(istenen, QStringList{"_googlecast._tcp.local"});
  arama->akis.publish({"Salon._googlecast._tcp.local", "10.0.0.5", 8009, {{"id", "abc"}, {"fn", "Salon"}}});
  arama->akis.publish({"Salon._googlecast._tcp.local", "10.0.0.5", 8009, {{"id", "abc"}, {"fn", "Salon"}}});
  arama->akis.publish({"Yatak._googlecast._tcp.local", "10.0.0.6", 8009, {}});
  arama->akis.publish({"Cocuk._googlecast._tcp.local", "10.0.0.7", 8009, {}});
  arama->akis.publish({"v6._googlecast._tcp.local", "fe80::1", 8009, {}});
  // Five announcements give three lists: the second Salon is the same instance again, and the
  // link-local IPv6 address yields no device. Each list repeats the devices found before it.
  ASSERT_TRUE(bekleKadar([&] { return d.listeler.size() == 3; }));
  EXPECT_EQ(d.listeler.last(), (QStringList{"Salon", "Yatak", "Cocuk"}));
  saat.advance(8s);
  ASSERT_TRUE(bekleKadar([&] { return d.bitti; }));
}

TEST(ChromecastKesfi, AramaKurulmadiysaHataSatiriVeBosSonlanma) {
  QStringList gunluk;
  CastLogger::setSink([&](const QString &lv, const QString &m) { gunluk << lv + " " + m; });
  // With the lookup removed, the provider built below without a factory of its own has nothing to
  // browse with, so its start fails.
  MdnsDiscovery::setLookup({});
  ManualClock saat;
  ChromecastDiscoveryProvider p(saat);
  auto akis = p.startDiscovery(8s);
  Dinleyici d;
  d.bagla(akis);
  olaylariIsle(20);
  // Taken off before the local list the sink writes to goes out of scope.
  CastLogger::setSink({});
  EXPECT_TRUE(gunluk.contains("ERROR mDNS discovery failed to start: no mDNS client is installed"));
  EXPECT_TRUE(d.listeler.isEmpty());
}

TEST(KesifYoneticisi, BirlestirmeIlkBildireninSirasiylaKendiAdresiSuzulur) {
  ManualClock saat;
  auto cc = std::make_shared<BetikliSaglayici>(CastProtocol::chromecast);
  auto dlna = std::make_shared<BetikliSaglayici>(CastProtocol::dlna);
  auto airplay = std::make_shared<BetikliSaglayici>(CastProtocol::airplay);
  DiscoveryManager m({cc, dlna, airplay}, saat);
  m.setOwnAddresses([] { return QSet<QString>{"192.168.1.2"}; });
  auto akis = m.startDiscovery();
  Dinleyici d;
  d.bagla(akis);
  // Being in the manager's list is not enough: the AirPlay provider is not started.
  EXPECT_EQ(airplay->baslatma, 0);
  // u2 has the address set above as the machine's own, so only TV gets through.
  dlna->yayinla({cihaz("u1", "TV"), cihaz("u2", "Ben", "192.168.1.2")});
  ASSERT_TRUE(bekleKadar([&] { return d.listeler.size() == 1; }));
  EXPECT_EQ(d.listeler[0], QStringList{"TV"});
  // Chromecast reports later: DLNA stays first; a shared id appears once (DLNA's).
  cc->yayinla({cihaz("u1", "Aynı"), cihaz("c1", "Salon")});
  ASSERT_TRUE(bekleKadar([&] { return d.listeler.size() == 2; }));
  EXPECT_EQ(d.listeler[1], (QStringList{"TV", "Salon"}));
  // The manager keeps each provider's latest list and merges again on a change: with DLNA's now
  // empty, Chromecast's u1, hidden until here as a duplicate, comes forward under its own name.
  dlna->yayinla({});
  ASSERT_TRUE(bekleKadar([&] { return d.listeler.size() == 3; }));
  EXPECT_EQ(d.listeler[2], (QStringList{"Aynı", "Salon"}));
  saat.advance(8s);
  ASSERT_TRUE(bekleKadar([&] { return d.bitti; }));
  EXPECT_EQ(cc->durdurma, 1);
}

TEST(KesifYoneticisi, IkinciBaslatmaIlkAkisiHemenBitirirBosListeHemenBiter) {
  ManualClock saat;
  auto cc = std::make_shared<BetikliSaglayici>(CastProtocol::chromecast);
  DiscoveryManager m({cc}, saat);
  auto ilk = m.startDiscovery();
  Dinleyici a;
  a.bagla(ilk);
  auto ikinci = m.startDiscovery();
  Dinleyici b;
  b.bagla(ikinci);
  ASSERT_TRUE(bekleKadar([&] { return a.bitti; }));
  // The second start gave the provider a new stream, so this list can reach b but not a.
  cc->yayinla({cihaz("c1", "Salon")});
  ASSERT_TRUE(bekleKadar([&] { return b.listeler.size() == 1; }));
  EXPECT_TRUE(a.listeler.isEmpty());
  EXPECT_FALSE(b.bitti);

  // With no providers there is nothing to wait for: the stream ends although the clock is not
  // advanced, and no list is published.
  DiscoveryManager bos({}, saat);
  auto s = bos.startDiscovery();
  Dinleyici c;
  c.bagla(s);
  olaylariIsle(20);
  ASSERT_TRUE(bekleKadar([&] { return c.bitti; }));
  EXPECT_TRUE(c.listeler.isEmpty());
}
