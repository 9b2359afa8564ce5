// Start at login and the file-manager entry in a temporary home, the Exec quoting of
// desktop entries, and the Windows forms of the same entries.

#include "destek/test_ortami.h"
#include "kabuk/acilista_baslat_servisi.h"
#include "kabuk/kabuk_windows_bicim.h"
#include "kabuk/masaustu_girdisi.h"
#include "platform/tercih_deposu.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {
// A missing file and an empty one both read as an empty string, so the tests check existence
// separately with QFile::exists.
QString oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

// A plain path passes through unchanged. A space, quote, dollar sign, backtick, apostrophe or
// backslash puts the whole argument in double quotes, and inside them all of these but the space
// and the apostrophe also get a backslash. A percent sign is only doubled, since a single one
// starts a field code such as %F. An empty argument becomes a pair of quotes so that it is not
// lost.
TEST(MasaustuGirdisi, ExecArgumaniAlintilanir) {
  struct Durum {
    QString arg, beklenen;
  };
  const Durum durumlar[] = {
      {"/usr/bin/kavilo", "/usr/bin/kavilo"},
      {"/opt/My Apps/kavilo", "\"/opt/My Apps/kavilo\""},
      {"/opt/a\"b/kavilo", "\"/opt/a\\\"b/kavilo\""},
      {"/opt/$HOME/k`x`", "\"/opt/\\$HOME/k\\`x\\`\""},
      {"/opt/it's/kavilo", "\"/opt/it's/kavilo\""},
      {"/opt/100%/kavilo", "/opt/100%%/kavilo"},
      {"/opt/a\\b", "\"/opt/a\\\\b\""},
      {"", "\"\""},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(masaustu_girdisi::execArgumani(d.arg), d.beklenen) << d.arg.toStdString();
  // The value level doubles every backslash once more.
  EXPECT_EQ(masaustu_girdisi::execDegeri({"/opt/a\\b", "--gizli"}), "\"/opt/a\\\\\\\\b\" --gizli");
}

TEST(AcilistaBaslat, GirdiGeciciEvdeYazilirVeSilinir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  // The service is given a pointer to a local object, so it has to be cleared before the test
  // returns. The same goes for the program path, which would otherwise carry over into later
  // tests.
  AcilistaBaslatServisi::depoAyarla(&depo);
  // A fixed path keeps the expected Exec line independent of the test binary, and its space forces
  // the quoted form.
  AcilistaBaslatServisi::program = [] { return QStringLiteral("/opt/Kavilo Uygulama/kavilo"); };
  const QString yol = AcilistaBaslatServisi::girdiYolu();
  EXPECT_EQ(yol, qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/kavilo.desktop");
  // Guards the real home: the writes and removals below must land in the temporary one.
  EXPECT_TRUE(yol.startsWith(ev.yol()));

  EXPECT_FALSE(test::tamamla(AcilistaBaslatServisi::acikMi()));
  test::tamamla(AcilistaBaslatServisi::senkronla()); // no wish stored: nothing written
  EXPECT_FALSE(QFile::exists(yol));
  test::tamamla(AcilistaBaslatServisi::ayarla(true));
  EXPECT_TRUE(test::tamamla(AcilistaBaslatServisi::acikMi()));
  const QString girdi = oku(yol);
  EXPECT_TRUE(girdi.startsWith("[Desktop Entry]\n"));
  // The line breaks on both sides pin the whole line, so extra arguments or a different key would
  // fail.
  EXPECT_TRUE(girdi.contains("\nExec=\"/opt/Kavilo Uygulama/kavilo\" --gizli\n")) << girdi.toStdString();
  // A moved executable: the next start's re-sync writes the new path.
  AcilistaBaslatServisi::program = [] { return QStringLiteral("/usr/bin/kavilo"); };
  test::tamamla(AcilistaBaslatServisi::senkronla());
  // The new path has no space, so the quotes are gone as well.
  EXPECT_TRUE(oku(yol).contains("\nExec=/usr/bin/kavilo --gizli\n"));
  test::tamamla(AcilistaBaslatServisi::ayarla(false));
  EXPECT_FALSE(QFile::exists(yol));
  EXPECT_FALSE(test::tamamla(AcilistaBaslatServisi::acikMi()));
  test::tamamla(AcilistaBaslatServisi::ayarla(false)); // nothing to remove: still fine
  AcilistaBaslatServisi::program = nullptr;
  AcilistaBaslatServisi::depoAyarla(nullptr);
}

// An entry that cannot be written (a file where the autostart folder belongs) is
// reported, and the stored choice stays what it was.
TEST(AcilistaBaslat, YazilamayanGirdiBildirilirTercihDegismez) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  AcilistaBaslatServisi::depoAyarla(&depo);
  AcilistaBaslatServisi::program = [] { return QStringLiteral("/usr/bin/kavilo"); };
  const QString klasor = QFileInfo(AcilistaBaslatServisi::girdiYolu()).path();
  // Only the parent is created. An empty file then takes the folder's own name, which blocks the
  // entry whatever rights the test runs with.
  QDir().mkpath(QFileInfo(klasor).path());
  QFile engel(klasor);
  ASSERT_TRUE(engel.open(QIODevice::WriteOnly));
  engel.close();
  EXPECT_FALSE(test::tamamla(AcilistaBaslatServisi::ayarla(true)));
  EXPECT_FALSE(test::tamamla(AcilistaBaslatServisi::acikMi()));
  // The key must be absent, not merely false, because no choice was stored before the failed
  // attempt.
  EXPECT_FALSE(depo.iceriyor(QStringLiteral("acilista_baslat")));
  EXPECT_TRUE(test::tamamla(AcilistaBaslatServisi::ayarla(false))); // nothing to remove
  AcilistaBaslatServisi::program = nullptr;
  AcilistaBaslatServisi::depoAyarla(nullptr);
}

TEST(MasaustuGirdisi, GirdiImzaDegisinceYazilir) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  // The file-manager entry takes its store and its program path from the login service, so both
  // are set and cleared there.
  AcilistaBaslatServisi::depoAyarla(&depo);
  AcilistaBaslatServisi::program = [] { return QStringLiteral("/usr/bin/kavilo"); };
  const QString yol = MasaustuGirdisi::girdiYolu();
  EXPECT_TRUE(yol.startsWith(ev.yol()));
  test::tamamla(MasaustuGirdisi::kaydet());
  const QString girdi = oku(yol);
  EXPECT_TRUE(girdi.contains("\nExec=/usr/bin/kavilo --ac %F\n")) << girdi.toStdString();
  EXPECT_TRUE(girdi.contains("\n[Desktop Action kisiye]\n"));
  EXPECT_TRUE(girdi.contains("\nExec=/usr/bin/kavilo --kisiye %F\n"));
  // The semicolon that ends each list item is part of the match, so a longer type with the same
  // beginning does not count.
  for (const char *mime : {"image/jpeg", "video/mp4", "image/gif", "audio/mpeg", "application/pdf"})
    EXPECT_TRUE(girdi.contains(QLatin1String(mime) + u';')) << mime;
  EXPECT_FALSE(girdi.contains("text/x-c++src;"));
  // The stored signature is what the next call compares. It is made from the program path, so a
  // move changes it.
  EXPECT_EQ(depo.metin("windows_gonder_menusu_v2"), MasaustuGirdisi::imza("/usr/bin/kavilo"));
  // Same path and language: nothing is written again.
  QFile::remove(yol);
  // The file was deleted by hand to make a second write visible. It stays away because the
  // signature decides, not the presence of the file.
  test::tamamla(MasaustuGirdisi::kaydet());
  EXPECT_FALSE(QFile::exists(yol));
  // A moved executable writes it again.
  AcilistaBaslatServisi::program = [] { return QStringLiteral("/opt/kavilo/kavilo"); };
  test::tamamla(MasaustuGirdisi::kaydet());
  EXPECT_TRUE(oku(yol).contains("Exec=/opt/kavilo/kavilo --ac %F"));
  AcilistaBaslatServisi::program = nullptr;
  AcilistaBaslatServisi::depoAyarla(nullptr);
}

TEST(WindowsKabuk, KayitDegerleriVeKisayolBetigi) {
  // The space and the apostrophe in this path exercise the quoting of the registry commands and of
  // the shortcut script.
  const QString exe = QStringLiteral("C:\\Program Files\\O'Brien\\kavilo.exe");
  EXPECT_EQ(windows_kabuk::acilisKomutu(exe), exe + " --gizli");
  // The length is given because the literal contains zero bytes; without it the array would end
  // after the first byte.
  EXPECT_EQ(windows_kabuk::acilisOnayDegeri(), QByteArray("\x02\0\0\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_TRUE(windows_kabuk::paketliMi("C:\\Program Files\\WindowsApps\\K\\kavilo.exe"));
  EXPECT_FALSE(windows_kabuk::paketliMi(exe));
  const auto komutlar = windows_kabuk::regKomutlari(exe, "Aç", "Gönder");
  ASSERT_EQ(komutlar.size(), 6u);
  EXPECT_EQ(komutlar[0], QStringList({"add", "HKCU\\Software\\Classes\\*\\shell\\KAVILO", "/ve", "/d", "Aç", "/f"}));
  // Naming a value takes one argument more than /ve, so the data sits at index 5 here and at index
  // 4 in the commands around it.
  EXPECT_EQ(komutlar[1][5], "\"" + exe + "\",0");
  EXPECT_EQ(komutlar[2][1], "HKCU\\Software\\Classes\\*\\shell\\KAVILO\\command");
  EXPECT_EQ(komutlar[2][4], "\"" + exe + "\" --ac \"%1\"");
  EXPECT_EQ(komutlar[5][4], "\"" + exe + "\" --kisiye \"%1\"");
  // Inside a single-quoted PowerShell string an apostrophe is written twice, so O'Brien appears as
  // O''Brien in both the target and the icon.
  EXPECT_EQ(windows_kabuk::gonderKisayoluBetigi("C:\\SendTo\\KAVILO.lnk", exe),
            "$s=(New-Object -ComObject WScript.Shell).CreateShortcut('C:\\SendTo\\KAVILO.lnk');$s.TargetPath='"
            "C:\\Program Files\\O''Brien\\kavilo.exe';$s.Arguments='--kisiye';$s.IconLocation='"
            "C:\\Program Files\\O''Brien\\kavilo.exe,0';$s.Save()");
}
