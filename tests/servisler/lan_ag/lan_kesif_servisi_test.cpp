// LAN discovery: two real instances of the service on loopback addresses find each other
// by beacon; a silent peer drops out (with the clock in the test's hand); bad datagrams
// from a plain UDP socket are ignored or read as the rules say; mDNS events through the
// adapter's entry point.
#include "cekirdek/saat.h"
#include "destek/avahi_alani.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/lan_ag/lan_kesif_isareti.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"

#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QHostAddress adr(const char *a) { return QHostAddress(QString::fromLatin1(a)); }

LanKesifServisi::Ayarlar ayar(const char *adres, std::initializer_list<const char *> hedefler) {
  LanKesifServisi::Ayarlar a;
  a.adres = adr(adres);
  for (const char *h : hedefler)
    a.hedefler << adr(h);
  return a;
}

// What a service published, list by list.
struct Yayinlar {
  QList<QList<KesifCihaz>> listeler;
  Abonelik abonelik;
  explicit Yayinlar(const LanKesifServisi &s)
      : abonelik(s.cihazlarAkisi().dinle(nullptr, [this](const QList<KesifCihaz> &l) { listeler << l; })) {}
};

// The list as "id ad ip" lines joined by '|'.
QString metin(const QList<KesifCihaz> &l) {
  QStringList s;
  for (const KesifCihaz &c : l)
    s << c.id + u' ' + c.ad + u' ' + c.ip;
  return s.join(u'|');
}

} // namespace

TEST(LanKesifIsareti, AnahtarSirasiVeKacis) {
  EXPECT_EQ(lan_kesif::isaretYaz(QStringLiteral("c-1"), QStringLiteral("Ofis \"Mac\"")),
            QByteArray(R"({"tip":"kavilo_discovery","id":"c-1","ad":"Ofis \"Mac\"","port":34801})"));
  EXPECT_EQ(lan_kesif::isaretYaz(QStringLiteral("c-2"), QStringLiteral("Çağla")),
            QByteArray("{\"tip\":\"kavilo_discovery\",\"id\":\"c-2\",\"ad\":\"\xc3\x87"
                       "a\xc4\x9f"
                       "la\",\"port\":34801}"));
}

// Two instances, each sending to the other and to itself: each lists only the other,
// under the beacon's source address, and its own beacon never shows.
TEST(LanKesifServisi, IkiOrnekIsaretleBirbiriniBulur) {
  LanKesifServisi a(ayar("127.0.0.190", {"127.0.0.191", "127.0.0.190"}));
  LanKesifServisi b(ayar("127.0.0.191", {"127.0.0.190", "127.0.0.191"}));
  Yayinlar ya(a), yb(b);
  tamamla(a.taramaBaslat());
  tamamla(b.taramaBaslat());
  ASSERT_TRUE(a.dinliyorMu());
  ASSERT_TRUE(b.dinliyorMu());
  EXPECT_FALSE(a.mdnsVarMi());
  tamamla(a.yayinBaslat(QStringLiteral("Masaüstü"), QStringLiteral("cihaz-a")));
  tamamla(b.yayinBaslat(QStringLiteral("Dizüstü"), QStringLiteral("cihaz-b")));
  ASSERT_TRUE(bekleKadar([&] { return !a.anlikCihazlar().isEmpty() && !b.anlikCihazlar().isEmpty(); }));
  olaylariIsle(100); // the own beacons have arrived as well
  EXPECT_EQ(metin(b.anlikCihazlar()), QStringLiteral("cihaz-a Masaüstü 127.0.0.190"));
  EXPECT_EQ(metin(a.anlikCihazlar()), QStringLiteral("cihaz-b Dizüstü 127.0.0.191"));
  ASSERT_FALSE(yb.listeler.isEmpty());
  EXPECT_EQ(metin(yb.listeler.back()), metin(b.anlikCihazlar()));

  // A new name is a new advertisement: the entry keeps its place and takes the name.
  tamamla(a.yayinBaslat(QStringLiteral("Masaüstü 2"), QStringLiteral("cihaz-a")));
  ASSERT_TRUE(bekleKadar([&] { return metin(b.anlikCihazlar()).contains(u"Masaüstü 2"); }));
  EXPECT_EQ(b.anlikCihazlar().size(), 1);

  // Rescanning first publishes the empty list, then finds the peer again.
  const auto once = yb.listeler.size();
  tamamla(b.yenidenTara());
  ASSERT_GT(yb.listeler.size(), once);
  EXPECT_TRUE(yb.listeler[once].isEmpty());
  EXPECT_TRUE(b.anlikCihazlar().isEmpty());
  ASSERT_TRUE(bekleKadar([&] { return !b.anlikCihazlar().isEmpty(); }, 5000));
}

// A peer known only by its beacons stays while they come every 2 s and drops out 10 s
// after the last one; an mDNS listing keeps it until mDNS loses it too.
TEST(LanKesifServisi, SusanEsOnSaniyedeDuser) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  LanKesifServisi a(ayar("127.0.0.41", {"127.0.0.42"}));
  LanKesifServisi b(ayar("127.0.0.42", {"127.0.0.41"}));
  Yayinlar yb(b);
  tamamla(b.taramaBaslat());
  tamamla(a.yayinBaslat(QStringLiteral("A"), QStringLiteral("cihaz-a")));
  ASSERT_TRUE(bekleKadar([&] { return yb.listeler.size() == 1; }));

  // Five periods of a running peer: every beacon is heard and published again.
  for (int i = 0; i < 5; ++i) {
    saat.ilerlet(LanKesifServisi::kIsaretAraligiMs);
    ASSERT_TRUE(bekleKadar([&] { return yb.listeler.size() == qsizetype(2 + i); })) << i;
  }
  EXPECT_EQ(b.anlikCihazlar().size(), 1);

  // Silent from here: listed until 10 s after the last beacon, then dropped and published.
  tamamla(a.yayinDurdur());
  saat.ilerlet(LanKesifServisi::kIsaretOmruMs - 1);
  olaylariIsle();
  EXPECT_EQ(b.anlikCihazlar().size(), 1);
  EXPECT_EQ(yb.listeler.size(), 6);
  saat.ilerlet(1);
  EXPECT_TRUE(b.anlikCihazlar().isEmpty());
  ASSERT_EQ(yb.listeler.size(), 7);
  EXPECT_TRUE(yb.listeler.back().isEmpty());

  // Heard by beacon and listed by mDNS: silence does not drop it, losing mDNS then does.
  tamamla(a.yayinBaslat(QStringLiteral("A"), QStringLiteral("cihaz-a")));
  ASSERT_TRUE(bekleKadar([&] { return !b.anlikCihazlar().isEmpty(); }));
  tamamla(a.yayinDurdur());
  MdnsOlayi bulundu{
      MdnsOlayi::Tur::cozuldu,
      QStringLiteral("A_KAVILO"),
      {QStringLiteral("192.168.7.2")},
      {{QStringLiteral("id"), QStringLiteral("cihaz-a")}, {QStringLiteral("ad"), QStringLiteral("A ağda")}}};
  // One entry for both means, with the name and address of the latest event.
  b.mdnsOlayiIsle(bulundu);
  EXPECT_EQ(metin(b.anlikCihazlar()), QStringLiteral("cihaz-a A ağda 192.168.7.2"));
  saat.ilerlet(60'000);
  EXPECT_EQ(metin(b.anlikCihazlar()), QStringLiteral("cihaz-a A ağda 192.168.7.2"));
  MdnsOlayi kayip = bulundu;
  kayip.tur = MdnsOlayi::Tur::kayboldu;
  kayip.adresler.clear();
  b.mdnsOlayiIsle(kayip);
  EXPECT_TRUE(b.anlikCihazlar().isEmpty());
  EXPECT_TRUE(yb.listeler.back().isEmpty());

  // mDNS loses it while its beacons are fresh: it stays for the beacon's 10 s.
  b.mdnsOlayiIsle(bulundu);
  tamamla(a.yayinBaslat(QStringLiteral("A"), QStringLiteral("cihaz-a")));
  const auto n = yb.listeler.size();
  ASSERT_TRUE(bekleKadar([&] { return yb.listeler.size() > n; }));
  EXPECT_EQ(metin(b.anlikCihazlar()), QStringLiteral("cihaz-a A 127.0.0.41"));
  tamamla(a.yayinDurdur());
  b.mdnsOlayiIsle(kayip);
  EXPECT_EQ(b.anlikCihazlar().size(), 1);
  saat.ilerlet(LanKesifServisi::kIsaretOmruMs);
  EXPECT_TRUE(b.anlikCihazlar().isEmpty());
}

// Datagrams a peer cannot be trusted to send well, from a plain UDP socket. After each
// one a good beacon follows, so the test knows the bad one was handled.
TEST(LanKesifServisi, KotuIsaretTablosu) {
  LanKesifServisi b(ayar("127.0.0.43", {"127.0.0.43"}));
  tamamla(b.taramaBaslat());
  tamamla(b.yayinBaslat(QStringLiteral("B"), QStringLiteral("cihaz-b"))); // its own beacon comes back to it
  QUdpSocket gonderen;
  ASSERT_TRUE(gonderen.bind(adr("127.0.0.44"), 0));
  struct Durum {
    const char *ad;
    QByteArray veri;
    const char *beklenen; // "id ad" of the new entry; nullptr: none
  } const durumlar[] = {
      {"JSON değil", "merhaba", nullptr},
      {"geçersiz UTF-8", "{\"tip\":\"kavilo_discovery\",\"id\":\"u1\",\"ad\":\"\xff\"}", nullptr},
      {"dizi", "[{\"tip\":\"kavilo_discovery\",\"id\":\"d1\"}]", nullptr},
      {"başka tip", R"({"tip":"baska","id":"t1","ad":"T"})", nullptr},
      {"tip yok", R"({"id":"t2","ad":"T"})", nullptr},
      {"tip sayı", R"({"tip":1,"id":"t3","ad":"T"})", nullptr},
      {"kendi kimliği", R"({"tip":"kavilo_discovery","id":"cihaz-b","ad":"Sahte"})", nullptr},
      {"boş kimlik", R"({"tip":"kavilo_discovery","id":"","ad":"Boş"})", nullptr},
      {"kimlik yok", R"({"tip":"kavilo_discovery","ad":"Yok"})", nullptr},
      {"kimlik null", R"({"tip":"kavilo_discovery","id":null,"ad":"Null"})", nullptr},
      {"kimlik nesne", R"({"tip":"kavilo_discovery","id":{"a":1},"ad":"Nesne"})", nullptr},
      {"sayı kimlik", R"({"tip":"kavilo_discovery","id":42,"ad":"Sayı"})", "42 Sayı"},
      {"kesirli kimlik", R"({"tip":"kavilo_discovery","id":4.5,"ad":"Kesir"})", "4.5 Kesir"},
      {"ad yok", R"({"tip":"kavilo_discovery","id":"a1"})", "a1 Bilinmeyen Cihaz"},
      {"boş ad", R"({"tip":"kavilo_discovery","id":"a2","ad":""})", "a2 Bilinmeyen Cihaz"},
      {"ad dizi", R"({"tip":"kavilo_discovery","id":"a3","ad":[1]})", "a3 Bilinmeyen Cihaz"},
      {"port metin, anahtarlar karışık", R"({"port":"x","ad":"P","id":"p1","tip":"kavilo_discovery"})", "p1 P"},
      {"çok uzun", R"({"tip":"kavilo_discovery","id":"uzun","ad":")" + QByteArray(5000, 'x') + "\"}", nullptr},
  };
  int sira = 0;
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const QString son = QStringLiteral("son-%1").arg(++sira);
    ASSERT_GE(gonderen.writeDatagram(d.veri, adr("127.0.0.43"), lan_kesif::kIsaretPortu), 0);
    ASSERT_GE(gonderen.writeDatagram(lan_kesif::isaretYaz(son, QStringLiteral("S")), adr("127.0.0.43"),
                                     lan_kesif::kIsaretPortu),
              0);
    ASSERT_TRUE(bekleKadar([&] { return metin(b.anlikCihazlar()).contains(son); }));
    QStringList yeniler;
    for (const KesifCihaz &c : b.anlikCihazlar())
      if (!c.id.startsWith(u"son-"))
        yeniler << c.id + u' ' + c.ad;
    EXPECT_EQ(yeniler.join(u'|'), d.beklenen ? QString::fromUtf8(d.beklenen) : QString());
    for (const KesifCihaz &c : b.anlikCihazlar())
      EXPECT_EQ(c.ip, u"127.0.0.44");
    tamamla(b.yenidenTara());
  }
}

// mDNS events as the adapter delivers them: which address is chosen, what is listed
// and what a loss removes.
TEST(LanKesifServisi, MdnsOlayTablosu) {
  LanKesifServisi s(ayar("127.0.0.45", {"127.0.0.45"}));
  tamamla(s.yayinBaslat(QStringLiteral("Ben"), QStringLiteral("ben")));
  Yayinlar y(s);
  const auto olay = [](MdnsOlayi::Tur tur, const char *ad, QStringList adresler,
                       std::initializer_list<std::pair<const char *, const char *>> txt) {
    MdnsOlayi o{tur, QString::fromUtf8(ad), std::move(adresler), {}};
    for (const auto &[k, v] : txt)
      o.txt.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    return o;
  };
  using T = MdnsOlayi::Tur;
  struct Durum {
    const char *ad;
    MdnsOlayi olay;
    const char *liste; // the list afterwards
    bool yayinlandi;
  } const durumlar[] = {
      {"IPv4 seçilir",
       olay(T::cozuldu, "Ofis_KAVILO", {"fe80::1%eth0", "192.168.1.5", "10.0.0.2"}, {{"id", "o"}, {"ad", "Ofis"}}),
       "o Ofis 192.168.1.5", true},
      {"yalnız IPv6: ilki", olay(T::cozuldu, "Ev_KAVILO", {"fe80::2%eth0", "2001:db8::2"}, {{"id", "e"}, {"ad", "Ev"}}),
       "o Ofis 192.168.1.5|e Ev fe80::2%eth0", true},
      {"adres yok", olay(T::cozuldu, "Bos_KAVILO", {}, {{"id", "b"}, {"ad", "Boş"}}),
       "o Ofis 192.168.1.5|e Ev fe80::2%eth0", false},
      {"kimlik yok", olay(T::cozuldu, "X_KAVILO", {"192.168.1.9"}, {{"ad", "X"}}),
       "o Ofis 192.168.1.5|e Ev fe80::2%eth0", false},
      {"kendi yayını", olay(T::cozuldu, "Ben_KAVILO", {"192.168.1.2"}, {{"id", "ben"}, {"ad", "Ben"}}),
       "o Ofis 192.168.1.5|e Ev fe80::2%eth0", false},
      {"ad yok: örnek adı", olay(T::cozuldu, "Salon_KAVILO", {"192.168.1.7"}, {{"id", "s"}}),
       "o Ofis 192.168.1.5|e Ev fe80::2%eth0|s Salon_KAVILO 192.168.1.7", true},
      {"yeniden çözüm yerinde güncellenir",
       olay(T::cozuldu, "Ofis_KAVILO", {"192.168.1.6"}, {{"id", "o"}, {"ad", "Ofis 2"}}),
       "o Ofis 2 192.168.1.6|e Ev fe80::2%eth0|s Salon_KAVILO 192.168.1.7", true},
      {"kayıp", olay(T::kayboldu, "Ev_KAVILO", {}, {{"id", "e"}}), "o Ofis 2 192.168.1.6|s Salon_KAVILO 192.168.1.7",
       true},
      {"bilinmeyen kayıp", olay(T::kayboldu, "Z_KAVILO", {}, {{"id", "z"}}),
       "o Ofis 2 192.168.1.6|s Salon_KAVILO 192.168.1.7", false},
      {"kimliksiz kayıp", olay(T::kayboldu, "Ofis_KAVILO", {}, {}), "o Ofis 2 192.168.1.6|s Salon_KAVILO 192.168.1.7",
       false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const auto once = y.listeler.size();
    s.mdnsOlayiIsle(d.olay);
    QString beklenen = QString::fromUtf8(d.liste);
    EXPECT_EQ(metin(s.anlikCihazlar()), beklenen);
    EXPECT_EQ(y.listeler.size() > once, d.yayinlandi);
  }
}

// The environment: KAVILO_LAN_ADRESI binds, KAVILO_KESIF_HEDEFI lists the targets
// (entries that are no address are skipped); with both unset nothing is bound.
TEST(LanKesifServisi, OrtamAyarlari) {
  const QByteArray eskiAdres = qgetenv("KAVILO_LAN_ADRESI"), eskiHedef = qgetenv("KAVILO_KESIF_HEDEFI");
  qunsetenv("KAVILO_LAN_ADRESI");
  qunsetenv("KAVILO_KESIF_HEDEFI");
  auto a = LanKesifServisi::Ayarlar::ortamdan();
  EXPECT_FALSE(a.adres);
  EXPECT_TRUE(a.hedefler.isEmpty());
  qputenv("KAVILO_LAN_ADRESI", "127.0.0.46");
  qputenv("KAVILO_KESIF_HEDEFI", "127.0.0.47, 127.0.0.48 yanlış,,127.0.0.49");
  LogYakalayici log;
  a = LanKesifServisi::Ayarlar::ortamdan();
  ASSERT_TRUE(a.adres);
  EXPECT_EQ(a.adres->toString(), u"127.0.0.46");
  QStringList hedefler;
  for (const QHostAddress &h : a.hedefler)
    hedefler << h.toString();
  EXPECT_EQ(hedefler.join(u' '), QStringLiteral("127.0.0.47 127.0.0.48 127.0.0.49"));
  EXPECT_EQ(log.say(QStringLiteral("\"yanlış\" adres değil")), 1);
  qputenv("KAVILO_LAN_ADRESI", eskiAdres);
  qputenv("KAVILO_KESIF_HEDEFI", eskiHedef);
  if (eskiAdres.isEmpty())
    qunsetenv("KAVILO_LAN_ADRESI");
  if (eskiHedef.isEmpty())
    qunsetenv("KAVILO_KESIF_HEDEFI");
}

// A flood of made-up ids fills the list up to its bound and no further; room comes back
// as the entries expire.
TEST(LanKesifServisi, SelDolduramaz) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  LanKesifServisi b(ayar("127.0.0.60", {"127.0.0.60"}));
  tamamla(b.taramaBaslat());
  QUdpSocket gonderen;
  ASSERT_TRUE(gonderen.bind(adr("127.0.0.61"), 0));
  LogYakalayici log;
  // In runs of 16, so that the socket's buffer never overflows.
  const int n = LanKesifServisi::kEnFazlaCihaz + 20;
  for (int i = 0; i < n; i += 16) {
    for (int j = i; j < std::min(n, i + 16); ++j)
      gonderen.writeDatagram(lan_kesif::isaretYaz(QStringLiteral("sel-%1").arg(j), QStringLiteral("S")),
                             adr("127.0.0.60"), lan_kesif::kIsaretPortu);
    const QString son = QStringLiteral("sel-%1").arg(std::min(n, i + 16) - 1);
    ASSERT_TRUE(bekleKadar([&] {
      return metin(b.anlikCihazlar()).contains(son) || b.anlikCihazlar().size() == LanKesifServisi::kEnFazlaCihaz;
    }));
  }
  ASSERT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("yenileri alınmıyor")) == 1; }));
  olaylariIsle(100);
  EXPECT_EQ(b.anlikCihazlar().size(), LanKesifServisi::kEnFazlaCihaz);
  EXPECT_EQ(b.anlikCihazlar().back().id, QStringLiteral("sel-%1").arg(LanKesifServisi::kEnFazlaCihaz - 1));
  EXPECT_EQ(log.say(QStringLiteral("yenileri alınmıyor")), 1);
  saat.ilerlet(LanKesifServisi::kIsaretOmruMs);
  EXPECT_TRUE(b.anlikCihazlar().isEmpty());
  gonderen.writeDatagram(lan_kesif::isaretYaz(QStringLiteral("yeni"), QStringLiteral("Y")), adr("127.0.0.60"),
                         lan_kesif::kIsaretPortu);
  ASSERT_TRUE(bekleKadar([&] { return b.anlikCihazlar().size() == 1; }));
}

// Discovery by mDNS alone against a real avahi-daemon of the test's own (avahi_alani.h:
// its own bus, network and mount namespaces): beacons go to an address where nobody
// listens, so B can find A only through the daemon, and loses it when A stops advertising.
TEST(LanKesifServisi, GercekMdnsIleBulur) {
  if (!avahiAlanindaMi()) {
    avahiAlanindaYenidenCalistir();
    return;
  }
  OzelAvahi avahi;
  ASSERT_TRUE(avahi.calisiyor()) << avahi.gunluk().toStdString();
  LanKesifServisi::Ayarlar sessiz;
  sessiz.hedefler << adr("10.77.1.99");
  LanKesifServisi a(sessiz), b(sessiz);
  tamamla(b.taramaBaslat());
  tamamla(a.yayinBaslat(QStringLiteral("Masaüstü"), QStringLiteral("cihaz-a")));
  ASSERT_TRUE(a.mdnsVarMi());
  ASSERT_TRUE(b.mdnsVarMi());
  // Instances of an earlier run may still be in the daemon's cache: look for A alone.
  const auto bulunanA = [&]() -> std::optional<KesifCihaz> {
    for (const KesifCihaz &c : b.anlikCihazlar())
      if (c.id == u"cihaz-a")
        return c;
    return std::nullopt;
  };
  ASSERT_TRUE(bekleKadar([&] { return bulunanA().has_value(); }, 20000));
  EXPECT_EQ(bulunanA()->ad, u"Masaüstü");
  EXPECT_EQ(bulunanA()->ip, QString::fromLatin1(agAlaniAdresi));
  tamamla(a.yayinDurdur());
  ASSERT_TRUE(bekleKadar([&] { return !bulunanA().has_value(); }, 20000));
}
