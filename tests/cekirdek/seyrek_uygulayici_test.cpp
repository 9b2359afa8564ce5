// The bounded-rate application of the cover cards' summaries on the fake clock.

#include "cekirdek/saat.h"
#include "cekirdek/seyrek_uygulayici.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavilo;

namespace {

struct Kayit {
  int deger;
  qint64 zaman;
  bool operator==(const Kayit &) const = default;
};

} // namespace

TEST(SeyrekUygulayici, IlkHemenUcuncuIkinciden450SonraIkinciHic) {
  SahteSaat s(0);
  SaatKapsami k(s);
  std::vector<Kayit> uygulanan;
  SeyrekUygulayici<int> u([&](int d) { uygulanan.push_back({d, s.simdiMs()}); });
  u.gelen(1);
  s.ilerlet(100);
  u.gelen(2);
  s.ilerlet(200);
  u.gelen(3);
  s.ilerlet(249);
  EXPECT_EQ(uygulanan, (std::vector<Kayit>{{1, 0}}));
  s.ilerlet(1);
  // The interval began with the second, at 100; the third is applied at its end.
  EXPECT_EQ(uygulanan, (std::vector<Kayit>{{1, 0}, {3, 550}}));
  s.ilerlet(5000);
  EXPECT_EQ(uygulanan.size(), 2u);
  EXPECT_FALSE(u.bekleyenVar());
  // After a quiet spell the next value waits for a new interval (only the first is at once).
  u.gelen(4);
  EXPECT_EQ(uygulanan.size(), 2u);
  s.ilerlet(450);
  EXPECT_EQ(uygulanan.back(), (Kayit{4, 5550 + 450}));
}

TEST(SeyrekUygulayici, BinDegerdeAralikBasinaEnFazlaBirSonuncusuSonDeger) {
  SahteSaat s(0);
  SaatKapsami k(s);
  std::vector<Kayit> uygulanan;
  SeyrekUygulayici<int> u([&](int d) { uygulanan.push_back({d, s.simdiMs()}); });
  for (int i = 1; i <= 1000; ++i) {
    u.gelen(i);
    s.ilerlet(3);
  }
  s.ilerlet(450);
  ASSERT_GE(uygulanan.size(), 2u);
  EXPECT_EQ(uygulanan.front().deger, 1);
  EXPECT_EQ(uygulanan.back().deger, 1000);
  for (std::size_t i = 2; i < uygulanan.size(); ++i)
    EXPECT_GE(uygulanan[i].zaman - uygulanan[i - 1].zaman, 450) << i;
  EXPECT_LE(uygulanan.size(), 3000u / 450u + 2u);
}
