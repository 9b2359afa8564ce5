/*
 * Pins the exact text the JSON builder writes, compact and indented, by comparing whole byte
 * strings, so that a change in order, escaping or number format fails here.
 */
#include "cekirdek/sirali_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace kavilo;

// "z" is added before "a" to show that keys are not sorted. Non-ASCII text stays as UTF-8, while
// quotes, backslashes and control characters are escaped. The indented form adds one space per
// level and keeps empty containers closed on one line.
TEST(SiraliJson, EklenisSirasiVeIkiBicim) {
  SiraliJson o = SiraliJson::nesne();
  o.ekle("z", SiraliJson::sayi(-3));
  o.ekle("a", SiraliJson::metin(QStringLiteral("Perşembe \"tırnak\" \\ \t\u0007 😀")));
  o.ekle("bos", SiraliJson::nesne());
  o.ekle("dizi", SiraliJson::dizi().ekle(SiraliJson::mantiksal(true)).ekle(SiraliJson::dizi()));
  EXPECT_EQ(o.sikisik(), QByteArray(R"({"z":-3,"a":"Perşembe \"tırnak\" \\ \t\u0007 😀","bos":{},"dizi":[true,[]]})"));
  EXPECT_EQ(o.girintili(), QByteArray("{\n"
                                      " \"z\": -3,\n"
                                      " \"a\": \"Perşembe \\\"tırnak\\\" \\\\ \\t\\u0007 😀\",\n"
                                      " \"bos\": {},\n"
                                      " \"dizi\": [\n"
                                      "  true,\n"
                                      "  []\n"
                                      " ]\n"
                                      "}"));
  EXPECT_EQ(SiraliJson::dizi().girintili(), "[]");
}

// A whole value keeps ".0", so 48 stays a real number in the text; NaN and infinity become null.
TEST(SiraliJson, GercekSayilarEnKisaBicimde) {
  struct Durum {
    double d;
    const char *beklenen;
  };
  for (const Durum &d : {Durum{48, "48.0"}, Durum{3, "3.0"}, Durum{1.4, "1.4"}, Durum{-0.5, "-0.5"},
                         Durum{0.1 + 0.2, "0.30000000000000004"}, Durum{2.5e-7, "2.5e-07"}, Durum{1e21, "1e+21"},
                         Durum{std::nan(""), "null"}, Durum{-INFINITY, "null"}}) {
    EXPECT_EQ(SiraliJson::gercek(d.d).sikisik(), QByteArray(d.beklenen)) << d.beklenen;
    // "null" would parse as 0, so only finite values are read back.
    if (std::isfinite(d.d)) {
      EXPECT_EQ(std::strtod(d.beklenen, nullptr), d.d);
    }
  }
}
