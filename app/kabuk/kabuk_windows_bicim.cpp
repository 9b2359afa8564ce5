/*
 * Builds the strings, bytes and argument lists for Windows start-up and Explorer entries without
 * touching the registry or the disk. Running the commands and storing the values is left to the
 * caller.
 */
#include "kabuk/kabuk_windows_bicim.h"

#include <utility>

namespace kavilo {

// Case-sensitive, and matches anywhere in the path.
bool windows_kabuk::paketliMi(const QString &program) { return program.contains(QLatin1String("WindowsApps")); }

QString windows_kabuk::acilisKomutu(const QString &program) { return program + QStringLiteral(" --gizli"); }

QByteArray windows_kabuk::acilisOnayDegeri() {
  QByteArray b(12, '\0');
  b[0] = 2;
  return b;
}

std::vector<QStringList> windows_kabuk::regKomutlari(const QString &program, const QString &acEtiketi,
                                                     const QString &gonderEtiketi) {
  // For `C:\K\k.exe` this gives `"C:\K\k.exe",0`, the program's first icon.
  const QString ikon = u'"' + program + QStringLiteral("\",0");
  std::vector<QStringList> l;
  const std::pair<QString, std::pair<QString, QString>> fiiller[] = {
      {QStringLiteral("HKCU\\Software\\Classes\\*\\shell\\KAVILO"), {acEtiketi, QStringLiteral("--ac")}},
      {QStringLiteral("HKCU\\Software\\Classes\\*\\shell\\KAVILOKisiye"), {gonderEtiketi, QStringLiteral("--kisiye")}}};
  for (const auto &[anahtar, d] : fiiller) {
    // Gives `"C:\K\k.exe" --ac "%1"`. Explorer puts the clicked file in place of `%1`, and the
    // quotes keep a path with blanks in one argument. Calling `arg()` on this string would consume
    // the marker.
    const QString komut = u'"' + program + QStringLiteral("\" ") + d.second + QStringLiteral(" \"%1\"");
    // `/ve` writes the key's default value, the menu label, and `/f` overwrites without asking, so
    // a repeated run doesn't stop at a prompt.
    l.push_back(
        {QStringLiteral("add"), anahtar, QStringLiteral("/ve"), QStringLiteral("/d"), d.first, QStringLiteral("/f")});
    l.push_back({QStringLiteral("add"), anahtar, QStringLiteral("/v"), QStringLiteral("Icon"), QStringLiteral("/d"),
                 ikon, QStringLiteral("/f")});
    l.push_back({QStringLiteral("add"), anahtar + QStringLiteral("\\command"), QStringLiteral("/ve"),
                 QStringLiteral("/d"), komut, QStringLiteral("/f")});
  }
  return l;
}

QString windows_kabuk::gonderKisayoluBetigi(const QString &kisayolYolu, const QString &program) {
  // Inside PowerShell's single quotes only the quote itself needs escaping: `C:\it's` becomes
  // `C:\it''s`.
  auto tek = [](QString s) { return s.replace(u'\'', QStringLiteral("''")); };
  return QStringLiteral("$s=(New-Object -ComObject WScript.Shell).CreateShortcut('") + tek(kisayolYolu) +
         QStringLiteral("');$s.TargetPath='") + tek(program) +
         QStringLiteral("';$s.Arguments='--kisiye';$s.IconLocation='") + tek(program) + QStringLiteral(",0';$s.Save()");
}

} // namespace kavilo
