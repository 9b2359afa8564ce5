/*
 * Pins down the folder names and relative paths built from a date and an optional label, and the
 * questions asked of paths and dates that already exist. The checks go from single month and day
 * names up to a whole path, then to recognising a path already in the tree, taking a folder's last
 * name and judging how far apart two dates lie. Cases after the first test sit mainly in tables,
 * and a failing row prints its input. No state is shared between tests, so their order does not
 * matter.
 */
#include "indeks/tarih_agaci.h"
#include "veritabani/gun_etiketi_anahtari.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(TarihAgaci, AyVeGunAdlari) {
  // 2024-01-01 is a Monday; each month's first day and the week after it.
  const char *aylar[] = {"01-Ocak",   "02-Şubat",   "03-Mart",  "04-Nisan", "05-Mayıs", "06-Haziran",
                         "07-Temmuz", "08-Ağustos", "09-Eylül", "10-Ekim",  "11-Kasım", "12-Aralık"};
  for (int ay = 1; ay <= 12; ++ay)
    EXPECT_EQ(ayKlasorAdi(QDate(2024, ay, 1)), QString::fromUtf8(aylar[ay - 1])) << ay;
  const char *gunler[] = {"01-Pazartesi", "02-Salı",      "03-Çarşamba", "04-Perşembe",
                          "05-Cuma",      "06-Cumartesi", "07-Pazar"};
  for (int g = 1; g <= 7; ++g)
    EXPECT_EQ(gunKlasorAdi(QDate(2024, 1, g)), QString::fromUtf8(gunler[g - 1])) << g;
  const QDate d(2023, 9, 7);
  EXPECT_EQ(gunAnahtari(d), "2023-09-07");
  EXPECT_EQ(gunAnahtariCoz("2023-09-07"), d);
  // Only the exact zero-padded form is a key: a missing zero, a day February lacks, empty text,
  // letters and a trailing space each give no date instead of a nearby one.
  for (const char *bozuk : {"2023-9-7", "2023-02-30", "", "abcd-ef-gh", "2023-09-07 "})
    EXPECT_FALSE(gunAnahtariCoz(QString::fromUtf8(bozuk))) << bozuk;
  EXPECT_EQ(agacGoreliYolu(d, std::nullopt, "IMG_0042.jpg"), QStringLiteral("2023/09-Eylül/07-Perşembe/IMG_0042.jpg"));
  // The year gets no padding, so 987 stays three digits; the check stops before the weekday.
  EXPECT_TRUE(agacGoreliYolu(QDate(987, 3, 2), std::nullopt, "a").startsWith(QStringLiteral("987/03-Mart/02-")));
}

// The label in a day folder's name: cleaned, capped, and never longer than a name may be;
// blank gives the plain day folder.
TEST(TarihAgaci, EtiketliGunKlasoru) {
  const QDate d(2023, 9, 7);
  struct Durum {
    QString etiket;
    QString beklenen;
  };
  // Outer blanks are trimmed but inner ones stay, and each separator, reserved or control
  // character becomes one '_', so eleven of them in the third row give eleven underscores.
  const Durum durumlar[] = {
      {"Okul: ilk gün", "07-Perşembe (Okul_ ilk gün)"},
      {"  Tatil  ", "07-Perşembe (Tatil)"},
      {QStringLiteral("a:b\tc\u0007d/e\\f*g?h\"i<j>k|l"), "07-Perşembe (a_b_c_d_e_f_g_h_i_j_k_l)"},
      {"   ", "07-Perşembe"},
      {"", "07-Perşembe"},
  };
  for (const Durum &x : durumlar)
    EXPECT_EQ(gunKlasorAdiEtiketli(d, x.etiket), x.beklenen) << x.etiket.toStdString();
  EXPECT_EQ(gunKlasorAdiEtiketli(d, std::nullopt), "07-Perşembe");

  // 300 characters, 100 emoji, 300 three-byte characters: each within 255 bytes with a
  // " (n)" behind it, cut at 80 UTF-16 units at most and never inside a surrogate pair.
  const QString emoji = QString::fromUtf8("😀");
  // The last sample is 81 units long, so a cut at 80 would split its emoji and has to fall back to
  // the 79 letters.
  for (const QString &uzun :
       {QString(300, u'ş'), emoji.repeated(100), QString(300, QChar(0x5B57)), QString(79, u'a') + emoji}) {
    const QString ad = gunKlasorAdiEtiketli(QDate(2023, 9, 6), uzun); // Çarşamba, the longest day
    // "03-Çarşamba" takes 13 bytes and " (" with ")" 3 more, which leaves 231 for the label once 8
    // are kept for the suffix. Eighty three-byte characters need 240, so there the byte limit cuts
    // before the unit limit does.
    EXPECT_LE(ad.toUtf8().size() + 8, 255) << ad.toStdString();
    const QString parca = etiketKlasorParcasi(uzun);
    EXPECT_LE(parca.size(), tarih_agaci::kEtiketSiniri);
    EXPECT_FALSE(parca.isEmpty());
    EXPECT_FALSE(parca.back().isHighSurrogate());
    // These samples hold nothing to clean, so shortening may only drop the tail.
    EXPECT_TRUE(uzun.startsWith(parca));
  }
}

TEST(TarihAgaci, ZatenAgactaMi) {
  struct Durum {
    const char *yol;
    bool agacta;
  };
  // Only the numbers and their places count, not the words after them: a four-digit year must come
  // first, then a numbered month and day. Deeper subfolders still match, but a tree nested under
  // another folder does not.
  const Durum durumlar[] = {
      {"2023/09-Eylül/07-Perşembe/x.jpg", true},
      {"2023/09-September/07-Thursday/x.jpg", true},      // another language
      {"2023\\09-eylul\\07-el yapimi\\alt\\x.jpg", true}, // made by hand, '\' separators
      {"2023/09-Eylül/07-Perşembe (Okul_ ilk gün)/x.jpg", true},
      {"2023/09-Eylül/x.jpg", false},
      {"2023/Eylül/07-Perşembe/x.jpg", false},
      {"Tatil 2019/2023/09-Eylül/07-Perşembe/x.jpg", false},
      {"23/09-Eylül/07-Perşembe/x.jpg", false},
      {"x.jpg", false},
  };
  for (const Durum &x : durumlar)
    EXPECT_EQ(zatenAgacta(QString::fromUtf8(x.yol)), x.agacta) << x.yol;
}

TEST(TarihAgaci, KlasorSonAd) {
  struct Durum {
    const char *yol, *ad;
  };
  // Both separators count on any platform and trailing ones are ignored; a bare root has no last
  // name, and ".." comes back as it is.
  const Durum durumlar[] = {{"/sd/DCIM/Camera", "Camera"},
                            {"C:\\Users\\a\\Camera\\", "Camera"},
                            {"a\\b/c//", "c"},
                            {"/", ""},
                            {"", ""},
                            {"..", ".."},
                            {"C:\\x\\..", ".."}};
  for (const Durum &x : durumlar)
    EXPECT_EQ(klasorSonAd(QString::fromUtf8(x.yol)), QString::fromUtf8(x.ad)) << x.yol;
}

// The date repair's rule: 23 whole hours apart keeps the stored date, 24 replaces it.
TEST(TarihAgaci, OnarimKurali) {
  const QDateTime saklanan(QDate(2023, 1, 1), QTime(10, 0));
  struct Durum {
    QDateTime diger;
    bool buyuk;
  };
  const Durum durumlar[] = {
      {QDateTime(QDate(2023, 1, 2), QTime(9, 30)), false},    // 23.5 h: truncated to 23
      {QDateTime(QDate(2023, 1, 2), QTime(10, 0)), true},     // 24 h
      {QDateTime(QDate(2022, 12, 31), QTime(10, 30)), false}, // -23.5 h
      {QDateTime(QDate(2022, 12, 31), QTime(9, 59)), true},   {saklanan, false},
  };
  for (const Durum &x : durumlar) {
    EXPECT_EQ(tarihFarkiBuyukMu(x.diger, saklanan), x.buyuk) << x.diger.toString().toStdString();
    // Swapping the arguments must not change the answer, as only the size of the gap matters, not
    // its sign.
    EXPECT_EQ(tarihFarkiBuyukMu(saklanan, x.diger), x.buyuk) << x.diger.toString().toStdString();
  }
}
