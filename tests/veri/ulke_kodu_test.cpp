/*
 * Pins the country dial code table and its lookup by country code. The first test walks the whole
 * table against a fixed order and checks the form of each row, the second compares chosen rows
 * field by field, and the third covers letter case and the fallback. A lookup that finds nothing
 * gives the TR row instead of an empty result.
 */
#include "veri/ulke_kodu.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(UlkeKodu, TabloSirasiVeBicimi) {
  // The order follows the English names, not the codes: AF, AL, DZ is Afghanistan, Albania,
  // Algeria.
  const QStringList sira =
      QStringLiteral(
          "AF AL DZ AD AO AR AM AU AT AZ BH BD BY BE BZ BJ BT BO BA BW BR BN BG BF BI KH CM CA CV CF TD CL CN CO KM CG "
          "CD CR CI HR CU CY CZ DK DJ DM DO EC EG SV GQ ER EE SZ ET FJ FI FR GA GM GE DE GH GR GL GD GP GU GT GN GW GY "
          "HT HN HK HU IS IN ID IR IQ IE IL IT JM JP JO KZ KE KW KG LA LV LB LS LR LY LI LT LU MO MG MW MY MV ML MT MH "
          "MR MU MX FM MD MC MN ME MA MZ MM NA NP NL NZ NI NE NG KP MK NO OM PK PW PS PA PG PY PE PH PL PT PR QA RO RU "
          "RW KN LC VC WS SM SA SN RS SC SL SG SK SI SB SO ZA KR SS ES LK SD SR SE CH SY TW TJ TZ TH TL TG TO TT TN TR "
          "TM TV UG UA AE GB US UY UZ VU VA VE VN YE ZM ZW")
          .split(u' ');
  const auto &t = ulkeKodlari();
  ASSERT_EQ(t.size(), 196);
  // The loop below reads this list at the table's positions, so a differing length has to stop the
  // test here.
  ASSERT_EQ(sira.size(), 196);
  // A plus and then digits alone: "+1767" passes, "1767" and "+1 767" do not.
  const QRegularExpression arama(QStringLiteral("^\\+[0-9]+$"));
  QSet<QString> kodlar;
  for (qsizetype i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.at(i).kod, sira.at(i)) << i;
    EXPECT_TRUE(arama.match(t.at(i).aramaKodu).hasMatch()) << t.at(i).kod.toStdString();
    EXPECT_FALSE(t.at(i).ad.isEmpty());
    kodlar.insert(t.at(i).kod);
    if (i > 0) {
      // Strictly below zero, so two equal neighbouring names fail too.
      EXPECT_LT(t.at(i - 1).ad.compare(t.at(i).ad, Qt::CaseInsensitive), 0) << t.at(i).ad.toStdString();
    }
  }
  // The set drops repeats, so 196 means that no code occurs twice.
  EXPECT_EQ(kodlar.size(), 196);
}

TEST(UlkeKodu, BilinenSatirlar) {
  struct Satir {
    const char *kod, *ad, *arama;
  };
  // Dial codes are not unique: CA and US share +1, KZ and RU share +7. A dial code alone therefore
  // does not name one row.
  const Satir satirlar[] = {
      {"AF", "Afghanistan", "+93"},
      {"AL", "Albania", "+355"},
      {"DZ", "Algeria", "+213"},
      {"CA", "Canada", "+1"},
      {"US", "United States", "+1"},
      {"KZ", "Kazakhstan", "+7"},
      {"RU", "Russia", "+7"},
      {"DM", "Dominica", "+1767"},
      {"DO", "Dominican Republic", "+1809"},
      {"GD", "Grenada", "+1473"},
      {"GU", "Guam", "+1671"},
      {"JM", "Jamaica", "+1876"},
      {"PR", "Puerto Rico", "+1787"},
      {"KN", "Saint Kitts and Nevis", "+1869"},
      {"LC", "Saint Lucia", "+1758"},
      {"VC", "Saint Vincent", "+1784"},
      {"TT", "Trinidad and Tobago", "+1868"},
      {"CD", "Congo DRC", "+243"},
      {"CG", "Congo", "+242"},
      {"CI", "Cote dIvoire", "+225"},
      {"CZ", "Czechia", "+420"},
      {"SZ", "Eswatini", "+268"},
      {"LA", "Laos", "+856"},
      {"MO", "Macau", "+853"},
      {"FM", "Micronesia", "+691"},
      {"KP", "North Korea", "+850"},
      {"KR", "South Korea", "+82"},
      {"PS", "Palestine", "+970"},
      {"TL", "Timor-Leste", "+670"},
      {"TR", "Turkey", "+90"},
      {"VA", "Vatican City", "+379"},
      {"GP", "Guadeloupe", "+590"},
      {"HK", "Hong Kong", "+852"},
      {"GB", "United Kingdom", "+44"},
      {"DE", "Germany", "+49"},
      {"ZW", "Zimbabwe", "+263"},
  };
  for (const auto &s : satirlar) {
    const UlkeKodu &u = ulkeKoduBul(s.kod);
    EXPECT_EQ(u.kod, s.kod);
    EXPECT_EQ(u.ad, s.ad) << s.kod;
    EXPECT_EQ(u.aramaKodu, s.arama) << s.kod;
  }
}

TEST(UlkeKodu, BulmaHarfeBakmazBulunamayandaTurkiye) {
  EXPECT_EQ(ulkeKoduBul("tr").ad, "Turkey");
  EXPECT_EQ(ulkeKoduBul("dE").kod, "DE");
  // Unknown, empty, too long and too short input all end at TR, so a caller cannot tell a miss
  // from a real TR by the result.
  for (const char *k : {"XX", "", "TUR", "t"})
    EXPECT_EQ(ulkeKoduBul(k).kod, "TR") << k;
}
