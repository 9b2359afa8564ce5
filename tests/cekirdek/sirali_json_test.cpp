#include "cekirdek/sirali_json.h"

#include <gtest/gtest.h>

using namespace kavilo;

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
