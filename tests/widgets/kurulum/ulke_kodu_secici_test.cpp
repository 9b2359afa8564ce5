// Phone numbers in international form: the default country of a locale name, the join
// of dialling code and local number against the E.164 pattern, flags and the picker's
// filter.

#include "widgets/kurulum/ulke_kodu_secici.h"

#include <gtest/gtest.h>

using namespace kavilo;

// A region is found in lower case too (de_de gives DE) and after a script part (zh_Hans_CN gives
// CN). A name with no region, an unknown one or an encoding suffix falls back to TR, so
// en_US.UTF-8 does not give US.
TEST(UlkeKodu, VarsayilanUlkeYerelAddan) {
  const std::pair<const char *, const char *> durumlar[] = {
      {"tr_TR", "TR"}, {"en-US", "US"}, {"zh_Hans_CN", "CN"}, {"de_de", "DE"},
      {"C", "TR"},     {"en_US.UTF-8", "TR"}, {"xx_QQ", "TR"}, {"", "TR"},
  };
  for (const auto &[ad, kod] : durumlar)
    EXPECT_EQ(varsayilanUlkeAdindan(QString::fromLatin1(ad)).kod, QString::fromLatin1(kod)) << ad;
}

TEST(UlkeKodu, E164BirlestirmeVeDesen) {
  const UlkeKodu &tr = ulkeKoduBul(QStringLiteral("TR"));
  struct Durum {
    const char *yerel;
    const char *birlesik;
    bool gecerli;
  };
  // Separators are dropped and leading zeros go before the dialling code is put in front: 0532 123
  // 45 67 becomes 5321234567, then +905321234567. A typed +90 is not recognised as the code, so
  // its digits stay and 90 appears twice.
  const Durum durumlar[] = {
      {"0532 123 45 67", "+905321234567", true},
      {"(0)532-123-45-67", "+905321234567", true},
      {"+90 532 123 45 67", "+90905321234567", true}, // 14 digits: still E.164
      {"", "+90", false},
      {"12", "+9012", false},
      {"1234567890123456", "+901234567890123456", false}, // more than 15 digits
      {"000", "+90", false},
  };
  for (const Durum &d : durumlar) {
    const QString b = e164Birlestir(tr, QString::fromUtf8(d.yerel));
    EXPECT_EQ(b, QString::fromLatin1(d.birlesik)) << d.yerel;
    EXPECT_EQ(e164Deseni().match(b).hasMatch(), d.gecerli) << d.yerel;
  }
}

TEST(UlkeKodu, BayrakVeSeciciSuzgeci) {
  EXPECT_EQ(ulkeBayragi(ulkeKoduBul(QStringLiteral("TR"))), QStringLiteral("🇹🇷"));
  // A three-letter code gives an empty string, not a flag.
  EXPECT_EQ(ulkeBayragi(UlkeKodu{QStringLiteral("TUR"), {}, {}}), QString());
  const auto kodlar = [](const QString &f) {
    QStringList l;
    for (const UlkeKodu &u : ulkeFiltrele(f))
      l << u.kod;
    return l;
  };
  EXPECT_EQ(kodlar(QString()).size(), ulkeKodlari().size());
  // Spaces around the filter are ignored. AT does not contain TR, so its match has to come from a
  // field other than the code.
  const QStringList tr = kodlar(QStringLiteral(" TR "));
  EXPECT_TRUE(tr.contains(QStringLiteral("TR")));
  EXPECT_TRUE(tr.contains(QStringLiteral("AT"))); // Austria
  EXPECT_TRUE(kodlar(QStringLiteral("90")).contains(QStringLiteral("TR")));
  EXPECT_TRUE(kodlar(QStringLiteral("+90")).contains(QStringLiteral("TR")));
  for (const UlkeKodu &u : ulkeFiltrele(QStringLiteral("1")))
    EXPECT_TRUE(u.aramaKodu.contains(u'1') || u.ad.contains(u'1')) << u.kod.toStdString();
}
