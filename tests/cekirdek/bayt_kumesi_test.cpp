#include "cekirdek/bayt_kumesi.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(BaytKumesi, IlkYerVeTamEslesme) {
  // Prefixes, an empty string, bytes that are not UTF-8 and a string added twice.
  BaytKumesi k;
  const QByteArray uyeler[] = {"abc", "ab", "", QByteArray("\xff\x00z", 3), "abc", "b"};
  for (const QByteArray &u : uyeler)
    k.ekle(u);
  k.hazirla();
  EXPECT_EQ(k.boyut(), 6u);
  EXPECT_EQ(k.bul("abc"), std::optional<std::size_t>(0));
  EXPECT_EQ(k.bul("ab"), std::optional<std::size_t>(1));
  EXPECT_EQ(k.bul(""), std::optional<std::size_t>(2));
  EXPECT_EQ(k.bul(QByteArray("\xff\x00z", 3)), std::optional<std::size_t>(3));
  EXPECT_EQ(k.bul("b"), std::optional<std::size_t>(5));
  for (const char *yok : {"a", "abcd", "c", "\xff"})
    EXPECT_FALSE(k.icerir(yok)) << yok;
  EXPECT_EQ(k.ilkYer(4), 0u);
  EXPECT_EQ(k.ilkYer(5), 5u);
  // Texts go in as their UTF-8, ASCII or not.
  BaytKumesi metinler;
  for (const QString &m : {QStringLiteral("abc"), QStringLiteral("çğ-ü"), QString(), QStringLiteral("a\u00e7")})
    metinler.ekleMetin(m);
  metinler.hazirla();
  EXPECT_EQ(metinler.bul("abc"), std::optional<std::size_t>(0));
  EXPECT_EQ(metinler.bul(QStringLiteral("çğ-ü").toUtf8()), std::optional<std::size_t>(1));
  EXPECT_EQ(metinler.bul(""), std::optional<std::size_t>(2));
  EXPECT_EQ(metinler.bul("a\xc3\xa7"), std::optional<std::size_t>(3));
  EXPECT_FALSE(metinler.icerir("a"));
  BaytKumesi bos;
  bos.hazirla();
  EXPECT_FALSE(bos.icerir(""));
}

TEST(BaytKumesi, CokUyeArasindaHerBiriKendiYerinde) {
  // Enough members to fill many probe runs: every one found at its first place, the
  // strings around them not found.
  BaytKumesi k;
  constexpr int n = 5000;
  for (int i = 0; i < n; ++i)
    k.ekle(QByteArray::number(i * 7));
  for (int i = 0; i < n; i += 10)
    k.ekle(QByteArray::number(i * 7));
  k.hazirla();
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(k.bul(QByteArray::number(i * 7)), std::optional<std::size_t>(std::size_t(i))) << i;
    ASSERT_FALSE(k.icerir(QByteArray::number(i * 7 + 1))) << i;
  }
  for (std::size_t j = n; j < k.boyut(); ++j)
    EXPECT_EQ(k.ilkYer(j), (j - n) * 10);
}
