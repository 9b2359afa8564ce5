// The settings flows' rules: what typed values become, the message of each server
// answer in both of the server's vocabularies, and which folders may be watched.

#include "destek/test_ortami.h"
#include "ekranlar/ayarlar/ayarlar_kurallari.h"
#include "veri/ulke_kodu.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::ayarlar_kurallari;

namespace {

// Calls the settings rules directly, with no widget or server, and compares what comes back: a
// cleaned value, a translation key or a folder verdict. An empty optional has two meanings here:
// from the checks of user name and password it says the input is accepted, while from the phone
// and device name functions it says there is no value to save. The server tests feed in refusal
// codes and expect the message key that each flow shows for them. Only the folder test touches the
// disk, because its cases depend on real directories and a symbolic link.
std::optional<QString> yok() { return std::nullopt; }
// Reads the bytes as Latin-1, which suits the ASCII keys and values passed here; names with other
// letters are built differently.
std::optional<QString> k(const char *s) { return QString::fromLatin1(s); }

} // namespace

TEST(AyarlarKurallari, KullaniciAdiBicimVeDenetim) {
  EXPECT_EQ(kullaniciAdiBicimle(QStringLiteral(" Ali.Veli ")), QStringLiteral("ali.veli"));
  EXPECT_EQ(kullaniciAdiHatasi(QStringLiteral("ali.veli")), yok());
  EXPECT_EQ(kullaniciAdiHatasi(QStringLiteral("a_b.c9")), yok());
  // Each name is formatted first, which shows that trimming and lowercasing do not rescue it: two
  // characters, a hyphen, a letter outside ASCII, 21 characters and an inner space all still fail.
  for (const QString &kotu : {QStringLiteral("ab"), QStringLiteral("a-b"), QString::fromUtf8("ağa"),
                              QString(21, QLatin1Char('a')), QStringLiteral("a b")})
    EXPECT_EQ(kullaniciAdiHatasi(kullaniciAdiBicimle(kotu)), k("kurulum_kullanici_adi_format")) << kotu.toStdString();
  // Twenty characters is the longest accepted length, next to the 21 refused above.
  EXPECT_EQ(kullaniciAdiHatasi(QString(20, QLatin1Char('a'))), yok());
}

TEST(AyarlarKurallari, TelefonBicimleri) {
  const UlkeKodu &tr = ulkeKoduBul(QStringLiteral("TR"));
  // The spaces and the leading 0 go, leaving 5321234567, and the country's +90 is put in front.
  EXPECT_EQ(telefonBicimle(tr, QStringLiteral("0 532 123 45 67")), k("+905321234567"));
  EXPECT_EQ(telefonBicimle(tr, QStringLiteral("532-123-45-67")), k("+905321234567"));
  EXPECT_EQ(telefonBicimle(tr, QStringLiteral("12")), yok());
  EXPECT_EQ(telefonBicimle(tr, QStringLiteral("12345678901234")), yok()); // 14 digits + 2 of the code
  // Empty input gives no number at all, not a bare country code.
  EXPECT_EQ(telefonBicimle(tr, QString()), yok());
}

TEST(AyarlarKurallari, CihazAdi) {
  const QString mevcut = QStringLiteral("Masaüstü");
  EXPECT_EQ(yeniCihazAdi(QStringLiteral("  "), mevcut), yok());
  EXPECT_EQ(yeniCihazAdi(mevcut, mevcut), yok());
  // Trimming comes before the comparison, so added spaces alone do not count as a new name.
  EXPECT_EQ(yeniCihazAdi(QStringLiteral("  ") + mevcut + QStringLiteral(" "), mevcut), yok());
  EXPECT_EQ(yeniCihazAdi(QStringLiteral("a\nb"), mevcut), k("ab"));
  // The limit is in UTF-8 bytes, not characters: 40 letters would take 80 bytes, and the cut keeps
  // 31 whole letters, 62 bytes.
  EXPECT_EQ(yeniCihazAdi(QString(40, QChar(0x011F)), mevcut), QString(31, QChar(0x011F))); // 2 bytes each
}

TEST(AyarlarKurallari, SifreKurallariSirayla) {
  EXPECT_EQ(sifreDegisimHatasi(true, QStringLiteral("Abcdefg1"), QStringLiteral("Abcdefg1")), yok());
  // Both entries match in this case and the next, so only the rule can refuse them: first seven
  // characters, then no capital letter.
  EXPECT_EQ(sifreDegisimHatasi(true, QStringLiteral("Abcdef1"), QStringLiteral("Abcdef1")), k("kurulum_sifre_kural"));
  EXPECT_EQ(sifreDegisimHatasi(true, QStringLiteral("abcdefg1"), QStringLiteral("abcdefg1")), k("kurulum_sifre_kural"));
  // The repeated entry has no capital either, yet the answer is the mismatch, so the rule is
  // applied to the new password and not to its repeat.
  EXPECT_EQ(sifreDegisimHatasi(true, QStringLiteral("Abcdefg1"), QStringLiteral("abcdefg1")),
            k("kurulum_sifre_uyumsuz"));
  // A wrong current password is reported before anything else is looked at.
  EXPECT_EQ(sifreDegisimHatasi(false, QStringLiteral("x"), QStringLiteral("y")), k("ayarlar_sifre_eski_hatali"));
}

// Each dialog's table takes the server's codes and the older names for the same refusals.
TEST(AyarlarKurallari, SunucuKodlari) {
  // ok defaults to false, so a call with only a code stands for a refusal.
  const auto ad = [](std::optional<QString> h, bool ok = false) { return kullaniciAdiSonucu(KisaSonuc{h, ok}); };
  EXPECT_EQ(ad(yok(), true), QStringLiteral("ayarlar_kullanici_adi_kaydedildi"));
  EXPECT_EQ(ad(k("kullanici_adi_alinmis")), QStringLiteral("ayarlar_kullanici_adi_alinmis"));
  EXPECT_EQ(ad(k("alinmis")), QStringLiteral("ayarlar_kullanici_adi_alinmis"));
  EXPECT_EQ(ad(k("baglanti")), QStringLiteral("kurulum_baglanti_yok"));
  EXPECT_EQ(ad(k("gecersiz")), QStringLiteral("kurulum_kullanici_adi_format"));
  // A refusal without a code falls back to the format message.
  EXPECT_EQ(ad(yok()), QStringLiteral("kurulum_kullanici_adi_format"));

  const auto tel = [](std::optional<QString> h, bool ok = false) { return telefonSonucu(KisaSonuc{h, ok}); };
  EXPECT_EQ(tel(yok(), true), QStringLiteral("ayarlar_telefon_kaydedildi"));
  EXPECT_EQ(tel(k("telefon_alinmis")), QStringLiteral("ayarlar_telefon_alinmis"));
  EXPECT_EQ(tel(k("alinmis")), QStringLiteral("ayarlar_telefon_alinmis"));
  EXPECT_EQ(tel(k("baglanti")), QStringLiteral("kurulum_baglanti_yok"));
  EXPECT_EQ(tel(k("telefon")), QStringLiteral("kurulum_telefon_gecersiz"));

  // The same codes lead to other keys here than in telefonSonucu: a taken number and a lost
  // connection each have their own text in this flow.
  EXPECT_EQ(telefonZorunluHatasi(k("telefon_alinmis")), QStringLiteral("kurulum_telefon_alinmis"));
  EXPECT_EQ(telefonZorunluHatasi(k("alinmis")), QStringLiteral("kurulum_telefon_alinmis"));
  EXPECT_EQ(telefonZorunluHatasi(k("gecersiz")), QStringLiteral("kurulum_telefon_gecersiz"));
  EXPECT_EQ(telefonZorunluHatasi(k("baglanti")), QStringLiteral("baglanti_hatasi"));

  for (const char *c : {"hatali", "sifre", "eski"})
    EXPECT_EQ(sifreDegisimSonucu(k(c)), QStringLiteral("ayarlar_sifre_eski_hatali")) << c;
  EXPECT_EQ(sifreDegisimSonucu(k("limit")), QStringLiteral("hesap_sil_limit"));
  EXPECT_EQ(sifreDegisimSonucu(k("baglanti")), QStringLiteral("kurulum_baglanti_yok"));
  EXPECT_EQ(sifreDegisimSonucu(k("sifre_zayif")), QStringLiteral("kurulum_sifre_kural"));

  for (const char *c : {"hatali", "sifre"})
    EXPECT_EQ(hesapSilHatasi(k(c)), QStringLiteral("genel_sifre_yanlis")) << c;
  EXPECT_EQ(hesapSilHatasi(k("limit")), QStringLiteral("hesap_sil_limit"));
  EXPECT_EQ(hesapSilHatasi(k("baglanti")), QStringLiteral("hesap_sil_baglanti"));
  EXPECT_EQ(hesapSilHatasi(k("hesap")), QStringLiteral("hesap_sil_bulunamadi"));
  // A missing code gets the same message as "hesap".
  EXPECT_EQ(hesapSilHatasi(yok()), QStringLiteral("hesap_sil_bulunamadi"));
}

TEST(AyarlarKurallari, KlasorEklenebilirGercekYollarla) {
  test::GeciciEv ev;
  const QString kok = ev.yol();
  // Creating Pictures/Tatil also creates Pictures, the folder watched below.
  for (const char *alt : {"Pictures/Tatil", "Pictures-eski", "Belgeler"})
    ASSERT_TRUE(QDir().mkpath(kok + "/" + alt));
  ASSERT_TRUE(QFile::link(kok + "/Pictures", kok + "/resim_baglantisi"));
  const QStringList izlenen{kok + "/Pictures"};
  // The root also contains the watched folder, so this case fixes the order: being the root is
  // decided before covering.
  EXPECT_EQ(klasorEklenebilir(QStringLiteral("/"), izlenen), KlasorKarari::kok);
  EXPECT_EQ(klasorEklenebilir(kok + "/Pictures", izlenen), KlasorKarari::izleniyor);
  EXPECT_EQ(klasorEklenebilir(kok + "/Pictures/", izlenen), KlasorKarari::izleniyor);
  // The link is resolved before comparing, so a second name for a watched folder counts as that
  // folder; below, the same holds for a link in the middle of a path.
  EXPECT_EQ(klasorEklenebilir(kok + "/resim_baglantisi", izlenen), KlasorKarari::izleniyor);
  EXPECT_EQ(klasorEklenebilir(kok + "/Pictures/Tatil", izlenen), KlasorKarari::icinde);
  EXPECT_EQ(klasorEklenebilir(kok + "/resim_baglantisi/Tatil", izlenen), KlasorKarari::icinde);
  EXPECT_EQ(klasorEklenebilir(kok, izlenen), KlasorKarari::kapsiyor);
  // The path begins with the same text as the watched one but is a sibling; a plain prefix
  // comparison without the separator would wrongly call it inside.
  EXPECT_EQ(klasorEklenebilir(kok + "/Pictures-eski", izlenen), KlasorKarari::eklenir);
  EXPECT_EQ(klasorEklenebilir(kok + "/yok", izlenen), KlasorKarari::yok);
  EXPECT_EQ(klasorEklenebilir(kok + "/Belgeler", {}), KlasorKarari::eklenir);
  // A watched "/" (an older row) holds everything.
  EXPECT_EQ(klasorEklenebilir(kok + "/Belgeler", {QStringLiteral("/")}), KlasorKarari::icinde);
  // eklenir is left out because an accepted folder has no refusal to explain.
  for (KlasorKarari r :
       {KlasorKarari::kok, KlasorKarari::yok, KlasorKarari::izleniyor, KlasorKarari::icinde, KlasorKarari::kapsiyor})
    EXPECT_FALSE(klasorKarariMesaji(r).isEmpty());
}
