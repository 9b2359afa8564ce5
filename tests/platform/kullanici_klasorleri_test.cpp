/*
 * Checks how the list of a user's standard folders is put together. The Windows rules are fed a
 * registry listing as text and lambdas in place of the environment and the disk, while the XDG
 * tests write a real user-dirs.dirs under a temporary home. On both sides a configured folder that
 * is missing gives way to its default, and a folder already listed is not offered again. The last
 * test covers getir, which keeps its first successful result, whereas hesapla reads everything
 * anew.
 */
#include "destek/test_ortami.h"
#include "platform/kullanici_klasorleri.h"
#include "platform/kullanici_klasorleri_windows_bicim.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <filesystem>

using namespace kavilo;
namespace b = kavilo::kullanici_klasorleri_bicim;

namespace {

// The returned reader holds its own copy of the map, so it may outlive the argument. An unset name
// gives nullopt, which is different from a variable set to an empty text. Names are compared with
// their case.
b::OrtamOkuyucu ortam(QHash<QString, QString> degerler) {
  return [degerler](const QString &ad) -> std::optional<QString> {
    if (!degerler.contains(ad))
      return std::nullopt;
    return degerler.value(ad);
  };
}

// Compares the exact text, so a path that should exist in two spellings has to be listed in both.
b::KlasorVarMi varOlanlar(QSet<QString> yollar) {
  return [yollar](const QString &y) { return yollar.contains(y); };
}

// Truncate replaces the old content, so a second call on the same path rewrites the configuration
// completely.
void yaz(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(icerik);
}

} // namespace

TEST(KullaniciKlasorleriBicim, TabloVeKayitSorgusu) {
  struct Beklenen {
    const char *etiket, *deger, *varsayilan;
  };
  const Beklenen satirlar[] = {
      {"gezgin_kk_masaustu", "Desktop", "Desktop"},
      {"gezgin_kk_belgeler", "Personal", "Documents"},
      {"gezgin_indirilenler", "{374DE290-123F-4565-9164-39C4925E467B}", "Downloads"},
      {"gezgin_kk_resimler", "My Pictures", "Pictures"},
      {"gezgin_kk_muzik", "My Music", "Music"},
      {"gezgin_kk_videolar", "My Video", "Videos"},
  };
  const auto &t = b::tablo();
  ASSERT_EQ(t.size(), 6);
  // Rows are compared by position, because the order of the table is also the order of the
  // resulting list and decides which of two equal folders is kept.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t.at(i).etiketAnahtari, satirlar[i].etiket);
    EXPECT_EQ(t.at(i).kayitDegeri, satirlar[i].deger);
    EXPECT_EQ(t.at(i).varsayilanAd, satirlar[i].varsayilan);
  }
  EXPECT_EQ(b::kayitSorgusuArgumanlari(),
            (QStringList{"query", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"}));
  EXPECT_EQ(b::kKayitSorgusuZamanAsimiMs, 4000);
}

TEST(KullaniciKlasorleriBicim, OrtamDegiskeniGenisletme) {
  const auto o = ortam({{"USERPROFILE", "C:\\Users\\ali"}, {"OneDrive", "D:\\Bulut"}});
  struct Durum {
    const char *girdi, *cikti;
  };
  // Percent signs that do not enclose a set name stay in the text: a lone one as in 100% dolu, an
  // empty pair, and an unknown name together with its signs.
  const Durum durumlar[] = {
      {"%USERPROFILE%\\Desktop", "C:\\Users\\ali\\Desktop"},
      {"%OneDrive%\\%USERPROFILE%", "D:\\Bulut\\C:\\Users\\ali"},
      {"%YOK%\\Desktop", "%YOK%\\Desktop"},     // not set: stays as written
      {"%userprofile%\\x", "%userprofile%\\x"}, // the reader decides on case
      {"100% dolu", "100% dolu"},
      {"%%", "%%"},
      {"D:\\Belgeler", "D:\\Belgeler"},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(b::ortamGenislet(d.girdi, o), d.cikti) << d.girdi;
}

TEST(KullaniciKlasorleriBicim, KayitCiktisiAyristirma) {
  // Values are indented and their three columns stand several spaces apart; a single space cannot
  // separate them, since a name such as My Pictures contains one. Lines end in CRLF or in a bare
  // LF.
  const QString cikti =
      "\r\n"
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders\r\n"
      "    AppData    REG_EXPAND_SZ    %USERPROFILE%\\AppData\\Roaming\r\n"
      "    Desktop    REG_EXPAND_SZ    %USERPROFILE%\\Desktop   \r\n"
      "    My Pictures    REG_SZ    D:\\Resimler\n"
      "    Personal    REG_EXPAND_SZ    %YOK%\\Documents\r\n"
      "    {374DE290-123F-4565-9164-39C4925E467B}    REG_EXPAND_SZ    %USERPROFILE%\\Downloads\r\n"
      "    Desktop    REG_EXPAND_SZ    E:\\Masaustu\r\n" // a later line replaces an earlier one
      " Tek    REG_SZ    X:\\tek-bosluk\r\n"             // one space: not a value line
      "    Sayi    REG_DWORD    0x1\r\n"
      "\r\n";
  const auto h = b::kayitCiktisiniAyristir(cikti, ortam({{"USERPROFILE", "C:\\Users\\ali"}}));
  // AppData is kept although the table does not ask for it: the parser does not choose,
  // windowsSecimi does. The REG_DWORD value is absent, and %YOK% stays unexpanded so that the
  // later check finds no such folder.
  const QHash<QString, QString> beklenen{
      {"AppData", "C:\\Users\\ali\\AppData\\Roaming"},
      {"Desktop", "E:\\Masaustu"},
      {"My Pictures", "D:\\Resimler"},
      {"Personal", "%YOK%\\Documents"},
      {"{374DE290-123F-4565-9164-39C4925E467B}", "C:\\Users\\ali\\Downloads"},
  };
  EXPECT_EQ(h, beklenen);
}

TEST(KullaniciKlasorleriBicim, WindowsSecimi) {
  const QString profil = "C:\\Users\\ali";
  const QHash<QString, QString> kayit{
      {"Desktop", "E:\\Masaustu"},  {"Personal", "%YOK%\\Documents"}, // unexpanded: missing, so the default is used
      {"My Pictures", "D:\\Medya"}, {"My Video", "d:\\medya"}, // same folder as the pictures: left out, no default
      {"My Music", "F:\\silinmis"},                            // missing, and so is the default
  };
  // Holds d:\medya and the default Videos folder on purpose. The video entry is thus left out
  // because it repeats the pictures folder in another case, not because something is missing, and
  // a repeated folder does not fall back to its default.
  const auto var = varOlanlar({"E:\\Masaustu", "C:\\Users\\ali\\Documents", "C:\\Users\\ali\\Downloads", "D:\\Medya",
                               "d:\\medya", "C:\\Users\\ali\\Videos"});
  const QList<KullaniciKlasoru> beklenen{
      {"gezgin_kk_masaustu", "E:\\Masaustu"},
      {"gezgin_kk_belgeler", "C:\\Users\\ali\\Documents"},
      {"gezgin_indirilenler", "C:\\Users\\ali\\Downloads"},
      {"gezgin_kk_resimler", "D:\\Medya"},
  };
  EXPECT_EQ(b::windowsSecimi(kayit, profil, var), beklenen);

  // A failed registry query and no user profile: nothing to offer.
  EXPECT_TRUE(b::windowsSecimi({}, QString(), var).isEmpty());
  // A failed registry query: only the defaults under the profile.
  const QList<KullaniciKlasoru> varsayilanlar{
      {"gezgin_kk_belgeler", "C:\\Users\\ali\\Documents"},
      {"gezgin_indirilenler", "C:\\Users\\ali\\Downloads"},
      {"gezgin_kk_videolar", "C:\\Users\\ali\\Videos"},
  };
  // The profile's Desktop, Pictures and Music are not among the existing folders, so those three
  // drop out.
  EXPECT_EQ(b::windowsSecimi({}, profil, var), varsayilanlar);
}

TEST(KullaniciKlasorleriBicim, KlasorVarHataylaBiter) {
  test::GeciciEv ev;
  EXPECT_TRUE(b::klasorVar(ev.yol()));
  EXPECT_FALSE(b::klasorVar(ev.yol() + "/yok"));
  yaz(ev.yol() + "/dosya", "x");
  EXPECT_FALSE(b::klasorVar(ev.yol() + "/dosya"));
  EXPECT_FALSE(b::klasorVar(ev.yol() + "/dosya/alt")); // ENOTDIR counts as missing
  // A name of 300 characters is over the usual limit of 255, so the system refuses the query
  // itself. Such an error is thrown rather than taken as a missing folder.
  EXPECT_THROW(b::klasorVar(ev.yol() + "/" + QString(300, u'x')), std::filesystem::filesystem_error);
}

TEST(KullaniciKlasorleri, XdgKlasorleriOkunurVeHerSeferindeYenidenOkunur) {
  test::GeciciEv ev;
  const QString h = ev.yol();
  // Medya and medya are two folders here, unlike on Windows, so the file system has to tell case
  // apart. Documents is expected below but not made here; it has to come with the temporary home.
  for (const char *k : {"/Masaüstü", "/Medya", "/medya"})
    ASSERT_TRUE(QDir().mkpath(h + k));
  yaz(h + "/.config/user-dirs.dirs", "# user-dirs.dirs\n"
                                     "XDG_DESKTOP_DIR=\"$HOME/Masaüstü\"\n"
                                     "XDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n" // missing: ~/Documents is used
                                     "XDG_DOWNLOAD_DIR=\"$HOME/Medya\"\n"
                                     "XDG_PICTURES_DIR=\"$HOME/Medya\"\n" // same as downloads: left out
                                     "XDG_MUSIC_DIR=\"$HOME/\"\n"         // turned off
                                     "XDG_VIDEOS_DIR=\"$HOME/medya\"\n"); // differs in case: another folder
  const QList<KullaniciKlasoru> beklenen{
      {"gezgin_kk_masaustu", h + "/Masaüstü"},
      {"gezgin_kk_belgeler", h + "/Documents"},
      {"gezgin_indirilenler", h + "/Medya"},
      {"gezgin_kk_videolar", h + "/medya"},
  };
  // Music is missing from the list for good: a bare $HOME/ turns an entry off, and the default is
  // not tried.
  EXPECT_EQ(test::tamamla(KullaniciKlasorleri::hesapla()), beklenen);

  // No file: the XDG defaults, where they exist.
  QFile::remove(h + "/.config/user-dirs.dirs");
  ASSERT_TRUE(QDir().mkpath(h + "/Music"));
  // Masaüstü still exists but was known only through the deleted file, so it is no longer offered.
  // Music, turned off before, now appears under its default name.
  const QList<KullaniciKlasoru> varsayilan{
      {"gezgin_kk_belgeler", h + "/Documents"},
      {"gezgin_kk_muzik", h + "/Music"},
  };
  EXPECT_EQ(test::tamamla(KullaniciKlasorleri::hesapla()), varsayilan);
}

TEST(KullaniciKlasorleri, GetirBirKezHesaplarHatayiTutmaz) {
  test::GeciciEv ev;
  const QString h = ev.yol();
  const QString dosya = h + "/.config/user-dirs.dirs";
  // The 300 character name makes the check for the folder throw, which is how the look-up is
  // brought to fail. getir keeps a success for the whole process, so no earlier test in the same
  // run may have obtained one, or nothing would be thrown here.
  yaz(dosya, "XDG_DESKTOP_DIR=\"$HOME/" + QByteArray(300, 'x') + "\"\n");

  // Both callers of the failing first look-up see its error.
  auto birinci = KullaniciKlasorleri::getir();
  // Asked for before the first result is awaited, so both calls are under way when the failure
  // comes out.
  auto ikinci = KullaniciKlasorleri::getir();
  EXPECT_THROW(test::tamamla(std::move(birinci)), std::filesystem::filesystem_error);
  EXPECT_THROW(test::tamamla(std::move(ikinci)), std::filesystem::filesystem_error);

  ASSERT_TRUE(QDir().mkpath(h + "/Masa"));
  yaz(dosya, "XDG_DESKTOP_DIR=\"$HOME/Masa\"\n");
  const QList<KullaniciKlasoru> beklenen{{"gezgin_kk_masaustu", h + "/Masa"}, {"gezgin_kk_belgeler", h + "/Documents"}};
  // The failure was not kept: this call computes again and finds the corrected file.
  EXPECT_EQ(test::tamamla(KullaniciKlasorleri::getir()), beklenen);

  // Kept for the process: a later change is not seen.
  ASSERT_TRUE(QDir().mkpath(h + "/Pictures"));
  yaz(dosya, "XDG_DESKTOP_DIR=\"$HOME/Baska\"\n");
  // Masa is still returned although the file now names Baska, and the new Pictures folder does not
  // show up either.
  EXPECT_EQ(test::tamamla(KullaniciKlasorleri::getir()), beklenen);
}
