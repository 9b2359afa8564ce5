// Reachability queries: the LAN probe against real sync servers on loopback (one that
// approves the token, a silent listener, nothing at all), the signalling client and the
// internet sync as test doubles, the clock fake for the 5 s, 90 s and 900 s rules.
#include "cekirdek/gorev.h"
#include "cekirdek/lan_tel_sifreleme.h"
#include "destek/sessiz_internet_senkronu.h"
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/internet_yollari.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QString adres(int i) { return QStringLiteral("127.0.2.%1").arg(150 + i); }

struct SahteSinyal final : InternetSinyalYolu {
  bool bagli = true;
  std::optional<CevrimiciDurumu> rapor; // answers an address query with it
  Akis<CevrimiciDurumu> akis;
  QStringList adresSorgulari, topluSorgular, agDegistiler;
  bool bagliMi() const override { return bagli; }
  // With no fresh state to offer, the double makes a query ask for the address and wait for the
  // answer on akis.
  std::optional<CevrimiciDurumu> tazeDurum(const QString &) const override { return std::nullopt; }
  std::optional<bool> sunucuCevrimiciMi(const QString &) const override { return std::nullopt; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return akis; }
  void adresSorgula(const QString &id) override {
    adresSorgulari << id;
    // The answer goes out on a later turn of the event loop, as a network reply would, so a caller
    // that starts listening right after asking still gets it. The report is copied, and a later
    // change to rapor does not alter an answer under way.
    if (rapor)
      QTimer::singleShot(0, [this, r = *rapor] { akis.yayinla(r); });
  }
  void adresSorgulaToplu(const QStringList &ids) override { topluSorgular << ids; }
  void agDegistiBildir(const QString &id) override { agDegistiler << id; }
  void webrtcSinyalGonder(const QString &, const QJsonObject &) override {}
};

struct SahteSenkron final : SessizInternetSenkronu {
  bool erisilir = true;
  int erisimDenemeleri = 0, indeksYenilemeleri = 0, surumArtislari = 0;
  QCoro::Task<bool> erisilebilirMi(QString) override {
    ++erisimDenemeleri;
    co_return erisilir;
  }
  QCoro::Task<void> indexYenileYeniOgeler(QString, QString) override {
    ++indeksYenilemeleri;
    co_return;
  }
  void baglantiSurumunuArttir() override { ++surumArtislari; }
};

// A real sync server on `ip` that approves `token` and counts the approvals.
struct Es {
  std::shared_ptr<GuvenTokenKumesi> tokenlar;
  std::unique_ptr<LanSenkronSunucusu> sunucu;
  int dogrulamalar = 0;
  Es(Veritabani &db, const QString &ip, const QString &token)
      : tokenlar(std::make_shared<GuvenTokenKumesi>(QStringList{token})) {
    LanSunucuKancalari h;
    // The hook captures this, so an Es must stay where it was built for as long as its server
    // runs.
    h.dogrulandi = [this](const QString &, const QString &) { ++dogrulamalar; };
    AdresKapsami a(ip);
    sunucu = std::make_unique<LanSenkronSunucusu>(db, tokenlar, nullptr, h);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
  }
};

struct Ortam {
  AgOrtami ag;
  GeciciEv ev;
  // The databases are declared after ev, which gives their paths, and are therefore destroyed
  // before the temporary folder goes away.
  Veritabani db{ev.yol() + QStringLiteral("/bu.sqlite")};   // this device
  Veritabani esDb{ev.yol() + QStringLiteral("/es.sqlite")}; // the peers' side: the row the servers find the token in
  QString token = rastgeleGuvenToken();
  SahteSinyal sinyal;
  SahteSenkron senkron;

  Ortam() {
    tamamla(db.cihazlar().tumCihazlar());
    tamamla(esDb.cihazlar().cihazKaydet(benimSatirim()));
    ag.okuyucu->turler = QList<BaglantiTuru>{BaglantiTuru::ethernet};
    // The cool-down and failure marks live in statics, so without this a query in one test could
    // be held back by one from the test before.
    BaglantiSorguServisi::testIcinSifirla();
    internetSinyalYoluAyarla(&sinyal);
    internetSenkronYoluAyarla(&senkron);
  }
  ~Ortam() {
    // The service holds plain pointers to sinyal and senkron. They must be taken back here,
    // because the members are destroyed right after this body.
    internetSinyalYoluAyarla(nullptr);
    internetSenkronYoluAyarla(nullptr);
    BaglantiSorguServisi::testIcinSifirla();
  }
  CihazlarCompanion benimSatirim() const {
    auto c = CihazlarCompanion::insert(QStringLiteral("ben"), QStringLiteral("Ben"));
    c.guvenToken = token;
    return c;
  }
  Cihaz cihazEkle(const QString &id, const QString &sonIp, bool koptu = false, bool tokenli = true) {
    auto c = CihazlarCompanion::insert(id, id.toUpper());
    c.guvenToken = tokenli ? token : QString();
    c.sonIp = sonIp;
    c.eslesmeKoptu = koptu;
    tamamla(db.cihazlar().cihazKaydet(c));
    // The row is read back so that queries get the device as stored. The result is a snapshot: a
    // later change of sonIp in the database does not show in it.
    return *tamamla(db.cihazlar().cihazGetir(id));
  }
  void sorgula(const Cihaz &c, BaglantiSorguServisi::Secenekler s = {}) {
    tamamla(BaglantiSorguServisi::sorgula(db, c, s));
  }
};

CevrimiciDurumu rapor(const QString &id, bool cevrimici, std::optional<QString> yerelIp = std::nullopt) {
  CevrimiciDurumu d;
  d.cihazId = id;
  d.cevrimici = cevrimici;
  d.ayniAgda = yerelIp.has_value();
  d.yerelIp = yerelIp;
  return d;
}

} // namespace

TEST(BaglantiSorgu, SogumaAgDegistiVeSunucununAdresi) {
  Ortam o;
  Es bilinen(o.esDb, adres(0), o.token);
  Es yeni(o.esDb, adres(1), o.token);
  const Cihaz c = o.cihazEkle(QStringLiteral("x"), adres(0));
  o.sorgula(c);
  EXPECT_EQ(bilinen.dogrulamalar, 1);
  EXPECT_TRUE(o.sinyal.adresSorgulari.isEmpty()) << "the LAN answered: the server is not asked";
  // 2 s later: in the cool-down; with uyandir it runs.
  o.ag.saat.ilerlet(2'000);
  // Only 2 s of the 5 s cool-down have passed, so this returns without a probe and the count stays
  // at 1. The same moment with uyandir set goes through.
  o.sorgula(c);
  EXPECT_EQ(bilinen.dogrulamalar, 1);
  BaglantiSorguServisi::Secenekler u;
  u.uyandir = true;
  o.sorgula(c, u);
  EXPECT_EQ(bilinen.dogrulamalar, 2);

  // The device's network changed: its known address is not tried, the one the server
  // names is, and becomes its stored address.
  o.ag.saat.ilerlet(6'000);
  o.sinyal.rapor = rapor(c.cihazId, true, adres(1));
  BaglantiSorguServisi::Secenekler a;
  a.agDegistiMi = true;
  o.sorgula(c, a);
  EXPECT_EQ(bilinen.dogrulamalar, 2);
  EXPECT_EQ(yeni.dogrulamalar, 1);
  // Polled, because the new address may reach the database only after the query has finished.
  ASSERT_TRUE(bekleKadar([&] { return tamamla(o.db.cihazlar().cihazGetir(c.cihazId))->sonIp == adres(1); }));
  EXPECT_EQ(o.senkron.erisimDenemeleri, 0);

  // Broken or tokenless devices are never queried.
  o.ag.saat.ilerlet(6'000);
  o.sorgula(o.cihazEkle(QStringLiteral("k"), adres(0), true));
  o.sorgula(o.cihazEkle(QStringLiteral("t"), adres(0), false, false));
  EXPECT_EQ(bilinen.dogrulamalar, 2);
}

TEST(BaglantiSorgu, SessizDinleyiciBirKezYanitVermedi) {
  Ortam o;
  // The system completes the connection, but nobody reads it or replies. That differs from an
  // address where nothing listens, which refuses at once, and it forces the probe to run into its
  // time limit.
  QTcpServer sessiz;
  ASSERT_TRUE(sessiz.listen(QHostAddress(adres(2)), 34803));
  const Cihaz c = o.cihazEkle(QStringLiteral("s"), adres(2));
  o.sinyal.bagli = false;
  LogYakalayici log;
  auto bitti = std::make_shared<bool>(false);
  // Run in the background because the query waits on the fake clock. Waiting for it here with
  // tamamla would block the very code that has to move the clock on.
  arkaPlandaBaslat(
      [](Veritabani &db, Cihaz cihaz, std::shared_ptr<bool> b) -> QCoro::Task<void> {
        QCoro::Task<void> t = BaglantiSorguServisi::sorgula(db, cihaz);
        co_await std::move(t);
        *b = true;
      }(o.db, c, bitti),
      QStringLiteral("test"));
  // Real time passes but the fake clock stands still, so the query must still be pending.
  olaylariIsle(200);
  EXPECT_FALSE(*bitti);
  o.ag.saat.ilerlet(3'000);
  // The second wait starts only after the first has run out. Seeing the log line before moving the
  // clock again makes sure the next 3 s count towards the presence wait.
  ASSERT_TRUE(bekleKadar([&] { return log.say(QStringLiteral("yanıt vermedi")) == 1; }));
  o.ag.saat.ilerlet(3'000); // the presence wait
  ASSERT_TRUE(bekleKadar([&] { return *bitti; }));
  // Checked again after the end: a silent peer is logged once for the whole query, and not as an
  // error.
  EXPECT_EQ(log.say(QStringLiteral("yanıt vermedi")), 1);
  EXPECT_EQ(log.say(QStringLiteral("hata")), 0);
}

TEST(BaglantiSorgu, InternetAdimlariVeDokuzYuzSaniye) {
  Ortam o;
  // Nothing listens at its address: the server reports it online.
  const Cihaz c = o.cihazEkle(QStringLiteral("i"), adres(3));
  // The report carries no local address, so ayniAgda is false and only the internet path is left
  // to try.
  o.sinyal.rapor = rapor(c.cihazId, true);
  o.senkron.erisilir = false;
  o.sorgula(c);
  EXPECT_TRUE(BaglantiSorguServisi::erisimBasarisizMi(c.cihazId));
  EXPECT_EQ(o.senkron.surumArtislari, 1);
  // The failure mark ends exactly when kErisimHatasiMs has passed; at that moment it no longer
  // counts.
  o.ag.saat.ilerlet(BaglantiSorguServisi::kErisimHatasiMs);
  EXPECT_FALSE(BaglantiSorguServisi::erisimBasarisizMi(c.cihazId));

  // Two successful queries 10 minutes apart start one index refresh; manuel another.
  o.senkron.erisilir = true;
  o.sorgula(c);
  EXPECT_EQ(o.senkron.indeksYenilemeleri, 1);
  EXPECT_FALSE(BaglantiSorguServisi::erisimBasarisizMi(c.cihazId));
  o.ag.saat.ilerlet(600'000);
  o.sorgula(c);
  EXPECT_EQ(o.senkron.indeksYenilemeleri, 1);
  // Clears the 5 s cool-down. Just 606 s have passed since the first refresh, still under 900 s,
  // so the second one comes from manuel alone.
  o.ag.saat.ilerlet(6'000);
  BaglantiSorguServisi::Secenekler m;
  m.manuel = true;
  o.sorgula(c, m);
  EXPECT_EQ(o.senkron.indeksYenilemeleri, 2);
}

TEST(BaglantiSorgu, TumunuVeAgDegistiBildirimi) {
  Ortam o;
  o.cihazEkle(QStringLiteral("a"), adres(4));
  o.cihazEkle(QStringLiteral("b"), QString(), false, false);
  o.cihazEkle(QStringLiteral("c"), QString(), true);
  tamamla(BaglantiSorguServisi::tumEslesmisleriAgDegistiBildir(o.db));
  QStringList l = o.sinyal.agDegistiler;
  // The order of the notifications is not part of what is tested.
  l.sort();
  EXPECT_EQ(l, (QStringList{QStringLiteral("a"), QStringLiteral("b")})) << "tokenless too, never broken";

  auto bitti = std::make_shared<bool>(false);
  arkaPlandaBaslat(
      [](Veritabani &db, std::shared_ptr<bool> b) -> QCoro::Task<void> {
        QCoro::Task<void> t = BaglantiSorguServisi::tumunuSorgula(db, true);
        co_await std::move(t);
        *b = true;
      }(o.db, bitti),
      QStringLiteral("test"));
  // Only "a" is queried: "b" has no token and "c" is broken. This is stricter than the network
  // notice above, which still goes to "b". The equality also shows that a single bulk request was
  // made.
  ASSERT_TRUE(bekleKadar([&] { return o.sinyal.topluSorgular == QStringList{QStringLiteral("a")}; }));
  o.ag.saat.ilerlet(BaglantiSorguServisi::kTopluBeklemeMs);
  // With no rapor set nobody answers the bulk request, so after kTopluBeklemeMs the device is
  // asked for on its own. Wait for that request before the next step, or the clock could move
  // before the wait of kDurumBeklemeMs has begun.
  ASSERT_TRUE(bekleKadar([&] { return o.sinyal.adresSorgulari == QStringList{QStringLiteral("a")}; }));
  o.ag.saat.ilerlet(BaglantiSorguServisi::kDurumBeklemeMs);
  ASSERT_TRUE(bekleKadar([&] { return *bitti; }));
}
