// The random source: the asked length, every length, and no two draws alike.

#include "cekirdek/kripto.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(Kripto, RastgeleBaytlarIstenenUzunluktaVeFarkli) {
  for (int n : {0, 1, 16, 32, 300, 70'000})
    EXPECT_EQ(kripto::rastgeleBaytlar(n).size(), n) << n;
  EXPECT_TRUE(kripto::rastgeleBaytlar(-3).isEmpty());
  QSet<QByteArray> gorulen;
  for (int i = 0; i < 1000; ++i)
    gorulen.insert(kripto::rastgeleBaytlar(16));
  EXPECT_EQ(gorulen.size(), 1000);
  // Over a long draw every byte value turns up: the buffer is filled, not left as it was.
  const QByteArray uzun = kripto::rastgeleBaytlar(70'000);
  QSet<char> degerler(uzun.begin(), uzun.end());
  EXPECT_EQ(degerler.size(), 256);
  const QString hex = kripto::rastgeleHex(16);
  EXPECT_EQ(hex.size(), 32);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(hex).hasMatch());
}
