/*
 * Publishes values on streams and records which listeners hear them, in what order and until when.
 * A listener hears values until its subscription is dropped or destroyed or its context object
 * dies, so the tests keep subscriptions in named locals. The replay-last tests also run the event
 * loop with test::olaylariIsle(), since a remembered value reaches a new listener on a later turn.
 */
#include "cekirdek/akis.h"
#include "destek/test_ortami.h"

#include <QObject>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(Akis, DinleyicilerSirayla_AbonelikBirakilincaSusar) {
  Akis<int> akis;
  QStringList gelen;
  auto a = akis.dinle(nullptr, [&](int v) { gelen << QStringLiteral("a%1").arg(v); });
  auto b = akis.dinle(nullptr, [&](int v) { gelen << QStringLiteral("b%1").arg(v); });
  akis.yayinla(1);
  a.birak();
  akis.yayinla(2);
  {
    // Moving hands the subscription over without ending it, so 3 still arrives; the end of the
    // block destroys it, and 4 reaches nobody.
    Abonelik tasinan = std::move(b);
    akis.yayinla(3);
  }
  akis.yayinla(4);
  EXPECT_EQ(gelen, (QStringList{"a1", "b1", "b2", "b3"}));
  EXPECT_EQ(akis.dinleyiciSayisi(), 0u);
}

TEST(Akis, BaglamSilininceCagrilmaz) {
  Akis<int> akis;
  int sayac = 0;
  auto *baglam = new QObject;
  auto a = akis.dinle(baglam, [&](int) { ++sayac; });
  akis.yayinla(1);
  delete baglam;
  akis.yayinla(2);
  EXPECT_EQ(sayac, 1);
}

TEST(Akis, YayinSirasindaKendiniBirakanVeYeniEklenenGuvenli) {
  Akis<int> akis;
  int ikinci = 0;
  Abonelik a, b, c;
  // This callback drops its own subscription while running and then still uses its captures b and
  // c, so the stream must keep the callable alive until it returns.
  a = akis.dinle(nullptr, [&](int) {
    a.birak(); // itself
    b.birak(); // a later listener of the same emission: not called
    c = akis.dinle(nullptr, [&](int) { ++ikinci; });
  });
  b = akis.dinle(nullptr, [&](int) { ADD_FAILURE() << "bırakılmış dinleyici çağrıldı"; });
  akis.yayinla(1);
  EXPECT_EQ(ikinci, 0); // joined during the emission: from the next one on
  akis.yayinla(2);
  EXPECT_EQ(ikinci, 1);
}

TEST(Akis, AbonelikAkisiYasatir) {
  Abonelik a;
  int gelen = 0;
  std::optional<Akis<int>::Zayif> zayif;
  {
    Akis<int> akis;
    zayif.emplace(akis);
    a = akis.dinle(nullptr, [&](int) { ++gelen; });
  }
  // Only the subscription holds the stream now; its source can still reach it.
  EXPECT_TRUE(zayif->yasiyor());
  zayif->yayinla(1);
  EXPECT_EQ(gelen, 1);
  // The last subscription lets go of the stream, so the weak handle finds nothing alive
  // afterwards.
  a.birak();
  EXPECT_FALSE(zayif->yasiyor());
  EXPECT_FALSE(a.aktifMi());
}

TEST(SonDegerAkisi, YeniDinleyiciSonDegeriSonrakiTurdaAlir_TembelKaynak) {
  SonDegerAkisi<QString> akis;
  int basla = 0, dur = 0;
  // The first callback runs when the first listener joins and the second when the last one leaves:
  // b joining starts nothing again, and dropping a alone stops nothing.
  akis.tembelKaynak([&] { ++basla; }, [&] { ++dur; });
  akis.yayinla(QStringLiteral("ilk"));
  QStringList gelen;
  auto a = akis.dinle(nullptr, [&](const QString &s) { gelen.push_back(s); });
  EXPECT_EQ(basla, 1);
  EXPECT_TRUE(gelen.empty()); // never from inside dinle()
  test::olaylariIsle();
  EXPECT_EQ(gelen, QStringList{"ilk"});
  auto b = akis.dinle(nullptr, [](const QString &) {});
  EXPECT_EQ(basla, 1);
  a.birak();
  EXPECT_EQ(dur, 0);
  b.birak();
  EXPECT_EQ(dur, 1);
}

TEST(SonDegerAkisi, BirakilanDinleyiciyeTekrarGonderilmez) {
  SonDegerAkisi<int> akis;
  akis.yayinla(5);
  int sayac = 0;
  auto a = akis.dinle(nullptr, [&](int) { ++sayac; });
  // The replay of 5 is still due at this point, so its delivery has to notice that the listener
  // has gone.
  a.birak();
  test::olaylariIsle();
  EXPECT_EQ(sayac, 0);
}

TEST(Gozlenebilir, YalnizDegisinceBildirir) {
  Gozlenebilir<int> g(1);
  std::vector<int> gelen;
  auto a = g.dinle(nullptr, [&](int v) { gelen.push_back(v); });
  // The value starts at 1, so this call changes nothing; of the four calls only the first 2 and
  // the 3 are reported.
  g.ayarla(1);
  g.ayarla(2);
  g.ayarla(2);
  g.ayarla(3);
  EXPECT_EQ(gelen, (std::vector<int>{2, 3}));
  EXPECT_EQ(g.deger(), 3);
}

namespace {
// Counts its copies; a large list must travel through a replay-last stream uncopied.
struct Sayac {
  static inline int kopya = 0;
  int deger = 0;
  Sayac() = default;
  explicit Sayac(int d) : deger(d) {}
  Sayac(const Sayac &o) : deger(o.deger) { ++kopya; }
  // Moves leave the counter alone, so a final count of 0 proves that values were only moved or
  // shared.
  Sayac(Sayac &&) noexcept = default;
  Sayac &operator=(const Sayac &o) {
    deger = o.deger;
    ++kopya;
    return *this;
  }
  Sayac &operator=(Sayac &&) noexcept = default;
};
} // namespace

TEST(SonDegerAkisi, TasinanDegerKopyalanmadanHatirlanirVeTekrarlanir) {
  SonDegerAkisi<Sayac> akis;
  QObject baglam;
  std::vector<int> ilk, ikinci;
  auto a = akis.dinle(&baglam, [&](const Sayac &s) {
    const int gelen = s.deger;
    ilk.push_back(gelen);
    // The listener may keep the very value it was handed.
    EXPECT_EQ(akis.son().get(), &s);
    // Publishing only on 1 ends the recursion after one round, which makes `ilk` {1, 2}; s must
    // still read 1 after that publication.
    if (gelen == 1)
      akis.yayinla(Sayac(2)); // a nested publication must not pull the value away
    EXPECT_EQ(s.deger, gelen);
  });
  Sayac::kopya = 0;
  akis.yayinla(Sayac(1));
  EXPECT_EQ(ilk, (std::vector<int>{1, 2}));
  // Joins after both publications and is given only the remembered 2, not the 1 before it.
  auto b = akis.dinle(&baglam, [&](const Sayac &s) { ikinci.push_back(s.deger); });
  test::olaylariIsle();
  EXPECT_EQ(ikinci, std::vector<int>{2});
  EXPECT_EQ(Sayac::kopya, 0);
  ASSERT_TRUE(akis.son());
  EXPECT_EQ(akis.son()->deger, 2);
}
