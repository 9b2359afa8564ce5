// The rules of account fields and the stored form of account passwords.

#include "cekirdek/hesap_kurallari.h"

#include <gtest/gtest.h>

using namespace kavilo;

// Every value goes through all three checks, so a row also shows that the other kinds refuse it.
// The rows pin the edges: a user name of 3 or 20 characters passes, while 2 or 21 fail. Digits
// alone make a user name, and a phone number needs the leading plus.
TEST(HesapKurallari, AlanlarinKurallari) {
  struct Durum {
    const char *deger;
    bool ad, eposta, telefon;
  };
  const Durum tablo[] = {
      {"ali", true, false, false},          {"al", false, false, false},
      {"a.b_c9", true, false, false},       {"Ali", false, false, false},
      {"ayşe", false, false, false},        {"abcdefghijklmnopqrst", true, false, false},
      {"abcdefghijklmnopqrstu", false, false, false}, {"ali veli", false, false, false},
      {"ali@ornek.com", false, true, false}, {"Ali@Ornek.COM", false, true, false},
      {"ali@ornek", false, false, false},   {"a@b@c.d", false, false, false},
      {"ali @ornek.com", false, false, false}, {"@ornek.com", false, false, false},
      {"+905551112233", false, false, true}, {"+12", false, false, false},
      {"+0123456789", false, false, false}, {"905551112233", true, false, false},
      {"+9055511122334455", false, false, false}, {"+90 555 111", false, false, false},
  };
  for (const Durum &d : tablo) {
    // Decoded as UTF-8 because "ayşe" holds a letter beyond ASCII.
    const QString v = QString::fromUtf8(d.deger);
    EXPECT_EQ(hesap::kullaniciAdiGecerliMi(v), d.ad) << d.deger;
    EXPECT_EQ(hesap::epostaGecerliMi(v), d.eposta) << d.deger;
    EXPECT_EQ(hesap::telefonGecerliMi(v), d.telefon) << d.deger;
  }
  EXPECT_TRUE(hesap::sifreGucluMu(QStringLiteral("Parola123")));
  // In turn these lack an upper-case letter, a lower-case letter, a digit, enough length ("Pa1"
  // has all three kinds) and everything but spaces.
  for (const char *zayif : {"parola123", "PAROLA123", "Parolaaaa", "Pa1", "        "})
    EXPECT_FALSE(hesap::sifreGucluMu(QString::fromLatin1(zayif))) << zayif;
}

TEST(HesapKurallari, SifreOzetiSaklanmaBicimi) {
  // A fixed salt makes the start of the stored form predictable: sixteen bytes of 1 appear as 32
  // hex digits.
  const QString ozet = hesap::sifreOzetiYap(QStringLiteral("Parola123"), QByteArray(16, '\x01'));
  EXPECT_TRUE(ozet.startsWith(QStringLiteral("scrypt$32768$8$1$01010101010101010101010101010101$"))) << ozet.toStdString();
  // Counted from 0, field 5 is the digest, after the scheme, three parameters and the salt.
  EXPECT_EQ(ozet.section(u'$', 5).size(), 64);
  EXPECT_FALSE(ozet.contains(QStringLiteral("Parola123")));
  EXPECT_TRUE(hesap::sifreOzetiDogrula(QStringLiteral("Parola123"), ozet));
  EXPECT_FALSE(hesap::sifreOzetiDogrula(QStringLiteral("Parola124"), ozet));
  // A fresh salt each time; damaged or outsized forms never verify (nor allocate).
  EXPECT_NE(hesap::sifreOzetiYap(QStringLiteral("x")), hesap::sifreOzetiYap(QStringLiteral("x")));
  // The altered costs are 2^30, for which scrypt would need 128 * 8 * 2^30 bytes, or 1 TiB, and
  // 1000, which is not a power of two. Both must be answered with false, not with an exception.
  for (const QString &bozuk : {QString(), QStringLiteral("scrypt$32768$8$1$zz$zz"), QStringLiteral("pbkdf2$1$2$3$4$5"),
                               QString(ozet).replace(QStringLiteral("$32768$"), QStringLiteral("$1073741824$")),
                               QString(ozet).replace(QStringLiteral("$32768$"), QStringLiteral("$1000$"))})
    EXPECT_FALSE(hesap::sifreOzetiDogrula(QStringLiteral("Parola123"), bozuk)) << bozuk.toStdString();
}
