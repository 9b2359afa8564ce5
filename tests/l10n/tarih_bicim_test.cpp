/*
 * Checks the text made of a date in two ways: four fixed forms that follow the language currently
 * set in AppL10n, and free patterns whose language is passed in. Tests of the first kind use the
 * fixture, which resets AppL10n before and after each one, and switch language through gec. A fake
 * clock fixes the current year, so results don't depend on the day of the run.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "l10n/tarih_bicim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

class TarihTest : public ::testing::Test {
protected:
  QTemporaryDir klasor; // no language files: only the date side matters here
  void SetUp() override {
    AppL10n::sifirla();
    AppL10n::dilKlasoruAyarla(klasor.path());
  }
  void TearDown() override { AppL10n::sifirla(); }
  // Waits until the switch is complete, so the next line already sees the new language. kod must
  // be one that AppDil knows, as value() is taken unchecked.
  void gec(const char *kod) { test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QString::fromLatin1(kod)).value())); }
};

// A single-digit day tells padded forms from plain ones: "05" against "5".
const QDate kPersembe(2026, 3, 5);

} // namespace

TEST_F(TarihTest, DortDesenMevcutDilde) {
  // Same year as kPersembe, so gunAy leaves the year out. s is declared before kapsam and so
  // outlives it.
  SahteSaat s(QDateTime(QDate(2026, 6, 1), QTime(12, 0)).toMSecsSinceEpoch());
  SaatKapsami kapsam(s);
  struct Durum {
    const char *dil;
    QString gunBasligi, ayAdi, ayKisa, gunAy;
  };
  const Durum durumlar[] = {
      {"tr", QStringLiteral("05 Mart 2026 Perşembe"), QStringLiteral("Mart"), QStringLiteral("Mar"),
       QStringLiteral("5 Mar")},
      {"en", QStringLiteral("05 March 2026 Thursday"), QStringLiteral("March"), QStringLiteral("Mar"),
       QStringLiteral("5 Mar")},
      {"de", QStringLiteral("05 März 2026 Donnerstag"), QStringLiteral("März"), QStringLiteral("März"),
       QStringLiteral("5 März")},
      // "MMMM" is the format form of the month name: genitive in Russian.
      {"ru", QStringLiteral("05 марта 2026 четверг"), QStringLiteral("марта"), QStringLiteral("мар."),
       QStringLiteral("5 мар.")},
      // Arabic and Persian write their own digits.
      {"ar", QStringLiteral("٠٥ مارس ٢٠٢٦ الخميس"), QStringLiteral("مارس"), QStringLiteral("مارس"),
       QStringLiteral("٥ مارس")},
      {"fa", QStringLiteral("۰۵ مارس ۲۰۲۶ پنجشنبه"), QStringLiteral("مارس"), QStringLiteral("مارس"),
       QStringLiteral("۵ مارس")},
  };
  for (const auto &d : durumlar) {
    gec(d.dil);
    EXPECT_EQ(TarihBicim::gunBasligi(kPersembe), d.gunBasligi) << d.dil;
    EXPECT_EQ(TarihBicim::ayAdi(kPersembe), d.ayAdi) << d.dil;
    EXPECT_EQ(TarihBicim::ayKisa(kPersembe), d.ayKisa) << d.dil;
    EXPECT_EQ(TarihBicim::gunAy(kPersembe), d.gunAy) << d.dil;
  }
}

TEST_F(TarihTest, GunAyBaskaYildaYilEkler) {
  gec("tr");
  // Calendar years count, not distance: 31 December 2026 is one day back and gets its year, 31
  // December 2027 is 364 days ahead and doesn't.
  SahteSaat s(QDateTime(QDate(2027, 1, 1), QTime(0, 30)).toMSecsSinceEpoch());
  SaatKapsami kapsam(s);
  EXPECT_EQ(TarihBicim::gunAy(QDate(2027, 12, 31)), QStringLiteral("31 Ara"));
  EXPECT_EQ(TarihBicim::gunAy(QDate(2026, 12, 31)), QStringLiteral("31 Ara 2026"));
  EXPECT_EQ(TarihBicim::gunAy(QDate(2028, 1, 2)), QStringLiteral("2 Oca 2028"));
}

TEST(TarihBicimDesen, VerisiOlmayanDilIngilizceVeDesenAyrintilari) {
  for (const char *kod : {"xx", "", "sy", "qq"})
    EXPECT_EQ(TarihBicim::tarihDili(QString::fromLatin1(kod)), "en") << kod;
  // A language added to the list without date data would silently show English dates; this catches
  // it.
  for (const AppDil &d : AppDil::diller())
    EXPECT_EQ(TarihBicim::tarihDili(d.kod), d.kod) << "Qt'nin tarih verisi yok: " << d.kod.toStdString();
  EXPECT_EQ(TarihBicim::bicimle("dd MMMM y EEEE", kPersembe, "xx"), "05 March 2026 Thursday");

  struct Durum {
    const char *desen;
    const char *dil;
    QString beklenen;
  };
  // Quoted text is copied as it is, and '' gives one apostrophe both inside and outside quotes.
  const Durum durumlar[] = {
      {"LLLL", "ru", QStringLiteral("март")}, // standalone month name
      {"EEE d.MM.yy", "de", QStringLiteral("Do. 5.03.26")},
      {"y", "en", QStringLiteral("2026")}, // no group separator in the year
      {"'Gün' d 'o''clock' ''", "tr", QStringLiteral("Gün 5 o'clock '")},
      // Fields it does not know, or an open quote: English (US), then the ISO form.
      {"d MMM G", "tr", QStringLiteral("2026-03-05")},
      {"'acik", "tr", QStringLiteral("2026-03-05")},
  };
  // Patterns may hold letters beyond ASCII, such as the ü in 'Gün', so they are read as UTF-8.
  for (const auto &d : durumlar)
    EXPECT_EQ(TarihBicim::bicimle(QString::fromUtf8(d.desen), kPersembe, QString::fromLatin1(d.dil)), d.beklenen)
        << d.desen;
}
