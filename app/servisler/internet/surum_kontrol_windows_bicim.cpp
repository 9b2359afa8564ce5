/*
 * Builds the installer's command line as plain strings, without touching the file system.
 */
#include "servisler/internet/surum_kontrol_windows_bicim.h"

namespace kavilo {

QStringList windowsKurulumArgumanlari(const QString &kurulumYolu) {
  // "C:\Temp\kur.exe" gives "/LOG=C:\Temp\guncelleme_kurulum.log".
  const qsizetype kesme = kurulumYolu.lastIndexOf(u'\\');
  const QString klasor = kesme >= 0 ? kurulumYolu.left(kesme) : QString();
  return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
          QStringLiteral("/LOG=") + klasor + QStringLiteral("\\guncelleme_kurulum.log")};
}

} // namespace kavilo
