// The automatic backup trigger: which own devices a change tells, against a real LAN
// service on the first address of the test's block and a real peer sync server on the
// second that records the triggers it gets. Device "kapali" is an own device whose
// address (the fourth) nobody answers: off the LAN.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "servisler/yedek/otomatik_yedek_tetikleyici.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Each test case runs in a process of its own, beside the others: each binds its own
// block of loopback addresses.
QString kBu;
QString kEs;
QString kKapali;
QString kHedef;
void adresBlogu(int taban) {
  kBu = QStringLiteral("127.0.0.%1").arg(taban + 0);
  kEs = QStringLiteral("127.0.0.%1").arg(taban + 1);
  kKapali = QStringLiteral("127.0.0.%1").arg(taban + 3);
  kHedef = QStringLiteral("127.0.0.%1").arg(taban + 4);
}

const QString kToken = QString(64, u'e');

struct Sahne {
  AgOrtami ag;
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  // The peer: a real sync server, with a database of its own, that knows this device by kToken.
  Veritabani esDb{ev.yol() + QStringLiteral("/es.sqlite")};
  std::shared_ptr<GuvenTokenKumesi> esTokenlari = std::make_shared<GuvenTokenKumesi>(QStringList{kToken});
  std::unique_ptr<LanSenkronSunucusu> es;
  int tetikler = 0;
  std::unique_ptr<LanAgServisi> lan;
  QHash<QString, qint64> klasor; // name -> id
  std::unique_ptr<LogYakalayici> log;

  void cihaz(const QString &id, int katman, const QString &token, const QString &ip, bool koptu = false) {
    auto c = CihazlarCompanion::insert(id, id);
    c.katman = katman;
    c.guvenToken = token;
    c.sonIp = ip;
    c.eslesmeKoptu = koptu;
    tamamla(db.cihazlar().cihazKaydet(c));
  }

  Sahne() {
    SenkronAyarlariServisi::onbellegiTemizle();
    SenkronZamanlamaServisi::testIcinSifirla();
    OtomatikYedekTetikleyici::birak();
    {
      for (const auto &[id, token] : {std::pair{"bu", kToken}, std::pair{"bu-aile", QString(64, u'a')},
                                      std::pair{"bu-kopuk", QString(64, u'c')}}) {
        auto c = CihazlarCompanion::insert(QLatin1StringView(id), QLatin1StringView(id));
        c.katman = 0;
        c.guvenToken = token;
        tamamla(esDb.cihazlar().cihazKaydet(c));
      }
      LanSunucuKancalari h;
      h.senkronTetikle = [this](const QString &, const QString &, const QStringList &) { ++tetikler; };
      AdresKapsami a(kEs);
      es = std::make_unique<LanSenkronSunucusu>(esDb, esTokenlari, nullptr, h);
      EXPECT_TRUE(tamamla(es->baslat()));
    }
    // Folders: name -> (otomatikYedek, direction, Wi-Fi only) for the own devices.
    struct K {
      const char *ad;
      bool oto;
      SenkronTuru yon;
      bool wifi;
    };
    const K klasorler[] = {{"iki", true, SenkronTuru::ciftYonlu, false},
                           {"gelen", true, SenkronTuru::sadeceGelen, false},
                           {"giden", true, SenkronTuru::sadeceGiden, false},
                           {"wifi", true, SenkronTuru::ciftYonlu, true},
                           {"elle", false, SenkronTuru::ciftYonlu, false}};
    cihaz(QStringLiteral("es"), 0, kToken, kEs);
    cihaz(QStringLiteral("kapali"), 0, QString(64, u'k'), kKapali);
    // The peer accepts its own token for these too: a trigger sent to any of them counts.
    esTokenlari->degistir({kToken, QString(64, u'a'), QString(64, u'c')});
    cihaz(QStringLiteral("aile"), 1, QString(64, u'a'), kEs);
    cihaz(QStringLiteral("tokensiz"), 0, QString(), kEs);
    cihaz(QStringLiteral("kopuk"), 0, QString(64, u'c'), kEs, true);
    SenkronAyarlariServisi s(db);
    for (const K &k : klasorler) {
      const QString yol = ev.yol() + u'/' + QLatin1StringView(k.ad);
      auto kr = KlasorlerCompanion::insert(yol);
      kr.aktif = true;
      tamamla(db.klasorler().klasorEkle(kr));
      qint64 id = 0;
      for (const Klasor &x : tamamla(db.klasorler().aktifKlasorler()))
        if (x.yol == yol)
          id = x.id;
      klasor.insert(QLatin1StringView(k.ad), id);
      for (const char *c : {"es", "kapali", "aile", "tokensiz", "kopuk"})
        tamamla(s.klasorAyariniKaydet(QLatin1StringView(c), id, {k.yon, IzinTuru::tumu, k.oto, k.wifi}));
    }
    AdresKapsami a(kBu);
    LanKesifServisi::Ayarlar ka;
    ka.adres = QHostAddress(kBu);
    ka.hedefler = {QHostAddress(kHedef)};
    lan = std::make_unique<LanAgServisi>(ka);
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    tamamla(lan->baslat(QStringLiteral("bu"), QStringLiteral("bu"), db, &ayarlar, b));
    // The first poll finds "es" answering and "kapali" silent.
    EXPECT_TRUE(bekleKadar([] { return LanAgServisi::cihazLanUzerindeMi(QStringLiteral("es")); }));
    OtomatikYedekTetikleyici::init(db);
    log = std::make_unique<LogYakalayici>();
  }
  ~Sahne() {
    log.reset();
    OtomatikYedekTetikleyici::birak();
    SenkronZamanlamaServisi::testIcinSifirla();
  }

  QString yol(const QString &ad) const { return ev.yol() + u'/' + ad; }

  // Until no line has come for 300 ms: a decision's devices are written one after another.
  void sakinlesmeyiBekle() {
    qsizetype once = -1;
    while (once != log->satirlar.size()) {
      once = log->satirlar.size();
      olaylariIsle(300);
    }
  }

  // Lines of the trigger written by one decision over `adlar`.
  QStringList karar(const QStringList &adlar) {
    log->satirlar.clear();
    QStringList yollar;
    for (const QString &a : adlar)
      yollar << yol(a);
    OtomatikYedekTetikleyici::ornek()->degisiklikBildir(yollar);
    ag.saat.ilerlet(OtomatikYedekTetikleyici::kSakinlesmeMs);
    sakinlesmeyiBekle();
    QStringList l;
    for (const QString &s : std::as_const(log->satirlar))
      if (s.startsWith(QStringLiteral("OtomatikYedekTetikleyici: ")) && !s.contains(QStringLiteral("bu sürümde")))
        l << s.mid(26);
    return l;
  }
};

TEST(OtomatikYedekTetikleyici, KararTablosu) {
  adresBlogu(130);
  Sahne s;
  const QString lan = QStringLiteral("es (LAN) senkron_tetikle");
  const QString kapali = QStringLiteral("kapali çevrimdışı — tetikleme ve indirme kuyruğu atlandı.");
  const auto wifiKurali = [](const char *c) {
    return QLatin1StringView(c) + QStringLiteral(" — değişen klasörler \"Sadece Wi-Fi\", mobil verideyken push atlandı.");
  };
  struct Durum {
    const char *ne;
    QStringList klasorler;
    bool wifi;
    QStringList satirlar;
    int tetik; // triggers the peer received
  };
  const std::vector<Durum> durumlar = {
      {"two-way, automatic", {QStringLiteral("iki")}, true, {lan, kapali}, 1},
      {"only incoming", {QStringLiteral("gelen")}, true, {}, 0},
      {"only outgoing", {QStringLiteral("giden")}, true, {lan, kapali}, 1},
      {"not automatic", {QStringLiteral("elle")}, true, {}, 0},
      {"Wi-Fi only, on Wi-Fi", {QStringLiteral("wifi")}, true, {lan, kapali}, 1},
      {"Wi-Fi only, mobile", {QStringLiteral("wifi")}, false, {wifiKurali("es"), wifiKurali("kapali")}, 0},
      {"Wi-Fi only and another, mobile", {QStringLiteral("wifi"), QStringLiteral("iki")}, false, {lan, kapali}, 1},
      {"a sub-folder", {QStringLiteral("iki/alt")}, true, {}, 0},
      {"not watched", {QStringLiteral("yok")}, true, {}, 0},
  };
  for (const Durum &d : durumlar) {
    s.ag.okuyucu->degistir({d.wifi ? BaglantiTuru::wifi : BaglantiTuru::mobil});
    const int once = s.tetikler;
    EXPECT_EQ(s.karar(d.klasorler), d.satirlar) << d.ne;
    EXPECT_TRUE(bekleKadar([&] { return s.tetikler - once == d.tetik; }, 3000)) << d.ne;
    olaylariIsle(100);
    EXPECT_EQ(s.tetikler - once, d.tetik) << d.ne << ": family, tokenless and broken devices are never told";
  }
}

TEST(OtomatikYedekTetikleyici, SakinlesmeVeZamanlama) {
  adresBlogu(170);
  Sahne s;
  s.ag.okuyucu->degistir({BaglantiTuru::wifi});
  // Five changes 1 s apart: one decision 3 s after the last, over every distinct path.
  s.log->satirlar.clear();
  for (const char *k : {"iki", "giden", "iki", "gelen", "giden"}) {
    OtomatikYedekTetikleyici::ornek()->degisiklikBildir({s.yol(QLatin1StringView(k))});
    s.ag.saat.ilerlet(1000);
    olaylariIsle(50);
  }
  EXPECT_EQ(s.log->say(QStringLiteral("senkron_tetikle")), 0);
  EXPECT_EQ(OtomatikYedekTetikleyici::ornek()->bekleyenler(),
            (QStringList{s.yol(QStringLiteral("iki")), s.yol(QStringLiteral("giden")), s.yol(QStringLiteral("gelen"))}));
  s.ag.saat.ilerlet(1999);
  olaylariIsle(100);
  EXPECT_EQ(s.log->say(QStringLiteral("senkron_tetikle")), 0);
  s.ag.saat.ilerlet(1);
  ASSERT_TRUE(bekleKadar([&] { return s.log->say(QStringLiteral("es (LAN) senkron_tetikle")) == 1; }));
  s.sakinlesmeyiBekle();
  EXPECT_TRUE(OtomatikYedekTetikleyici::ornek()->bekleyenler().isEmpty());

  // An hourly Wi-Fi schedule: a change tells nobody and says why.
  tamamla(SenkronZamanlamaServisi::baslat(s.depo));
  tamamla(SenkronZamanlamaServisi::wifiSikligiDegistir(SenkronZamanlamaSikligi::saatlik));
  EXPECT_EQ(s.karar({QStringLiteral("iki")}),
            QStringList{QStringLiteral("anında gönderim atlandı (zamanlama wifi için \"anlık\" değil) — periyodik tur "
                                       "bekleniyor.")});
  // The scheduled pass ignores the schedule and covers every active folder.
  s.log->satirlar.clear();
  tamamla(OtomatikYedekTetikleyici::ornek()->zamanlanmisTuruCalistir());
  EXPECT_EQ(s.log->say(QStringLiteral("es (LAN) senkron_tetikle")), 1);
}

} // namespace

namespace {

TEST(OtomatikYedekTetikleyici, LandaAmaAdresiYoksaCevrimdisi) {
  adresBlogu(230);
  Sahne s;
  s.ag.okuyucu->degistir({BaglantiTuru::wifi});
  // An own device the LAN service lists, but without a stored address: no LAN road, and
  // with no internet road in this build it is offline.
  s.cihaz(QStringLiteral("ipsiz"), 0, QString(64, u'i'), QString());
  SenkronAyarlariServisi a(s.db);
  tamamla(a.klasorAyariniKaydet(QStringLiteral("ipsiz"), s.klasor.value(QStringLiteral("iki")),
                                {SenkronTuru::ciftYonlu, IzinTuru::tumu, true, false}));
  LanAgServisi::manuelCevrimiciIsaretle(QStringLiteral("ipsiz"));
  ASSERT_TRUE(LanAgServisi::cihazLanUzerindeMi(QStringLiteral("ipsiz")));
  const int once = s.tetikler;
  EXPECT_EQ(s.karar({QStringLiteral("iki")}),
            (QStringList{QStringLiteral("es (LAN) senkron_tetikle"),
                         QStringLiteral("kapali çevrimdışı — tetikleme ve indirme kuyruğu atlandı."),
                         QStringLiteral("ipsiz çevrimdışı — tetikleme ve indirme kuyruğu atlandı.")}));
  EXPECT_TRUE(bekleKadar([&] { return s.tetikler - once == 1; }, 3000));
}

} // namespace
