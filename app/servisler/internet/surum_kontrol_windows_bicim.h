#pragma once

// The Windows build's silent installer run, kept as its pure form: the arguments given to
// the downloaded installer. This platform runs nothing it downloads.

#include <QString>
#include <QStringList>

namespace kavilo {

// "/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART" and "/LOG=" + the installer's folder + "\"
// + "guncelleme_kurulum.log"; `kurulumYolu` in the Windows form (backslashes).
QStringList windowsKurulumArgumanlari(const QString &kurulumYolu);

} // namespace kavilo
