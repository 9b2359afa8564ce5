/*
 * Reads the arguments in one pass, testing each both as a file path and as an option.
 */
#include "baslangic/baslangic_argumanlari.h"

#include <QDir>
#include <QFileInfo>

namespace kavilo {

BaslangicArgumanlari argumanlariOku(const QStringList &argumanlar, const QString &baslangicKlasoru,
                                    const std::function<bool(const QString &)> &dosyaMi) {
  BaslangicArgumanlari a;
  const QDir baslangic(baslangicKlasoru);
  for (qsizetype i = 0; i < argumanlar.size(); ++i) {
    const QString &arg = argumanlar[i];
    // Paths: every argument not starting with "-" that names an existing file.
    if (!arg.isEmpty() && !arg.startsWith(QLatin1Char('-'))) {
      const QString yol = baslangic.absoluteFilePath(arg);
      if (dosyaMi ? dosyaMi(yol) : QFileInfo(yol).isFile())
        a.yollar << yol;
    }
    // Person and flags, by position: the last name wins.
    if (arg == QLatin1String("--kisi")) {
      // The index does not move past the name, so the next turn reads it as an argument too:
      // "--kisi --hemen" names "--hemen" and also sets hemen.
      if (i + 1 < argumanlar.size())
        a.kisi = argumanlar[i + 1];
    } else if (arg.startsWith(QLatin1String("--kisi="))) {
      a.kisi = arg.mid(7);
    } else if (arg == QLatin1String("--hemen")) {
      a.hemen = true;
    } else if (arg == QLatin1String("--kisiye")) {
      a.kisiye = true;
    } else if (arg == QLatin1String("--gizli")) {
      a.gizli = true;
    }
  }
  // Decided after the loop because a later "--kisi=" can empty an earlier name, and then no person
  // is implied.
  if (!a.kisi.isEmpty())
    a.kisiye = true;
  return a;
}

} // namespace kavilo
