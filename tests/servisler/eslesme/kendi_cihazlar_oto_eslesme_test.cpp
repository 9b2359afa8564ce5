// Own devices pair unasked: which account devices a pass asks (not this one, not a
// paired one, a broken one again, not an offline or a hand-removed one), 800 ms apart,
// a pass that comes while one runs, and a real pass against kavilo-sunucu whose silent
// request reaches the other own device.

#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/eslesme/kendi_cihazlar_oto_eslesme.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Checks how a pass turns the account's device list into silent pairing requests. The pass filters
// that list against the device table and the "removed by hand" marks in the preferences, then asks
// the remaining devices one by one through the client. One test supplies the list itself and reads
// the client's pending requests; the other lets the pass obtain it from a server and listens on
// the second device. The fake clock is installed before any client exists and controls the gap
// between requests.
class OtoEslesme : public ::testing::Test {
protected:
  test::GeciciEv ev;
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  Veritabani db{ev.yol() + QStringLiteral("/kavilo.sqlite")};
  // Owns the preference store of each client, which is handed over by reference. The pointers keep
  // those objects in place when the vector grows, and the clients, being locals of the tests, are
  // destroyed earlier.
  std::vector<std::unique_ptr<TercihDeposu>> digerTercihler;

  std::unique_ptr<InternetEslesmeServisi> istemci(const QString &url, const QString &id) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    // Answers the local address lookup with none at once, so the tests do not depend on the
    // network of the machine.
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    digerTercihler.push_back(
        std::make_unique<TercihDeposu>(ev.yol() + QStringLiteral("/t-") + id + QStringLiteral(".json")));
    return std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa"), id, QStringLiteral("hw-") + id, QString(),
                                                    QString(), QStringLiteral("pc"), *digerTercihler.back(), gizli, s);
  }
  // Token and broken flag together decide whether the pass sees a device as paired, so these are
  // the values a test sets.
  void cihaz(const QString &id, const QString &token, bool koptu) {
    CihazlarCompanion c = CihazlarCompanion::insert(id, id);
    c.guvenToken = token;
    c.eslesmeKoptu = koptu;
    test::tamamla(db.cihazlar().cihazKaydet(c));
  }
  // Keeps the order of the client's list, so a comparison also checks the order of asking.
  static QStringList istenenler(const InternetEslesmeServisi &s) {
    QStringList l;
    for (const auto &[hedef, kategori] : s.bekleyenKategoriler())
      l << hedef + QStringLiteral(":%1").arg(kategori);
    return l;
  }
};

TEST_F(OtoEslesme, AdaylarVeAralik) {
  // Nothing connects here, yet asking still makes a request pending, which is enough to see whom
  // the pass chose.
  auto ben = istemci(QStringLiteral("wss://127.0.0.1:9"), QStringLiteral("A"));
  // Of these three rows only this one, with a token and an unbroken pairing, keeps its device from
  // being asked. A row without a token does not count as paired.
  cihaz(QStringLiteral("ESLESIK"), QStringLiteral("t1"), false);
  cihaz(QStringLiteral("KOPUK"), QStringLiteral("t2"), true);
  cihaz(QStringLiteral("JETONSUZ"), QString(), false);
  ASSERT_TRUE(test::tamamla(KendiCihazlarOtoEslesme::cikarildiIsaretle(tercihler, QStringLiteral("ELLE"))));
  // The last field tells whether the device is online. Of the eight entries five drop out: A
  // itself, ESLESIK, KAPALI, ELLE and the one with an empty id. KOPUK, JETONSUZ and YENI remain,
  // in list order.
  const QList<HesapCihaz> hesap{
      {QStringLiteral("A"), QStringLiteral("Ben"), {}, false, true},
      {QStringLiteral("ESLESIK"), QStringLiteral("Eşleşik"), {}, false, true},
      {QStringLiteral("KOPUK"), QStringLiteral("Kopuk"), {}, false, true},
      {QStringLiteral("KAPALI"), QStringLiteral("Kapalı"), {}, false, false},
      {QStringLiteral("ELLE"), QStringLiteral("Elle"), {}, false, true},
      {QStringLiteral("JETONSUZ"), QStringLiteral("Jetonsuz"), {}, false, true},
      {QString(), QStringLiteral("Boş"), {}, false, true},
      {QStringLiteral("YENI"), QStringLiteral("Yeni"), {}, false, true},
  };
  test::LogYakalayici log;
  // Left unfinished on purpose: the pass stops at its first gap and goes on when the fake clock
  // moves.
  auto gecis = KendiCihazlarOtoEslesme::istekleriGonder(db, *ben, QStringLiteral("A"), tercihler, hesap);
  // The first at once, each next one 800 ms later.
  ASSERT_TRUE(test::bekleKadar([&] { return istenenler(*ben).size() == 1; }));
  EXPECT_EQ(istenenler(*ben), QStringList{QStringLiteral("KOPUK:0")});
  // One millisecond short of the gap. The events handled next would let a request that came too
  // early show up.
  saat_.ilerlet(799);
  test::olaylariIsle(50);
  EXPECT_EQ(istenenler(*ben).size(), 1);
  saat_.ilerlet(1);
  // The second request has to be out before the clock moves again, otherwise the next gap would
  // start after the step meant to end it.
  ASSERT_TRUE(test::bekleKadar([&] { return istenenler(*ben).size() == 2; }));
  saat_.ilerlet(800);
  // The requests went out at 0, 800 and 1600 ms. The pass ends without another clock step, so no
  // gap follows the last one.
  EXPECT_EQ(test::tamamla(std::move(gecis)), 3);
  EXPECT_EQ(istenenler(*ben),
            (QStringList{QStringLiteral("KOPUK:0"), QStringLiteral("JETONSUZ:0"), QStringLiteral("YENI:0")}));
  // One line for each request sent and none for a skipped device. The line uses the device's name,
  // not its id.
  EXPECT_EQ(log.say(QStringLiteral("KendiCihazlarOtoEslesme: ")), 3);
  EXPECT_EQ(log.say(QStringLiteral("KendiCihazlarOtoEslesme: Kopuk için sessiz eşleşme isteniyor.")), 1);
  // Asked to pair again from the own-account card: a candidate again.
  ASSERT_TRUE(test::tamamla(KendiCihazlarOtoEslesme::cikarilmayiKaldir(tercihler, QStringLiteral("ELLE"))));
  EXPECT_FALSE(KendiCihazlarOtoEslesme::cikarildiMi(tercihler, QStringLiteral("ELLE")));
}

TEST_F(OtoEslesme, GercekSunucudaTurVeCakisanTur) {
  test::SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  auto a = istemci(sunucu.url(), QStringLiteral("a0000000000000000000000000000001"));
  auto b = istemci(sunucu.url(), QStringLiteral("b0000000000000000000000000000002"));
  // Offline: the pass asks nothing.
  EXPECT_EQ(test::tamamla(KendiCihazlarOtoEslesme::tur(db, *a, a->cihazId(), tercihler)), 0);
  test::tamamla(a->baslat());
  test::tamamla(b->baslat());
  ASSERT_TRUE(test::tamamla(a->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"),
                                            QStringLiteral("Parola123"), {}))
                  .ok);
  // Signing in to the account that the first client created is what makes the two clients own
  // devices of each other.
  ASSERT_TRUE(test::tamamla(b->hesapGiris(QStringLiteral("ahmet"), QStringLiteral("Parola123"))).ok);
  QList<GelenEslesmeIstegi> gelen;
  // Subscribed before the pass starts, so that the request cannot arrive unheard.
  auto dinle = b->gelenIstekler().dinle(nullptr, [&](const GelenEslesmeIstegi &i) { gelen << i; });
  // A pass that comes while one runs does nothing.
  auto ilk = KendiCihazlarOtoEslesme::tur(db, *a, a->cihazId(), tercihler);
  // The first pass is still under way, since its task has not been awaited. The 0 is the same
  // result as when offline.
  EXPECT_EQ(test::tamamla(KendiCihazlarOtoEslesme::tur(db, *a, a->cihazId(), tercihler)), 0);
  // The account holds two devices and the pass skips its own, so one request is sent.
  EXPECT_EQ(test::tamamla(std::move(ilk)), 1);
  ASSERT_TRUE(test::bekleKadar([&] { return !gelen.isEmpty(); }));
  EXPECT_EQ(gelen.front().gonderenCihazId, a->cihazId());
  // This flag marks the request as a silent one, and the category below names the sender as an own
  // device.
  EXPECT_TRUE(gelen.front().hesapKurtarma);
  EXPECT_EQ(gelen.front().kategori, QStringLiteral("kendim"));
  test::tamamla(a->durdur());
  test::tamamla(b->durdur());
}

} // namespace
