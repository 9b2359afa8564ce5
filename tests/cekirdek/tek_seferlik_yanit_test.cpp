#include "cekirdek/tek_seferlik_yanit.h"
#include "destek/test_ortami.h"

#include <gtest/gtest.h>

#include <QString>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QCoro::Task<void> bekleVeYaz(std::shared_ptr<TekSeferlikYanit<QString>> y, std::optional<QString> *sonuc) {
  *sonuc = co_await y->bekle(5000);
}

} // namespace

// Every reader gets the whole value: waiters woken together, and readers after the
// answer came, however many (a value moved out by one would reach the next empty).
TEST(TekSeferlikYanit, HerBekleyenDegeriTamAlir) {
  auto y = std::make_shared<TekSeferlikYanit<QString>>();
  std::optional<QString> a, b;
  auto ga = bekleVeYaz(y, &a);
  auto gb = bekleVeYaz(y, &b);
  olaylariIsle();
  EXPECT_TRUE(y->tamamla(QStringLiteral("uzun bir yanıt metni")));
  EXPECT_FALSE(y->tamamla(QStringLiteral("ikinci")));
  tamamla(std::move(ga));
  tamamla(std::move(gb));
  EXPECT_EQ(a, QStringLiteral("uzun bir yanıt metni"));
  EXPECT_EQ(b, QStringLiteral("uzun bir yanıt metni"));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(tamamla(y->bekle(10)), QStringLiteral("uzun bir yanıt metni")) << i;
  EXPECT_EQ(y->deger(), QStringLiteral("uzun bir yanıt metni"));
}
