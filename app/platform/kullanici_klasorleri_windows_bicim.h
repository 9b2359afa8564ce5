#pragma once

// The Windows forms of the user's known folders: the `reg` query of "User Shell
// Folders", its output, the expansion of %NAME% variables and the selection with "\"
// and a case-insensitive comparison. Pure functions, kept with their tests; the Linux
// build reads the XDG user folders (platform/kullanici_klasorleri.h).

#include "platform/kullanici_klasorleri.h"

namespace kavilo::kullanici_klasorleri_bicim {

// Arguments of the `reg` query and its time-out.
QStringList kayitSorgusuArgumanlari();
constexpr qint64 kKayitSorgusuZamanAsimiMs = 4000;

// Replaces each "%NAME%" by the variable's value; a variable that is not set stays as
// written.
QString ortamGenislet(const QString &metin, const OrtamOkuyucu &ortam);

// Value name → expanded folder from the output of `reg query`; later lines with the
// same value name replace earlier ones.
QHash<QString, QString> kayitCiktisiniAyristir(const QString &cikti, const OrtamOkuyucu &ortam);

// The Windows form: the registry map's folder for each row's value name, "\" and a
// case-insensitive comparison.
QList<KullaniciKlasoru> windowsSecimi(const QHash<QString, QString> &kayit, const QString &kullaniciProfili,
                                      const KlasorVarMi &klasorVarMi);

} // namespace kavilo::kullanici_klasorleri_bicim
