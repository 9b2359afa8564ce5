/*
 * Checks how network interfaces are turned into a local IPv4 address, an identity text and a list
 * of connection kinds, and how the service publishes changes of these over time. The AgBicim tests
 * feed hand-built interfaces to pure functions through tables, so every case there is plain data.
 * Most service and stream tests instead set up an AgOrtami first, then change what its fake reader
 * reports and move its clock by hand, which makes delays exact to the millisecond. Within those
 * tests the order of steps is part of the case: a report made before or after a clock advance
 * gives different event times.
 */
#include "ag_yardim.h"
#include "destek/test_ortami.h"

#include <gtest/gtest.h>

#include <utility>

using namespace kavilo;
using test::AgOrtami;

namespace {

using T = QNetworkInterface::InterfaceType;
using B = BaglantiTuru;

// Derives geriDongu from the type, so a loopback entry cannot be built with the flag missing.
// sanalKopru is left at its default; kopru sets it.
AgArayuzu ar(const char *ad, T tur, QStringList adresler, bool calisiyor = true) {
  AgArayuzu a;
  a.ad = QString::fromLatin1(ad);
  a.tur = tur;
  a.calisiyor = calisiyor;
  a.geriDongu = tur == QNetworkInterface::Loopback;
  a.adresler = std::move(adresler);
  return a;
}

// Builds a bridge as an ordinary Ethernet interface, so the flag carries the difference between a
// virtual bridge, which is skipped, and one over a real adapter, which may be chosen.
AgArayuzu kopru(const char *ad, bool sanal, QStringList adresler) {
  AgArayuzu a = ar(ad, QNetworkInterface::Ethernet, std::move(adresler));
  a.sanalKopru = sanal;
  return a;
}

// Gives an absent value its own visible text, so that it differs from an empty string and two
// absent values compare equal. Failure messages can then print either side.
QString metin(const std::optional<QString> &s) { return s ? *s : QStringLiteral("<yok>"); }

} // namespace

TEST(AgBicim, YerelIpv4SecimTablosu) {
  const AgArayuzu lo = ar("lo", T::Loopback, {"127.0.0.1", "::1"});
  struct Durum {
    const char *ad;
    std::vector<AgArayuzu> arayuzler;
    std::optional<QString> beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"hiç arayüz yok", {}, std::nullopt},
      {"yalnızca geri dönüş", {lo}, std::nullopt},
      {"p2p ve bağlantı-yerel adresli arayüzler",
       {lo, ar("p2p-wlan0-0", T::Wifi, {"192.168.49.1", "10.1.1.1"}), ar("eth0", T::Ethernet, {"169.254.10.20"})},
       std::nullopt},
      {"p2p öneki büyük harfle de atlanır",
       {ar("P2P0", T::Wifi, {"10.2.0.1"}), ar("eth0", T::Ethernet, {"203.0.113.7"})},
       QString("203.0.113.7")},
      {"genel adresten sonra gelen 10.x seçilir",
       {lo, ar("eth0", T::Ethernet, {"203.0.113.5"}), ar("wlan0", T::Wifi, {"10.0.0.7"})},
       QString("10.0.0.7")},
      {"özel olmayan 172.32 ve 172.15: ilk listelenen",
       {ar("eth0", T::Ethernet, {"172.32.0.4"}), ar("eth1", T::Ethernet, {"172.15.9.9"})},
       QString("172.32.0.4")},
      {"172.16 ile 172.31 özel", {ar("eth0", T::Ethernet, {"8.8.4.4", "172.31.255.1"})}, QString("172.31.255.1")},
      {"192.168.49.x özel olsa da seçilmez",
       {ar("wlan0", T::Wifi, {"192.168.49.7"}), ar("eth0", T::Ethernet, {"198.51.100.2"})},
       QString("198.51.100.2")},
      {"yalnızca 192.168.49.x: adres yok", {ar("wlan0", T::Wifi, {"192.168.49.7"})}, std::nullopt},
      {"docker, veth, virbr ve sanal köprü atlanır",
       {ar("docker0", T::Ethernet, {"172.17.0.1"}), ar("veth1a2b", T::Ethernet, {"10.9.0.1"}),
        ar("virbr0", T::Ethernet, {"192.168.122.1"}), kopru("br-3f2a", true, {"172.18.0.1"}),
        ar("eth0", T::Ethernet, {"192.168.1.23"})},
       QString("192.168.1.23")},
      {"yalnızca docker: adres yok", {lo, ar("docker0", T::Ethernet, {"172.17.0.1"})}, std::nullopt},
      {"gerçek bağdaştırıcı üzerindeki köprü seçilir",
       {lo, kopru("br0", false, {"192.168.0.40"})},
       QString("192.168.0.40")},
      {"tun, tap, wg ve tünel türü arayüzler atlanır",
       {ar("tun0", T::Unknown, {"10.8.0.2"}), ar("tap0", T::Ethernet, {"10.9.0.2"}),
        ar("wg0", T::Unknown, {"10.10.0.2"}), ar("ipsec0", T::Virtual, {"10.11.0.2"}),
        ar("wlan0", T::Wifi, {"192.168.5.5"})},
       QString("192.168.5.5")},
      {"çalışmayan arayüz atlanır",
       {ar("eth0", T::Ethernet, {"10.0.0.9"}, false), ar("wlan0", T::Wifi, {"192.168.1.4"})},
       QString("192.168.1.4")},
      {"IPv6 ve bozuk metinler yok sayılır, sıra korunur",
       {ar("eth0", T::Ethernet, {"fe80::1", "2001:db8::5", "bozuk", "100.64.0.1", "192.168.2.2", "10.0.0.3"})},
       QString("192.168.2.2")},
      {"geri dönüş olmayan arayüzdeki 127.x atlanır",
       {ar("eth0", T::Ethernet, {"127.0.1.1", "203.0.113.9"})},
       QString("203.0.113.9")},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's name
  // tells which one broke.
  for (const auto &d : durumlar)
    EXPECT_EQ(metin(ag_bicim::yerelIpv4Sec(d.arayuzler)), metin(d.beklenen)) << d.ad;
}

TEST(AgBicim, OzelAgVeKimlikTurevi) {
  // The 172 rows sit on both sides of the private range, whose second octet runs from 16 to 31.
  // Text with three or five parts, letters or nothing at all has to give false rather than an
  // error.
  const std::vector<std::pair<QString, bool>> ozel = {
      {"10.0.0.1", true},   {"10.255.1.1", true}, {"192.168.0.1", true}, {"192.169.0.1", false},
      {"172.16.0.1", true}, {"172.31.9.9", true}, {"172.15.0.1", false}, {"172.32.0.1", false},
      {"11.0.0.1", false},  {"10.0.0", false},    {"10.0.0.1.5", false}, {"a.b.c.d", false},
      {"10.x.0.1", false},  {"", false},
  };
  for (const auto &[adres, beklenen] : ozel)
    EXPECT_EQ(ag_bicim::ozelAgMi(adres), beklenen) << adres.toStdString();

  // The identity is the address, a bar and its first three octets, so a new address within the
  // same network also counts as a new identity. No address gives no identity.
  const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> kimlik = {
      {QString("192.168.1.23"), QString("192.168.1.23|192.168.1")},
      {QString("10.0.0.5"), QString("10.0.0.5|10.0.0")},
      {std::nullopt, std::nullopt},
  };
  for (const auto &[adres, beklenen] : kimlik)
    EXPECT_EQ(metin(ag_bicim::agKimligiHesapla(adres)), metin(beklenen)) << metin(adres).toStdString();
}

// A running interface counts even with no address, unlike in the address choice above. QList
// equality depends on order, so the expected lists also fix the order of the result: tun0 is
// listed before ppp0, yet mobil comes before vpn. Two Ethernet ports give one entry, and yok
// appears alone when nothing counts.
TEST(AgBicim, ArayuzlerdenBaglantiTurleri) {
  const AgArayuzu lo = ar("lo", T::Loopback, {"127.0.0.1"});
  struct Durum {
    const char *ad;
    std::vector<AgArayuzu> arayuzler;
    QList<B> beklenen;
  };
  const std::vector<Durum> durumlar = {
      {"yalnızca geri dönüş", {lo}, {B::yok}},
      {"Wi-Fi", {lo, ar("wlan0", T::Wifi, {"192.168.1.2"})}, {B::wifi}},
      {"kablosu takılı olmayan Ethernet", {lo, ar("eth0", T::Ethernet, {}, false)}, {B::yok}},
      {"köprüye bağlı adressiz Ethernet de bağlantıdır",
       {ar("enp3s0", T::Ethernet, {}), kopru("br0", false, {"10.0.0.2"})},
       {B::ethernet}},
      {"docker ve sanal köprü bağlantı sayılmaz",
       {lo, ar("docker0", T::Ethernet, {"172.17.0.1"}), ar("veth9", T::Ethernet, {}),
        kopru("br-1", true, {"172.18.0.1"})},
       {B::yok}},
      {"tünel VPN, PPP mobil",
       {ar("tun0", T::Unknown, {"10.8.0.2"}), ar("ppp0", T::Ppp, {"100.70.1.1"})},
       {B::mobil, B::vpn}},
      {"Ethernet ve Wi-Fi birlikte, tekrarsız",
       {ar("eth0", T::Ethernet, {}), ar("eth1", T::Ethernet, {}), ar("wlan0", T::Wifi, {})},
       {B::wifi, B::ethernet}},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(ag_bicim::arayuzlerdenTurler(d.arayuzler), d.beklenen) << d.ad;
}

// Five reports give three events, because lists are compared after sorting and removing repeats.
// {vpn, wifi} therefore arrives as {wifi, vpn}, and {wifi, vpn, wifi} after it is no change.
TEST(AgOkuyucu, AyniArdisikListeTekrarlanmaz) {
  test::SahteAgOkuyucu o;
  std::vector<QList<B>> gelen;
  auto a = o.degisimler().dinle(nullptr, [&](const QList<B> &l) { gelen.push_back(l); });
  o.degistir({B::wifi});
  o.degistir({B::wifi});
  o.degistir({B::vpn, B::wifi});
  o.degistir({B::wifi, B::vpn, B::wifi}); // the same kinds in another order
  o.degistir({B::yok});
  const std::vector<QList<B>> beklenen = {{B::wifi}, {B::wifi, B::vpn}, {B::yok}};
  EXPECT_EQ(gelen, beklenen);
}

TEST(AgOkuyucu, GercekOkuyucuArayuzleriListeler) {
  // Reads only this machine's own interface table; no traffic.
  auto o = varsayilanAgOkuyucu();
  // The checks that later lines depend on use ASSERT, since going on would dereference an empty
  // pointer or optional.
  ASSERT_TRUE(o);
  const auto l = o->arayuzler();
  ASSERT_TRUE(l.has_value());
  // Relies on the machine running the test having a loopback interface, the one entry that can be
  // expected whatever network it is on.
  EXPECT_TRUE(std::any_of(l->begin(), l->end(), [](const AgArayuzu &a) { return a.geriDongu; }));
  const auto turler = o->baglantiTurleri();
  ASSERT_TRUE(turler.has_value());
  EXPECT_FALSE(turler->isEmpty());
  // Asking again has to yield the same reader, not a second one.
  EXPECT_EQ(varsayilanAgOkuyucu(), o);
}

TEST(AgBaglantiServisi, WifiYaDaEthernetTablosu) {
  AgOrtami ortam;
  // One Wi-Fi or Ethernet entry is enough, whatever stands beside it. An unknown state counts as
  // true, so a platform that cannot answer does not look like a missing network.
  const std::vector<std::pair<std::optional<QList<B>>, bool>> durumlar = {
      {QList<B>{B::wifi}, true},   {QList<B>{B::ethernet, B::vpn}, true},
      {QList<B>{B::mobil}, false}, {QList<B>{B::vpn}, false},
      {QList<B>{B::yok}, false},   {QList<B>{B::bluetooth}, false},
      {std::nullopt, true}, // the platform could not tell
  };
  for (const auto &[turler, beklenen] : durumlar) {
    // Setting the field directly lets a row supply nullopt as well as a list. All rows share one
    // environment, so this also shows that each call reads the current value.
    ortam.okuyucu->turler = turler;
    EXPECT_EQ(test::tamamla(AgBaglantiServisi::wifiYaDaEthernetVarMi()), beklenen);
  }
}

// Each list that differs from the last one restarts a 3 s wait, and when it ends the answer is
// published only if it differs from the last published one. The first settled answer is published
// even when false. For wifi at 0 and yok at 1000, the wait ends at 4000 with one false.
TEST(AgBaglantiServisi, AgTuruAkisiZamanlamaTablosu) {
  // Each step: advance the clock by `once` ms, then report `turler` (nothing: report
  // none). Expected: the (time since start, value) pairs published.
  struct Adim {
    qint64 once;
    std::optional<QList<B>> turler;
  };
  struct Durum {
    const char *ad;
    std::vector<Adim> adimlar;
    std::vector<std::pair<qint64, bool>> beklenen;
  };
  // The closing {10000, nullopt} step reports nothing and only gives a pending wait time to end.
  // In the back-and-forth row, true goes out at 3000, yok at 4000 is replaced by wifi at 5000, and
  // the wait ending at 8000 finds true again, so nothing follows.
  const std::vector<Durum> durumlar = {
      {"değişiklik yoksa hiçbir şey yayınlanmaz", {{10000, std::nullopt}}, {}},
      {"tek değişiklik 3 s sonra", {{0, QList<B>{B::wifi}}, {10000, std::nullopt}}, {{3000, true}}},
      {"1 s arayla iki değişiklik: ikinciden 3 s sonra tek olay",
       {{0, QList<B>{B::wifi}}, {1000, QList<B>{B::yok}}, {10000, std::nullopt}},
       {{4000, false}}},
      {"aynı liste tekrar gelince zamanlayıcı yeniden kurulmaz",
       {{0, QList<B>{B::wifi}}, {2000, QList<B>{B::wifi}}, {10000, std::nullopt}},
       {{3000, true}}},
      {"yanıt değişmezse ikinci olay yok",
       {{0, QList<B>{B::wifi}},
        {5000, QList<B>{B::ethernet}},
        {5000, QList<B>{B::ethernet, B::vpn}},
        {10000, std::nullopt}},
       {{3000, true}}},
      {"geri gidip gelen yanıt yayınlanmaz",
       {{0, QList<B>{B::wifi}}, {4000, QList<B>{B::yok}}, {1000, QList<B>{B::wifi}}, {10000, std::nullopt}},
       {{3000, true}}},
      {"her kararlı değişim ayrı olay",
       {{0, QList<B>{B::ethernet}}, {4000, QList<B>{B::mobil}}, {4000, QList<B>{B::wifi}}, {10000, std::nullopt}},
       {{3000, true}, {7000, false}, {11000, true}}},
  };
  for (const auto &d : durumlar) {
    // A fresh environment per row keeps the last published answer and pending waits of one row out
    // of the next. Being declared first, it is also destroyed after both subscriptions.
    AgOrtami ortam;
    const qint64 t0 = ortam.saat.simdiMs();
    std::vector<std::pair<qint64, bool>> gelen;
    auto akis = AgBaglantiServisi::agTuruDegisimleri();
    auto a = akis.dinle(nullptr, [&](bool v) { gelen.emplace_back(ortam.saat.simdiMs() - t0, v); });
    // Later accesses share the stream: one listener there hears the same events once.
    int ikinci = 0;
    auto b = AgBaglantiServisi::agTuruDegisimleri().dinle(nullptr, [&](bool) { ++ikinci; });
    for (const auto &adim : d.adimlar) {
      // The clock moves before the report, so waits that end within the step fire with the old
      // list. In the last row true is published at 3000 before mobil arrives at 4000.
      ortam.saat.ilerlet(adim.once);
      if (adim.turler)
        ortam.okuyucu->degistir(*adim.turler);
    }
    EXPECT_EQ(gelen, d.beklenen) << d.ad;
    EXPECT_EQ(ikinci, static_cast<int>(d.beklenen.size())) << d.ad;
  }
}

TEST(AgBaglantiServisi, YerelIpv4VeKimlikOkuyucudanGelir) {
  AgOrtami ortam;
  ortam.okuyucu->adresAyarla(QString("192.168.1.23"));
  EXPECT_EQ(metin(test::tamamla(AgBaglantiServisi::yerelIpv4())), "192.168.1.23");
  EXPECT_EQ(metin(test::tamamla(AgBaglantiServisi::agKimligi())), "192.168.1.23|192.168.1");
  // Without an address both answers are absent, since the identity is derived from the address.
  ortam.okuyucu->adresAyarla(std::nullopt);
  EXPECT_FALSE(test::tamamla(AgBaglantiServisi::yerelIpv4()).has_value());
  EXPECT_FALSE(test::tamamla(AgBaglantiServisi::agKimligi()).has_value());
  ortam.okuyucu->liste.reset(); // the listing failed
  EXPECT_FALSE(test::tamamla(AgBaglantiServisi::yerelIpv4()).has_value());
}

TEST(AgBaglantiServisi, KimlikAkisiIlkErisimdeSessizSonraDegisimleriYayinlar) {
  AgOrtami ortam;
  test::LogYakalayici log;
  // Set before the stream is first accessed, so that this address becomes the starting identity
  // against which later checks compare.
  ortam.okuyucu->adresAyarla(QString("10.0.0.5"));
  std::vector<std::pair<qint64, QString>> gelen;
  const qint64 t0 = ortam.saat.simdiMs();
  auto a = AgBaglantiServisi::agKimligiDegisimleri().dinle(
      nullptr, [&](const std::optional<QString> &k) { gelen.emplace_back(ortam.saat.simdiMs() - t0, metin(k)); });

  // Absent → known on first access: learnt silently.
  ortam.saat.ilerlet(29000);
  test::olaylariIsle();
  EXPECT_TRUE(gelen.empty());
  EXPECT_EQ(log.say("ağ kimliği değişti"), 0);

  // The regular check at 30 s sees the new address.
  ortam.okuyucu->adresAyarla(QString("192.168.1.23"));
  // 29000 + 1000 brings the clock exactly to the 30 s check.
  ortam.saat.ilerlet(1000);
  ASSERT_EQ(gelen.size(), 1u);
  EXPECT_EQ(gelen[0], std::make_pair(qint64(30000), QString("192.168.1.23|192.168.1")));
  EXPECT_EQ(log.say("AgBaglantiServisi: ağ kimliği değişti (10.0.0.5|10.0.0 → 192.168.1.23|192.168.1)"), 1);

  // A connectivity change schedules a check 1.2 s later; losing the address publishes
  // nothing-as-identity and logs it as "null".
  ortam.okuyucu->adresAyarla(std::nullopt);
  ortam.okuyucu->degistir({B::yok});
  // One millisecond short of the 1200 ms delay, to show that the check does not run early. The
  // next step ends it at 30000 + 1200 = 31200.
  ortam.saat.ilerlet(1199);
  EXPECT_EQ(gelen.size(), 1u);
  ortam.saat.ilerlet(1);
  ASSERT_EQ(gelen.size(), 2u);
  EXPECT_EQ(gelen[1], std::make_pair(qint64(31200), QString("<yok>")));
  EXPECT_EQ(log.say("AgBaglantiServisi: ağ kimliği değişti (192.168.1.23|192.168.1 → null)"), 1);

  // An unchanged identity publishes nothing.
  ortam.saat.ilerlet(60000);
  EXPECT_EQ(gelen.size(), 2u);
}

// Unlike the connection kind stream, a new change here does not restart the wait. Changes at 0 and
// 500 give checks at 1200 and 1700, and each reads the address current when it runs, so the
// address is altered before each one to make both visible as events.
TEST(AgBaglantiServisi, HerDegisiklikKendiKimlikKontrolunuZamanlar) {
  AgOrtami ortam;
  ortam.okuyucu->adresAyarla(QString("10.0.0.5"));
  std::vector<qint64> zamanlar;
  const qint64 t0 = ortam.saat.simdiMs();
  auto a = AgBaglantiServisi::agKimligiDegisimleri().dinle(
      nullptr, [&](const std::optional<QString> &) { zamanlar.push_back(ortam.saat.simdiMs() - t0); });
  ortam.okuyucu->degistir({B::wifi}); // check at 1200
  ortam.saat.ilerlet(500);
  ortam.okuyucu->degistir({B::ethernet}); // check at 1700; the first is not cancelled
  ortam.saat.ilerlet(500);
  ortam.okuyucu->adresAyarla(QString("10.0.1.5"));
  ortam.saat.ilerlet(200);
  EXPECT_EQ(zamanlar, std::vector<qint64>{1200});
  ortam.okuyucu->adresAyarla(QString("10.0.2.5"));
  ortam.saat.ilerlet(500);
  EXPECT_EQ(zamanlar, (std::vector<qint64>{1200, 1700}));
}

TEST(AgBaglantiServisi, KimlikKontroluYayinlamadanOgrenir) {
  AgOrtami ortam;
  test::LogYakalayici log;
  ortam.okuyucu->adresAyarla(QString("10.0.0.5"));
  int yayin = 0;
  auto a = AgBaglantiServisi::agKimligiDegisimleri().dinle(nullptr, [&](const std::optional<QString> &) { ++yayin; });

  // Learnt silently: the regular check later finds nothing new.
  ortam.okuyucu->adresAyarla(QString("10.0.3.5"));
  // Passing false stores the new identity without logging or publishing it, which is why the 30 s
  // check that follows has nothing to report.
  test::tamamla(AgBaglantiServisi::agKimligiKontrolEt(false));
  ortam.saat.ilerlet(30000);
  EXPECT_EQ(yayin, 0);
  EXPECT_EQ(log.say("ağ kimliği değişti"), 0);

  // Asked to publish: logs and publishes at once.
  ortam.okuyucu->adresAyarla(QString("10.0.4.5"));
  test::tamamla(AgBaglantiServisi::agKimligiKontrolEt());
  EXPECT_EQ(yayin, 1);
  EXPECT_EQ(log.say("(10.0.3.5|10.0.3 → 10.0.4.5|10.0.4)"), 1);
}

TEST(AgBaglantiServisi, AkisYokkenKontrolYalnizcaGunluge) {
  AgOrtami ortam;
  test::LogYakalayici log;
  ortam.okuyucu->adresAyarla(QString("172.20.1.9"));
  // With no stream yet, the first check compares against nothing and logs the change from null.
  // The second finds the same identity, so the count stays at 1.
  test::tamamla(AgBaglantiServisi::agKimligiKontrolEt());
  EXPECT_EQ(log.say("AgBaglantiServisi: ağ kimliği değişti (null → 172.20.1.9|172.20.1)"), 1);
  test::tamamla(AgBaglantiServisi::agKimligiKontrolEt());
  EXPECT_EQ(log.say("ağ kimliği değişti"), 1);
  // The stream made afterwards starts from the remembered identity.
  int yayin = 0;
  auto a = AgBaglantiServisi::agKimligiDegisimleri().dinle(nullptr, [&](const std::optional<QString> &) { ++yayin; });
  // Reaches the first regular check, which would publish if the stream had started from an empty
  // identity.
  ortam.saat.ilerlet(30000);
  EXPECT_EQ(yayin, 0);
}
