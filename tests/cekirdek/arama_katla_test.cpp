// The search rule: Turkish dotted and dotless I match each other, the rest by case folding.

#include "cekirdek/arama_katla.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(AramaKatla, AdlarVeYazilanlar) {
  struct Durum {
    const char16_t *ad;
    const char16_t *yazilan;
    bool eslesir;
  };
  const Durum durumlar[] = {
      {u"İstanbul", u"istanbul", true},
      {u"İstanbul", u"ISTANBUL", true},
      {u"İstanbul", u"İSTANBUL", true},
      {u"istanbul", u"İstanbul", true},
      {u"ISTANBUL", u"ıstanbul", true},
      {u"İstanbul", u"stanb", true},
      {u"Işık", u"ışık", true},
      {u"Işık", u"isik", false}, // ş and s stay different letters
      {u"Işık", u"işik", true},
      {u"Işık", u"IŞIK", true},
      {u"ışık", u"IŞIK", true},
      {u"ÇİĞDEM", u"çiğdem", true},
      {u"çiğdem", u"ÇIĞDEM", true},
      {u"ÇİĞDEM", u"cigdem", false},
      {u"Ürün", u"ürün", true},
      {u"ürün", u"ÜRÜN", true},
      {u"Ürün", u"urun", false},
      {u"Straße", u"STRASSE", false}, // simple case folding: ß stays one letter
      {u"Ελένη", u"ΕΛΈΝΗ", true},
      {u"Ahmet", u"mehmet", false},
      {u"Ahmet", u"", true},
      // decomposed forms (file names from other systems) match their composed ones
      {u"I\u0307stanbul", u"istanbul", true},
      {u"U\u0308ru\u0308n", u"ürün", true},
      {u"Ürün", u"u\u0308r", true},
  };
  for (const auto &d : durumlar) {
    const QString ad = QString::fromUtf16(d.ad), yazilan = QString::fromUtf16(d.yazilan);
    EXPECT_EQ(aramaEslesir(ad, yazilan), d.eslesir) << ad.toStdString() << " / " << yazilan.toStdString();
  }
}

TEST(AramaKatla, KatlanmisBicim) {
  EXPECT_EQ(aramaKatla(u"İIıi"), QStringLiteral("iiii"));
  EXPECT_EQ(aramaKatla(u"I\u0307"), QStringLiteral("i"));
  EXPECT_EQ(aramaKatla(u"ÇĞÖŞÜ"), QStringLiteral("çğöşü"));
  EXPECT_EQ(aramaKatla(u"😀A"), QStringLiteral("😀a")); // surrogate pairs pass through
}
