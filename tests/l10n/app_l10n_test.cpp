#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

AppDil dil(const char *kod) { return AppDil::fromKod(QString::fromLatin1(kod)).value(); }

// Each test starts from a clean state, with language files in a folder of its own.
class L10nTest : public ::testing::Test {
protected:
  QTemporaryDir klasor;

  void SetUp() override {
    AppL10n::sifirla();
    AppL10n::dilKlasoruAyarla(klasor.path());
  }
  void TearDown() override { AppL10n::sifirla(); }

  void dosyaYaz(const QString &kod, const QByteArray &icerik) {
    QFile f(klasor.path() + u'/' + kod + QStringLiteral(".json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
  }
  void gec(const char *kod) { test::tamamla(AppL10n::dilDegistir(dil(kod))); }
};

} // namespace

TEST(AppDilTablosu, OnSekizDilSiraylaVeYonleri) {
  const QStringList beklenen{"tr", "en", "es", "pt", "ar", "hi", "id", "fr", "de",
                             "ru", "zh", "fa", "el", "ur", "tk", "bg", "kk", "az"};
  const auto &diller = AppDil::diller();
  ASSERT_EQ(diller.size(), 18);
  for (int i = 0; i < 18; ++i) {
    const AppDil &d = diller[i];
    EXPECT_EQ(d.kod, beklenen[i]);
    EXPECT_EQ(d.sagdanSola, d.kod == "ar" || d.kod == "fa" || d.kod == "ur") << d.kod.toStdString();
    // The flag is two regional-indicator symbols.
    const auto kodNoktalari = d.bayrak.toUcs4();
    ASSERT_EQ(kodNoktalari.size(), 2) << d.kod.toStdString();
    for (char32_t c : kodNoktalari)
      EXPECT_TRUE(c >= 0x1F1E6 && c <= 0x1F1FF);
    EXPECT_FALSE(d.yerelAd.isEmpty());
  }
  EXPECT_EQ(diller[0].yerelAd, QStringLiteral("Türkçe"));
  EXPECT_EQ(diller[0].bayrak, QStringLiteral("🇹🇷"));
  EXPECT_EQ(diller[3].yerelAdi(), "pt_BR");
  EXPECT_EQ(diller[4].yerelAdi(), "ar");
  const auto yereller = AppL10n::supportedLocales();
  ASSERT_EQ(yereller.size(), 18);
  EXPECT_EQ(yereller[0].name(), "tr_TR");
  EXPECT_EQ(yereller[1].name(), "en_US");
  EXPECT_EQ(yereller[4].language(), QLocale::Arabic);
  EXPECT_FALSE(AppDil::fromKod(std::nullopt));
  EXPECT_FALSE(AppDil::fromKod(QStringLiteral("TR")));
}

TEST(AppDilTablosu, GecerliDilKodu) {
  struct Durum {
    std::optional<QString> girdi;
    const char *beklenen;
  };
  const Durum durumlar[] = {
      {std::nullopt, "tr"},          {QString(), "tr"},
      {QStringLiteral("sy"), "ar"},  {QStringLiteral("ku"), "en"},
      {QStringLiteral("xx"), "tr"},  {QStringLiteral("fa"), "fa"},
      {QStringLiteral("az"), "az"},  {QStringLiteral("EN"), "tr"},
      {QStringLiteral(" en"), "tr"},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(AppL10n::gecerliDilKodu(d.girdi), QString::fromLatin1(d.beklenen))
        << (d.girdi ? d.girdi->toStdString() : "<yok>");
}

TEST(AppDilTablosu, BozukMetinSinamasi) {
  struct Durum {
    QString metin;
    bool bozuk;
  };
  const Durum durumlar[] = {
      {QString(), true},
      {QStringLiteral("Merhaba"), false},
      {QStringLiteral("Ne??"), false},
      {QStringLiteral("Ne???"), true},
      {QStringLiteral("a??b?c??"), false}, // a run breaks at any other character
      {QStringLiteral("Sonda ????"), true},
      {QStringLiteral("a\uFFFDb"), true},
      {QStringLiteral("TÃ¼rkÃ§e"), false}, // single traces stay: only two in a row count
      {QStringLiteral("ÃÂ"), true},
      {QStringLiteral("MasaÃÂ¼stÃ¼"), true},
      {QStringLiteral("ØÙ"), true},
      {QStringLiteral("ÝaÃ"), false},
      {QStringLiteral("Ý"), false},
      {QStringLiteral("العربية"), false},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(AppL10n::metinBozukMu(d.metin), d.bozuk) << d.metin.toStdString();
}

TEST_F(L10nTest, BaslamadanOnceTurkceVeAnahtarKendisi) {
  EXPECT_EQ(AppL10n::mevcutDil().kod, "tr");
  EXPECT_FALSE(AppL10n::rtl());
  EXPECT_EQ(AppL10n::t("hic_yok"), "hic_yok");
}

TEST_F(L10nTest, GeriDusmeZinciri) {
  dosyaYaz("tr", R"({"a":"A-tr","b":"B-tr","c":"C-tr","d":"D-tr","e":"","f":"F-tr???","g":"G-tr"})");
  dosyaYaz("en", R"({"a":"A-en","b":"B-en","c":"C-en???","d":"","g":"G-en"})");
  dosyaYaz("de", QStringLiteral(R"({"a":"A-de","b":"B-\uFFFD","c":"C-ÃÂ","d":"D???","g":""})").toUtf8());
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(depo.metinYaz("secili_dil", "de"));
  test::tamamla(AppL10n::baslat(depo));
  ASSERT_EQ(AppL10n::mevcutDil().kod, "de");
  struct Durum {
    const char *anahtar;
    const char *beklenen;
  };
  const Durum durumlar[] = {
      {"a", "A-de"},    // present in the current language
      {"b", "B-en"},    // U+FFFD: English
      {"c", "C-tr"},    // mojibake, English garbled too: Turkish
      {"d", "D-tr"},    // "???", English empty: Turkish
      {"e", "e"},       // only an empty Turkish text: the key
      {"f", "F-tr???"}, // the Turkish text is shown as it is
      {"g", "G-en"},    // empty in the current language counts as missing
      {"yok", "yok"},   // nowhere: the key
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(AppL10n::t(QString::fromLatin1(d.anahtar)), QString::fromUtf8(d.beklenen)) << d.anahtar;
}

TEST_F(L10nTest, BozukVeEksikDosyalarBosSozlukOlurIngilizceGosterir) {
  dosyaYaz("tr", R"({"k":"K-tr"})");
  dosyaYaz("en", R"({"k":"K-en"})");
  struct Durum {
    const char *ad;
    const char *kod;
    std::optional<QByteArray> icerik; // nothing: no file
  };
  const Durum durumlar[] = {
      {"dosya yok", "es", std::nullopt},
      {"JSON degil", "fr", QByteArray(R"({"k": "K-fr")")},
      {"JSON dizisi", "de", QByteArray(R"(["K-de"])")},
      {"bos dosya", "ru", QByteArray()},
      {"metin degil", "zh", QByteArray(R"("K-zh")")},
  };
  gec("tr"); // loads the two fall-back languages, as the start does
  gec("en");
  for (const auto &d : durumlar) {
    if (d.icerik)
      dosyaYaz(QString::fromLatin1(d.kod), *d.icerik);
    gec(d.kod);
    EXPECT_EQ(AppL10n::mevcutDil().kod, QString::fromLatin1(d.kod)) << d.ad;
    EXPECT_EQ(AppL10n::t("k"), "K-en") << d.ad;
  }
  // A failed language is not read again, even when its file turns up later.
  dosyaYaz("es", R"({"k":"K-es"})");
  gec("en");
  gec("es");
  EXPECT_EQ(AppL10n::t("k"), "K-en");
}

TEST_F(L10nTest, DizeOlmayanDegerlerMetneDoner) {
  dosyaYaz("tr", R"({"sayi":12,"kesir":1.5,"evet":true,"bos":null,"liste":[1,"a"]})");
  gec("tr");
  EXPECT_EQ(AppL10n::t("sayi"), "12");
  EXPECT_EQ(AppL10n::t("kesir"), "1.5");
  EXPECT_EQ(AppL10n::t("evet"), "true");
  EXPECT_EQ(AppL10n::t("bos"), "bos");
  EXPECT_EQ(AppL10n::t("liste"), R"([1,"a"])");
}

TEST_F(L10nTest, YerTutucuDoldurma) {
  dosyaYaz(
      "tr",
      QStringLiteral(
          R"({"m":"{ad} cihazına {sayi} dosya gönderildi; {ad} hazır {eksik} {}","d":"{x}{y}","kume":"{a {b}} {{b}}"})")
          .toUtf8());
  gec("tr");
  struct Durum {
    const char *anahtar;
    AppL10n::Degistirmeler degistirmeler;
    QString beklenen;
  };
  const Durum durumlar[] = {
      {"m", {}, QStringLiteral("{ad} cihazına {sayi} dosya gönderildi; {ad} hazır {eksik} {}")},
      {"m", {{"ad", "Masa"}, {"sayi", "3"}}, QStringLiteral("Masa cihazına 3 dosya gönderildi; Masa hazır {eksik} {}")},
      // An inserted text is not searched again, whatever its order in the list.
      {"m",
       {{"ad", "{sayi}"}, {"sayi", "{ad}"}},
       QStringLiteral("{sayi} cihazına {ad} dosya gönderildi; {sayi} hazır {eksik} {}")},
      {"d", {{"y", "Y"}, {"x", "{y}"}}, QStringLiteral("{y}Y")},
      {"kume", {{"b", "B"}}, QStringLiteral("{a B} {B}")},
      // The key itself is a template too when it has no text.
      {"yok {ad}", {{"ad", "X"}}, QStringLiteral("yok X")},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(AppL10n::t(QString::fromLatin1(d.anahtar), d.degistirmeler), d.beklenen) << d.anahtar;
}

TEST_F(L10nTest, SaklananDilIleBaslangic) {
  dosyaYaz("tr", R"({"k":"K-tr"})");
  dosyaYaz("en", R"({"k":"K-en"})");
  dosyaYaz("ar", QStringLiteral(R"({"k":"K-ar"})").toUtf8());
  struct Durum {
    std::optional<QString> saklanan;
    const char *dil;
    Qt::LayoutDirection yon;
    const char *metin;
  };
  const Durum durumlar[] = {
      {QStringLiteral("sy"), "ar", Qt::RightToLeft, "K-ar"}, {QStringLiteral("ku"), "en", Qt::LeftToRight, "K-en"},
      {QStringLiteral("xx"), "tr", Qt::LeftToRight, "K-tr"}, {std::nullopt, "tr", Qt::LeftToRight, "K-tr"},
      {QStringLiteral("ar"), "ar", Qt::RightToLeft, "K-ar"},
  };
  for (const auto &d : durumlar) {
    const std::string ad = d.saklanan ? d.saklanan->toStdString() : "<yok>";
    AppL10n::sifirla();
    AppL10n::dilKlasoruAyarla(klasor.path());
    test::GeciciEv ev;
    const QString yol = ev.yol() + "/tercihler.json";
    {
      TercihDeposu depo(yol);
      if (d.saklanan) {
        ASSERT_TRUE(test::tamamla(depo.metinYaz("secili_dil", *d.saklanan)));
      }
      test::tamamla(AppL10n::baslat(depo));
      EXPECT_EQ(AppL10n::mevcutDil().kod, QString::fromLatin1(d.dil)) << ad;
      EXPECT_EQ(AppL10n::textDirection(), d.yon) << ad;
      EXPECT_EQ(AppL10n::t("k"), QString::fromLatin1(d.metin)) << ad;
      AppL10n::sifirla();
    }
    // The start stores the language it chose, already on disk when baslat is done.
    TercihDeposu yeniden(yol);
    EXPECT_EQ(yeniden.metin("secili_dil").value_or(QString()), QString::fromLatin1(d.dil)) << ad;
  }
}

// A start whose language is stored as it is writes nothing (the file stays the same
// file); a start that stores its choice on the side has the language current at once and
// the choice on disk soon after.
TEST_F(L10nTest, BaslangicSecimiGerekmedikceYazmazYaDaArkaPlandaYazar) {
  dosyaYaz("tr", R"({"k":"K-tr"})");
  dosyaYaz("en", R"({"k":"K-en"})");
  auto inode = [](const QString &yol) {
    struct stat st {};
    return ::stat(QFile::encodeName(yol).constData(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/tercihler.json";
  {
    TercihDeposu depo(yol);
    ASSERT_TRUE(test::tamamla(depo.metinYaz("secili_dil", "en")));
    const ino_t once = inode(yol);
    ASSERT_NE(once, ino_t(0));
    test::tamamla(AppL10n::baslat(depo, AppL10n::SecimKaydi::arkaPlanda));
    EXPECT_EQ(AppL10n::mevcutDil().kod, "en");
    EXPECT_EQ(AppL10n::t("k"), "K-en");
    test::olaylariIsle(100);
    EXPECT_EQ(inode(yol), once);
    AppL10n::sifirla();
    AppL10n::dilKlasoruAyarla(klasor.path());
  }
  ASSERT_TRUE(QFile::remove(yol));
  {
    TercihDeposu depo(yol);
    test::tamamla(AppL10n::baslat(depo, AppL10n::SecimKaydi::arkaPlanda));
    EXPECT_EQ(AppL10n::mevcutDil().kod, "tr");
    EXPECT_TRUE(test::bekleKadar([&] { return TercihDeposu(yol).metin("secili_dil") == QStringLiteral("tr"); }));
  }
}

TEST_F(L10nTest, DilDegistirmeDinleyicisiYeniMetniBulurVeSecimSaklanir) {
  dosyaYaz("tr", R"({"k":"K-tr"})");
  dosyaYaz("en", R"({"k":"K-en"})");
  dosyaYaz("fr", R"({"k":"K-fr"})");
  test::GeciciEv ev;
  const QString yol = ev.yol() + "/tercihler.json";
  TercihDeposu depo(yol);
  test::tamamla(AppL10n::baslat(depo));
  QObject baglam;
  QStringList gorulen;
  auto abonelik = AppL10n::dilNotifier().dinle(&baglam, [&](const AppDil &d) {
    gorulen << d.kod + u':' + AppL10n::t("k") + u':' + (AppL10n::rtl() ? u'r' : u'l');
  });
  gec("fr");
  gec("fa");
  gec("fa"); // same language: no call
  EXPECT_EQ(gorulen, (QStringList{"fr:K-fr:l", "fa:K-en:r"}));
  EXPECT_EQ(depo.metin("secili_dil"), QStringLiteral("fa"));
  TercihDeposu yeniden(yol);
  EXPECT_EQ(yeniden.metin("secili_dil"), QStringLiteral("fa"));
}

TEST_F(L10nTest, SagdanSolaYalnizArapcaFarscaUrduca) {
  for (const AppDil &d : AppDil::diller()) {
    gec(d.kod.toLatin1().constData());
    const bool rtl = d.kod == "ar" || d.kod == "fa" || d.kod == "ur";
    EXPECT_EQ(AppL10n::rtl(), rtl) << d.kod.toStdString();
    EXPECT_EQ(AppL10n::textDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight) << d.kod.toStdString();
  }
}

TEST(AraclarYereli, QtCevirisiOlmayanDilIngilizceAlir) {
  // Qt's translations as Debian ships them: some with a country, most without.
  const QSet<QString> var{"ar", "bg", "de", "en", "es", "fa", "fr", "pt_BR", "ru", "tr", "zh_CN"};
  const auto metinVar = [&](const QString &ad) { return var.contains(ad); };
  struct Durum {
    const char *kod;
    const char *beklenen;
  };
  const Durum durumlar[] = {
      {"tr", "tr_TR"}, // the language alone ("tr")
      {"pt", "pt_BR"}, // the entry's own locale
      {"zh", "zh_CN"}, {"ar", "ar_EG"}, {"hi", "en_US"}, {"kk", "en_US"}, {"az", "en_US"}, {"el", "en_US"},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(l10n_detay::arayuzYereli(dil(d.kod), metinVar).name(), QString::fromLatin1(d.beklenen)) << d.kod;
  // Arabic without toolkit texts still gets Arabic, not English.
  EXPECT_EQ(l10n_detay::arayuzYereli(dil("ar"), [](const QString &) { return false; }).language(), QLocale::Arabic);
  // Legacy codes are read as their current ones.
  AppDil eski = dil("id");
  eski.kod = "in";
  eski.ulkeKodu.clear();
  EXPECT_EQ(l10n_detay::arayuzYereli(eski, [](const QString &ad) { return ad == "id"; }).name(), "id_ID");
}

TEST_F(L10nTest, YerlesikDosyalarKullanilir) {
  AppL10n::dilKlasoruAyarla(QString());
  gec("en");
  EXPECT_EQ(AppL10n::t("gezgin_kk_masaustu"), "Desktop");
  gec("tr");
  EXPECT_EQ(AppL10n::t("gezgin_indirilenler"), QStringLiteral("İndirilenler"));
}

TEST_F(L10nTest, AraclarMetinleriDilleDegisir) {
  const QString klasor = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The install script provides qt6-translations-l10n: without it the check fails.
  ASSERT_TRUE(QFile::exists(klasor + "/qtbase_de.qm")) << "Qt'nin çevirileri kurulu değil (qt6-translations-l10n)";
  EXPECT_EQ(AppL10n::materialLocaleFor(dil("de")).name(), "de_DE");
  EXPECT_EQ(AppL10n::materialLocaleFor(dil("pt")).name(), "pt_BR");
  gec("de");
  EXPECT_EQ(QCoreApplication::translate("QShortcut", "Ctrl"), "Strg");
  // No toolkit texts in Hindi: the German ones go, the application's language stays.
  ASSERT_FALSE(QFile::exists(klasor + "/qtbase_hi.qm"));
  EXPECT_EQ(AppL10n::materialLocaleFor(dil("hi")).name(), "en_US");
  gec("hi");
  EXPECT_EQ(AppL10n::mevcutDil().kod, "hi");
  EXPECT_EQ(QCoreApplication::translate("QShortcut", "Ctrl"), "Ctrl");
}

// Files read ahead on a worker give the same texts as files read when asked (a missing
// one falls back the same way), and a folder set after the read-ahead is the one used.
TEST_F(L10nTest, OncedenOkunanDosyalarAyniSonucuVerir) {
  dosyaYaz("tr", R"({"k":"K-tr","yalniz_tr":"T"})");
  // No English file: the read-ahead finds none and the fall-back goes on to Turkish.
  AppL10n::onceOku();
  gec("tr");
  gec("en");
  EXPECT_EQ(AppL10n::mevcutDil().kod, "en");
  EXPECT_EQ(AppL10n::t("k"), "K-tr");
  EXPECT_EQ(AppL10n::t("yalniz_tr"), "T");

  AppL10n::sifirla();
  QTemporaryDir eski, yeni;
  for (const auto &[klasorYolu, metin] : {std::pair{eski.path(), "eski"}, std::pair{yeni.path(), "yeni"}}) {
    QFile f(klasorYolu + QStringLiteral("/tr.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(R"({"k":")") + metin + R"("})");
  }
  AppL10n::dilKlasoruAyarla(eski.path());
  AppL10n::onceOku();
  AppL10n::dilKlasoruAyarla(yeni.path()); // the read of the old folder is dropped
  gec("tr");
  EXPECT_EQ(AppL10n::t("k"), "yeni");
}
