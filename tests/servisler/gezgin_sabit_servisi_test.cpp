/*
 * Exercises the pinned and recent lists of GezginSabitServisi, which are reached through static
 * calls, so the fixture gives the service a fresh store before each test and takes it away
 * afterwards. A test changes the lists through tasks that test::tamamla runs to completion, then
 * compares the live value with what the store holds. To see what a new process would read, it
 * calls yenidenBaslat and then yukle. The last tests replace the store source with a coroutine
 * that waits on a gate or yields no store.
 */
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/gezgin_sabit_servisi.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

using namespace kavilo;
using S = GezginSabitServisi;

namespace {

class GezginSabitTest : public ::testing::Test {
protected:
  test::GeciciEv ev;
  // Built from ev.yol(), so it must stay declared after ev; destruction runs in reverse, which
  // closes the store while the temporary home still exists.
  std::unique_ptr<TercihDeposu> depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");

  void SetUp() override { S::depoAyarla(depo.get()); }
  // The service was handed a raw pointer to a store the fixture owns, so it is cleared before depo
  // is destroyed.
  void TearDown() override { S::depoAyarla(nullptr); }

  // Closes the store (its pending save is written) and starts over as a new process would.
  void yenidenBaslat() {
    depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
    // The assignment above destroyed the store the service pointed at. Its lists are empty from
    // here until yukle or a change loads them.
    S::depoAyarla(depo.get());
  }
  // Reads the store directly, past the service. When the store yields no list the result is
  // "<yok>", which keeps that case apart from a stored empty list.
  QStringList kayitli(const QString &anahtar) const {
    return depo->metinListesi(anahtar).value_or(QStringList{"<yok>"});
  }
};

// Numbering starts at 0: yollar("/d", 30) ends with "/d29".
QStringList yollar(const QString &on, int n) {
  QStringList l;
  for (int i = 0; i < n; ++i)
    l << QStringLiteral("%1%2").arg(on).arg(i);
  return l;
}

// A store that opens only when the test lets it.
QCoro::Task<TercihDeposu *> kapiliDepo(TercihDeposu *depo, QFuture<void> kapi) {
  // Suspends until the test finishes the promise. kapi is a by-value parameter, so the coroutine
  // frame keeps its own handle on the shared state.
  co_await kapi;
  co_return depo;
}

QCoro::Task<TercihDeposu *> depoYok() { co_return nullptr; }

} // namespace

TEST_F(GezginSabitTest, SabitlemeOnlaSinirliVeIkinciKezReddedilir) {
  int bildirim = 0;
  QObject baglam;
  auto abonelik = S::sabitler().dinle(&baglam, [&](const QStringList &) { ++bildirim; });

  const QStringList on = yollar("/medya/k", 10);
  for (const auto &y : on)
    EXPECT_TRUE(test::tamamla(S::ekle(y))) << y.toStdString();
  // One notification for each accepted pin. Subscribing must not notify by itself, or the count
  // would be 11.
  EXPECT_EQ(bildirim, 10);
  EXPECT_FALSE(test::tamamla(S::ekle("/medya/onbirinci")));
  EXPECT_FALSE(test::tamamla(S::ekle(on.at(3))));
  EXPECT_FALSE(test::tamamla(S::ekle(QString())));
  EXPECT_EQ(S::sabitler().deger(), on);
  // The three refusals (an eleventh pin, a repeat, an empty path) notified nobody.
  EXPECT_EQ(bildirim, 10);

  yenidenBaslat();
  EXPECT_TRUE(S::sabitler().deger().isEmpty()); // nothing until loaded
  test::tamamla(S::yukle());
  EXPECT_EQ(S::sabitler().deger(), on);
  EXPECT_EQ(kayitli(S::kSabitlerAnahtari), on);
}

TEST_F(GezginSabitTest, YollarHarfDuyarliKarsilastirilir) {
  EXPECT_TRUE(test::tamamla(S::ekle("/ev/Foto")));
  EXPECT_FALSE(S::sabitMi("/ev/foto"));
  EXPECT_TRUE(test::tamamla(S::ekle("/ev/foto")));
  // Matches neither entry, since only the exact text counts, so both stay.
  test::tamamla(S::kaldir("/ev/FOTO"));
  EXPECT_EQ(S::sabitler().deger(), (QStringList{"/ev/Foto", "/ev/foto"}));
  test::tamamla(S::kaldir("/ev/Foto"));
  EXPECT_EQ(S::sabitler().deger(), QStringList{"/ev/foto"});
  EXPECT_TRUE(S::sabitMi("/ev/foto"));
  EXPECT_EQ(kayitli(S::kSabitlerAnahtari), QStringList{"/ev/foto"});
}

TEST_F(GezginSabitTest, SonDosyalarOneAlinirYinelenmezOtuzdaKesilir) {
  test::tamamla(S::sonEkle("/a"));
  test::tamamla(S::sonEkle("/b"));
  test::tamamla(S::sonEkle("/c"));
  test::tamamla(S::sonEkle("/a")); // already listed: moves to the front
  EXPECT_EQ(S::sonDosyalar().deger(), (QStringList{"/a", "/c", "/b"}));
  test::tamamla(S::sonEkle(QString()));
  EXPECT_EQ(S::sonDosyalar().deger(), (QStringList{"/a", "/c", "/b"}));

  // The file that is first already: nothing changes and nothing is written.
  test::tamamla(depo->metinListesiYaz(S::kSonDosyalarAnahtari, {"isaret"}));
  test::tamamla(S::sonEkle("/a"));
  // The marker was written past the service; a save by sonEkle would have replaced it with /a, /c,
  // /b.
  EXPECT_EQ(kayitli(S::kSonDosyalarAnahtari), QStringList{"isaret"});

  const QStringList otuz = yollar("/d", 30);
  for (const auto &y : otuz)
    test::tamamla(S::sonEkle(y));
  // The thirty new paths have already pushed out /a, /c and /b, leaving /d29 down to /d0; this one
  // pushes out /d0.
  test::tamamla(S::sonEkle("/son"));
  const QStringList &l = S::sonDosyalar().deger();
  ASSERT_EQ(l.size(), 30);
  EXPECT_EQ(l.first(), "/son");
  EXPECT_EQ(l.at(1), "/d29");
  EXPECT_EQ(l.last(), "/d1"); // "/d0", the oldest, dropped
  EXPECT_EQ(kayitli(S::kSonDosyalarAnahtari), l);
}

TEST_F(GezginSabitTest, BozukKayitlarTemizOkunur) {
  // Written as another program (or an older build) might have left them.
  QStringList fazla = yollar("/s", 12);
  // After both inserts the list reads /s0, /s1, /s0, /s2, an empty path, /s3 and on to /s11.
  // Loading skips the repeat and the empty path, then keeps ten: /s0 to /s9.
  fazla.insert(2, "/s0");
  fazla.insert(4, QString());
  test::tamamla(depo->metinListesiYaz(S::kSabitlerAnahtari, fazla));
  QStringList sonlar = yollar("/r", 35);
  // Repeats must go before the cut at 30: cutting these 36 entries first would end the list at
  // /r28 with 29 distinct paths, not at /r29 with 30.
  sonlar.insert(1, "/r0");
  test::tamamla(depo->metinListesiYaz(S::kSonDosyalarAnahtari, sonlar));
  yenidenBaslat();

  test::tamamla(S::yukle());
  EXPECT_EQ(S::sabitler().deger(), yollar("/s", 10));
  EXPECT_EQ(S::sonDosyalar().deger(), yollar("/r", 30));
  EXPECT_FALSE(test::tamamla(S::ekle("/yeni"))); // ten pinned already

  // Values of another type read as empty lists and are replaced by the next change.
  test::tamamla(depo->metinYaz(S::kSabitlerAnahtari, "/tek"));
  test::tamamla(depo->tamsayiYaz(S::kSonDosyalarAnahtari, 7));
  yenidenBaslat();
  test::tamamla(S::yukle());
  EXPECT_TRUE(S::sabitler().deger().isEmpty());
  EXPECT_TRUE(S::sonDosyalar().deger().isEmpty());
  EXPECT_TRUE(test::tamamla(S::ekle("/tek")));
  EXPECT_EQ(kayitli(S::kSabitlerAnahtari), QStringList{"/tek"});
}

TEST_F(GezginSabitTest, YuklemeSirasindakiCagiranlarAyniYuklemeyiBekler) {
  test::tamamla(depo->metinListesiYaz(S::kSabitlerAnahtari, {"/eski1", "/eski2"}));
  test::tamamla(depo->metinListesiYaz(S::kSonDosyalarAnahtari, {"/dosya1"}));
  yenidenBaslat();

  QPromise<void> kapi;
  kapi.start();
  TercihDeposu *d = depo.get();
  QFuture<void> kapiGelecegi = kapi.future();
  S::kaynakAyarla([d, kapiGelecegi] { return kapiliDepo(d, kapiGelecegi); });

  // Three callers while the store is not open yet.
  auto birinci = S::ekle("/yeni");
  auto ikinci = S::sonEkle("/dosya2");
  auto ucuncu = S::ekle("/eski1");
  // Lets the three calls run as far as they can. The source has yielded no store, so none of them
  // may have touched the lists.
  test::olaylariIsle();
  EXPECT_TRUE(S::sabitler().deger().isEmpty());
  kapi.finish();

  EXPECT_TRUE(test::tamamla(std::move(birinci)));
  test::tamamla(std::move(ikinci));
  EXPECT_FALSE(test::tamamla(std::move(ucuncu))); // it saw the loaded list

  // New pins go after the stored ones, new recent files go in front. Either list would lack its
  // stored entries if a caller had worked on the unloaded, empty list.
  const QStringList beklenenSabit{"/eski1", "/eski2", "/yeni"};
  const QStringList beklenenSon{"/dosya2", "/dosya1"};
  EXPECT_EQ(S::sabitler().deger(), beklenenSabit);
  EXPECT_EQ(S::sonDosyalar().deger(), beklenenSon);
  yenidenBaslat();
  test::tamamla(S::yukle());
  EXPECT_EQ(S::sabitler().deger(), beklenenSabit);
  EXPECT_EQ(S::sonDosyalar().deger(), beklenenSon);
}

TEST_F(GezginSabitTest, KaynakDegisinceEskiYuklemeUygulanmaz) {
  test::tamamla(depo->metinListesiYaz(S::kSabitlerAnahtari, {"/eski"}));
  TercihDeposu baska(ev.yol() + "/baska.json");
  test::tamamla(baska.metinListesiYaz(S::kSabitlerAnahtari, {"/baska"}));

  QPromise<void> kapi;
  kapi.start();
  TercihDeposu *d = depo.get();
  QFuture<void> kapiGelecegi = kapi.future();
  S::kaynakAyarla([d, kapiGelecegi] { return kapiliDepo(d, kapiGelecegi); });
  auto bekleyen = S::yukle();
  test::olaylariIsle();
  // The first load is still waiting on the gate here. Once released it resumes with the old store,
  // and its "/eski" must not reach the lists, while the awaited task still has to end with
  // "/baska" loaded.
  S::depoAyarla(&baska);
  kapi.finish();
  test::tamamla(std::move(bekleyen));
  EXPECT_EQ(S::sabitler().deger(), QStringList{"/baska"});
}

TEST_F(GezginSabitTest, DepoYoksaListelerYalnizBuCalismadaTutulur) {
  S::kaynakAyarla(&depoYok);
  EXPECT_TRUE(test::tamamla(S::ekle("/bellek")));
  test::tamamla(S::sonEkle("/f"));
  EXPECT_EQ(S::sabitler().deger(), QStringList{"/bellek"});
  // The changes above succeeded in memory; the fixture's store is no longer the source and must
  // have received neither key.
  EXPECT_FALSE(depo->iceriyor(S::kSabitlerAnahtari));
  EXPECT_FALSE(depo->iceriyor(S::kSonDosyalarAnahtari));
}
