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
  BaytKumesi bos;
  bos.hazirla();
  EXPECT_FALSE(bos.icerir(""));
}
