// The LAN service against real peers on loopback: this device (B) runs a real
// LanAgServisi on the first address of the test's block; its peers are real sync servers
// on the second (and a listener on the third must hear nothing). Discovery is driven
// through its mDNS event interface, so the lists are exact; the clock is fake, so the 8 s, 25 s, 600 s and 900 s rules are
// walked through without waiting.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;

namespace {

// Each test case runs in a process of its own, beside the others: each binds its own
// block of loopback addresses.
QString kB;
QString kA;
QString kAday;
QString kYeni;
QString kBaska;
void adresBlogu(int taban) {
  kB = QStringLiteral("127.0.0.%1").arg(taban + 0);
  kA = QStringLiteral("127.0.0.%1").arg(taban + 1);
  kAday = QStringLiteral("127.0.0.%1").arg(taban + 2);
  kYeni = QStringLiteral("127.0.0.%1").arg(taban + 3);
  kBaska = QStringLiteral("127.0.0.%1").arg(taban + 4);
}

const QString kAId = QStringLiteral("cihaz-a");
const QString kBId = QStringLiteral("cihaz-b");
const QString kTokenA = QString(64, u'a');

MdnsOlayi bulundu(const QString &id, const QString &ip) {
  MdnsOlayi o;
  o.ad = id + QStringLiteral("_KAVILO");
  o.adresler = {ip};
  o.txt = {{QStringLiteral("id"), id}, {QStringLiteral("ad"), id.toUpper()}};
  return o;
}

MdnsOlayi kayboldu(const QString &id) {
  MdnsOlayi o = bulundu(id, QString());
  o.tur = MdnsOlayi::Tur::kayboldu;
  o.adresler.clear();
  return o;
}

// A peer: a database with `n` items in a watched folder, B paired with `token`, and a
// real sync server on `ip` that counts the index answers and their overlap.
struct Es {
  GeciciEv ev;
  Veritabani db;
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  int cekimler = 0;
  int dogrulamalar = 0; // approved "sync_auth" lines
  int suren = 0;
  int enFazlaSuren = 0;

  Es(const QString &ip, const QString &token, int n = 3) : tokenlar(std::make_shared<GuvenTokenKumesi>(QStringList{token})) {
    const QString f = ev.yol() + QStringLiteral("/F");
    auto k = KlasorlerCompanion::insert(f);
    k.aktif = true;
    tamamla(db.klasorler().klasorEkle(k));
    for (int i = 0; i < n; ++i) {
      const QString uuid = QStringLiteral("%1").arg(i, 32, 16, QChar(u'0'));
      auto o = OgelerCompanion::insert(uuid, f, uuid + QStringLiteral(".jpg"), QStringLiteral("fotograf"),
                                       saat().simdi(), saat().simdi());
      o.cihazId = QString();
      tamamla(db.ogeler().ogeKaydet(o));
    }
    auto c = CihazlarCompanion::insert(kBId, QStringLiteral("B"));
    c.katman = 0;
    c.guvenToken = token;
    tamamla(db.cihazlar().cihazKaydet(c));
    LanSunucuKancalari h;
    h.gidenBasladi = [this](const LanSunucuKancalari::Giden &g) {
      if (!g.bilgi)
        return;
      ++cekimler;
      enFazlaSuren = std::max(enFazlaSuren, ++suren);
    };
    h.dogrulandi = [this](const QString &, const QString &) { ++dogrulamalar; };
    h.gidenBitti = [this](const LanSunucuKancalari::Giden &g, bool, qint64) {
      if (g.bilgi)
        --suren;
    };
    AdresKapsami adres(ip);
    sunucu = std::make_unique<LanSenkronSunucusu>(db, tokenlar, nullptr, h);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
  }
};

// This device: its database, settings and a LAN service bound to .100 whose beacons go to
// an address nobody listens on.
struct Bu {
  AgOrtami ag;
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  AdresKapsami adres{kB};
  std::unique_ptr<LanAgServisi> servis;
  QList<QSet<QString>> yayinlar;
  QObject baglam;
  Abonelik abonelik;

  Bu() {
    UzakLanErisimDurumu::testIcinSifirla();
    LanKesifServisi::Ayarlar k;
    k.adres = QHostAddress(kB);
    k.hedefler = {QHostAddress(kBaska)};
    servis = std::make_unique<LanAgServisi>(k);
  }

  void cihazEkle(const QString &id, int katman, const QString &token, const QString &ip) {
    auto c = CihazlarCompanion::insert(id, id.toUpper());
    c.katman = katman;
    c.guvenToken = token;
    c.sonIp = ip;
    tamamla(db.cihazlar().cihazKaydet(c));
  }

  void baslat() {
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    tamamla(servis->baslat(QStringLiteral("B"), kBId, db, &ayarlar, b));
    abonelik = servis->cevrimiciCihazlar().dinle(&baglam, [this](const QSet<QString> &s) { yayinlar << s; });
  }

  QString sonIp(const QString &id) { return tamamla(db.cihazlar().cihazGetir(id)).value_or(Cihaz{}).sonIp; }
};

TEST(LanAgServisi, CevrimiciBirlesimVeSekizSaniyeKurali) {
  adresBlogu(100);
  Bu b;
  EXPECT_FALSE(LanAgServisi::cihazLanUzerindeMi(QStringLiteral("x"))) << "no instance started";
  b.baslat();
  LanKesifServisi &k = b.servis->kesif;

  // Listed by discovery: online, and published once.
  k.mdnsOlayiIsle(bulundu(QStringLiteral("x"), QStringLiteral("127.0.0.105")));
  olaylariIsle();
  EXPECT_EQ(b.servis->anlikCevrimici(), QSet<QString>{QStringLiteral("x")});
  ASSERT_EQ(b.yayinlar.size(), 1);
  EXPECT_EQ(LanAgServisi::canliIp(QStringLiteral("x")), QStringLiteral("127.0.0.105"));

  // No longer listed: still on the LAN for less than 8 s after it was last seen.
  k.mdnsOlayiIsle(kayboldu(QStringLiteral("x")));
  olaylariIsle();
  EXPECT_TRUE(b.servis->anlikCevrimici().isEmpty());
  EXPECT_EQ(b.yayinlar.size(), 2);
  struct Durum {
    qint64 ilerle;
    bool landa;
  };
  for (const Durum d : {Durum{5'000, true}, Durum{2'999, true}, Durum{1, false}}) {
    b.ag.saat.ilerlet(d.ilerle);
    EXPECT_EQ(LanAgServisi::cihazLanUzerindeMi(QStringLiteral("x")), d.landa) << d.ilerle;
  }

  // A family device marked online by hand leaves at the next poll pass, which never
  // probes it; an unchanged set publishes nothing.
  b.cihazEkle(QStringLiteral("aile"), 1, QString(64, u'f'), QStringLiteral("127.0.0.106"));
  LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("aile"));
  EXPECT_TRUE(LanAgServisi::cihazLanUzerindeMi(QStringLiteral("aile")));
  EXPECT_EQ(b.yayinlar.size(), 3);
  LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("aile"));
  EXPECT_EQ(b.yayinlar.size(), 3);
  b.ag.saat.ilerlet(LanAgServisi::kYoklamaAraligiMs);
  ASSERT_TRUE(bekleKadar([&] { return b.yayinlar.size() == 4; }));
  EXPECT_FALSE(LanAgServisi::cihazLanUzerindeMi(QStringLiteral("aile")));

  // Marked offline by hand while listed: gone until discovery publishes again.
  k.mdnsOlayiIsle(bulundu(QStringLiteral("y"), QStringLiteral("127.0.0.107")));
  olaylariIsle();
  EXPECT_TRUE(b.servis->anlikCevrimici().contains(QStringLiteral("y")));
  LanAgServisi::manuelCevrimdisiIsaretle(QStringLiteral("y"));
  EXPECT_FALSE(b.servis->anlikCevrimici().contains(QStringLiteral("y")));
  k.mdnsOlayiIsle(bulundu(QStringLiteral("z"), QStringLiteral("127.0.0.108")));
  olaylariIsle();
  EXPECT_EQ(b.servis->anlikCevrimici(), (QSet<QString>{QStringLiteral("y"), QStringLiteral("z")}));
}

TEST(LanAgServisi, OtomatikSenkronDokuzYuzSaniyeVeZorlaKurallari) {
  adresBlogu(150);
  Es a(kA, kTokenA);
  Bu b;
  b.cihazEkle(kAId, 0, kTokenA, kA);
  b.cihazEkle(QStringLiteral("aile"), 1, QString(64, u'f'), kA);
  b.baslat();
  LanKesifServisi &k = b.servis->kesif;
  const auto cekimSayisi = [&](int n) { return bekleKadar([&] { return a.cekimler == n; }, 5000); };

  // An own device appears: one pull at once. The family device listed with it: none.
  k.mdnsOlayiIsle(bulundu(kAId, kA));
  k.mdnsOlayiIsle(bulundu(QStringLiteral("aile"), kA));
  ASSERT_TRUE(cekimSayisi(1));
  ASSERT_TRUE(bekleKadar([&] { return tamamla(b.db.ogeler().kayitliCihazOgeSayisi(kAId)) == 3; }));

  struct Adim {
    const char *ne;
    std::function<void()> yap;
    int cekimler; // pulls A has answered after it
  };
  const std::vector<Adim> adimlar = {
      {"the same ids again", [&] { k.mdnsOlayiIsle(bulundu(kAId, kA)); }, 1},
      {"gone and back within 900 s", [&] {
         k.mdnsOlayiIsle(kayboldu(kAId));
         olaylariIsle();
         k.mdnsOlayiIsle(bulundu(kAId, kA));
       }, 1},
      {"the 600 s timer, 600 s after the first pull", [&] { b.ag.saat.ilerlet(LanAgServisi::kPeriyodikSenkronMs); }, 1},
      {"the timer again at 1200 s", [&] { b.ag.saat.ilerlet(LanAgServisi::kPeriyodikSenkronMs); }, 2},
      {"forced", [&] { tamamla(b.servis->tumEslesmisleriSimdiSenkronla()); }, 3},
  };
  for (const Adim &adim : adimlar) {
    adim.yap();
    olaylariIsle(300);
    EXPECT_TRUE(cekimSayisi(adim.cekimler)) << adim.ne << ": " << a.cekimler;
  }

  // Forced twice at once: the second waits and runs once after the first.
  tamamla(b.servis->tumEslesmisleriSimdiSenkronla());
  tamamla(b.servis->tumEslesmisleriSimdiSenkronla());
  tamamla(b.servis->tumEslesmisleriSimdiSenkronla());
  EXPECT_TRUE(cekimSayisi(5)) << a.cekimler;
  olaylariIsle(500);
  EXPECT_EQ(a.cekimler, 5);
  EXPECT_EQ(a.enFazlaSuren, 1) << "pulls of one device never overlap";
}

TEST(LanAgServisi, AdayAdreseTokenGitmezAdresYalnizKanitlaDegisir) {
  adresBlogu(155);
  Es a(kA, kTokenA);
  QTcpServer aday;
  ASSERT_TRUE(aday.listen(QHostAddress(kAday), ls::kPort));
  int adayBaglanti = 0;
  QObject::connect(&aday, &QTcpServer::newConnection, [&] {
    while (QTcpSocket *s = aday.nextPendingConnection()) {
      ++adayBaglanti;
      s->abort();
      s->deleteLater();
    }
  });
  Bu b;
  b.cihazEkle(kAId, 0, kTokenA, kA);
  b.baslat();
  LogYakalayici log;

  // Discovery names A at another address: a candidate only. The pull goes to the stored
  // address, the row keeps it, and nothing connects to the candidate, not even the poll.
  b.servis->kesif.mdnsOlayiIsle(bulundu(kAId, kAday));
  ASSERT_TRUE(bekleKadar([&] { return a.cekimler == 1; }));
  EXPECT_EQ(LanAgServisi::canliIp(kAId), kAday);
  EXPECT_EQ(log.say(QStringLiteral("IP güncellendi: (bilinmiyor) → ") + kAday), 1);
  b.servis->kesif.mdnsOlayiIsle(kayboldu(kAId));
  b.ag.saat.ilerlet(LanAgServisi::kYoklamaAraligiMs);
  olaylariIsle(500);
  EXPECT_EQ(b.sonIp(kAId), kA);
  EXPECT_EQ(adayBaglanti, 0);

  // A proves its token from a new address: that becomes the stored one.
  {
    AdresKapsami yeni(kYeni);
    LanSenkronIstemcisi i(a.db);
    EXPECT_TRUE(tamamla(i.canliMi(kTokenA, kB)));
  }
  ASSERT_TRUE(bekleKadar([&] { return b.sonIp(kAId) == kYeni; }));
  EXPECT_EQ(log.say(QStringLiteral("adresi doğrulandı: ") + kA + QStringLiteral(" → ") + kYeni), 1);

  // A wrong token from yet another address changes nothing.
  {
    AdresKapsami baska(kBaska);
    LanSenkronIstemcisi i(a.db);
    EXPECT_FALSE(tamamla(i.canliMi(QString(64, u'0'), kB)));
  }
  olaylariIsle(200);
  EXPECT_EQ(b.sonIp(kAId), kYeni);
}

TEST(LanAgServisi, SunucularKabulKumesiniYerindeDegistirir) {
  adresBlogu(160);
  Bu b;
  const QString t1(64, u'1'), t2(64, u'2');
  const auto dogrula = [&](const QString &token) {
    AdresKapsami kaynak(kA);
    LanSenkronIstemcisi i(b.db);
    return tamamla(i.canliMi(token, kB));
  };
  // Nothing paired: no sync port.
  b.baslat();
  EXPECT_FALSE(dogrula(t1));

  b.cihazEkle(QStringLiteral("p1"), 0, t1, kA);
  b.cihazEkle(QStringLiteral("p2"), 1, t2, kA);
  tamamla(b.servis->senkronSunucusuYenile());
  EXPECT_TRUE(dogrula(t1));
  EXPECT_TRUE(dogrula(t2));

  // p1 holds an approved connection open across the refresh that removes p2.
  QTcpSocket acik;
  acik.bind(QHostAddress(kA));
  acik.connectToHost(QHostAddress(kB), ls::kPort);
  ASSERT_TRUE(acik.waitForConnected(3000));
  tcpJsonGonder(acik, ls::syncAuth(t1));
  ASSERT_TRUE(bekleKadar([&] { return acik.bytesAvailable() > 0; }));
  EXPECT_TRUE(acik.readAll().contains("sync_approved"));

  tamamla(b.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("p2"), true));
  // Two refreshes at once: they run one after another and both end.
  auto r1 = b.servis->senkronSunucusuYenile();
  auto r2 = b.servis->senkronSunucusuYenile();
  tamamla(std::move(r1));
  tamamla(std::move(r2));
  EXPECT_TRUE(dogrula(t1));
  EXPECT_FALSE(dogrula(t2)) << "a broken pairing's token is refused";
  tcpJsonGonder(acik, ls::ozetIstek());
  ASSERT_TRUE(bekleKadar([&] { return acik.bytesAvailable() > 0; })) << "the open connection was cut";
  EXPECT_EQ(acik.state(), QAbstractSocket::ConnectedState);

  // The last pairing gone: the port closes.
  tamamla(b.db.cihazlar().cihazEslesmeKoptuAyarla(QStringLiteral("p1"), true));
  tamamla(b.servis->senkronSunucusuYenile());
  EXPECT_FALSE(dogrula(t1));
  QTcpSocket kapali;
  kapali.connectToHost(QHostAddress(kB), ls::kPort);
  EXPECT_FALSE(kapali.waitForConnected(2000));
}

TEST(LanAgServisi, AileTetigiTamCekmeYapar) {
  adresBlogu(165);
  const QString tF(64, u'f');
  Es f(kA, tF);
  Bu b;
  b.cihazEkle(QStringLiteral("aile"), 1, tF, kA);
  b.baslat();
  LogYakalayici log;
  // Three triggers in a row: one pull runs, one waits, the third joins it.
  {
    AdresKapsami kaynak(kA);
    LanSenkronIstemcisi i(f.db);
    auto g1 = i.senkronTetikleGonder(tF, kB);
    auto g2 = i.senkronTetikleGonder(tF, kB);
    auto g3 = i.senkronTetikleGonder(tF, kB);
    tamamla(std::move(g1));
    tamamla(std::move(g2));
    tamamla(std::move(g3));
  }
  ASSERT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("(Ailem/Arkadaş) → tam çekme turu.")) == 3; }));
  ASSERT_TRUE(bekleKadar([&] { return f.cekimler >= 1; }));
  olaylariIsle(800);
  EXPECT_GE(f.cekimler, 1);
  EXPECT_LE(f.cekimler, 2);
  EXPECT_EQ(f.enFazlaSuren, 1);
  EXPECT_EQ(tamamla(b.db.ogeler().kayitliCihazOgeSayisi(QStringLiteral("aile"))), 3);
  EXPECT_EQ(log.say(QStringLiteral("LAN yedekleme")), 0) << "no backup follows a family trigger";
}

TEST(LanAgServisi, AgDegisinceListelenenKendiCihazlarDaYoklanir) {
  adresBlogu(185);
  Es a(kA, kTokenA);
  Bu b;
  b.cihazEkle(kAId, 0, kTokenA, kA);
  b.baslat();
  b.servis->kesif.mdnsOlayiIsle(bulundu(kAId, kA));
  ASSERT_TRUE(bekleKadar([&] { return a.cekimler == 1; }));
  olaylariIsle(300);
  const int once = a.dogrulamalar;
  // Listed by discovery: the 25 s poll leaves it alone.
  b.ag.saat.ilerlet(LanAgServisi::kYoklamaAraligiMs);
  olaylariIsle(500);
  EXPECT_EQ(a.dogrulamalar, once);
  // Another network here: it is probed at once, so it learns where this device is now.
  b.servis->agDegisti();
  EXPECT_TRUE(bekleKadar([&] { return a.dogrulamalar == once + 1; }));
}

} // namespace
