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

// scrypt and HMAC-SHA1 against the published vectors (RFC 7914 §12, RFC 2202).
TEST(Kripto, ScryptVeHmacSha1BilinenDegerler) {
  EXPECT_EQ(kripto::scrypt("password", "NaCl", 1024, 8, 16, 64).toHex(),
            QByteArray("fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
                       "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"));
  EXPECT_EQ(kripto::hmacSha1("Jefe", "what do ya want for nothing?").toHex(),
            QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
  EXPECT_THROW(kripto::scrypt("p", "s", 1000, 8, 1), std::runtime_error); // not a power of two
}
