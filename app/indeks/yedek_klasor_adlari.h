#pragma once

// Names that reach folder names on disk and are shared by the date tree, the album
// folders, the recovery scan and the backup targets: the Windows rules for a folder
// name (the same names reach Windows peers), the localised names of the Albums and Links
// folders, and the display name of a paired device. Plain functions; any thread, except
// that the current-language forms read the interface language (UI thread).

#include "veritabani/kayitlar.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavilo {

// Each of / \ : * ? " < > | replaced by "_", then trimmed at both ends.
QString klasorAdiTemizle(const QString &ad);

// The device's name trimmed when not blank; else "@" + its user name trimmed when not
// blank; else "Cihaz". No device: "Cihaz".
QString cihazGorunenAd(const std::optional<Cihaz> &cihaz);

class YedekKlasorAdlari {
public:
  YedekKlasorAdlari() = delete;
  static QSet<QString> albumAdlariHepsi();
  static QSet<QString> baglantiAdlariHepsi();
  // The same names in the table's order, each once (the link folder mirror looks for
  // them in this order).
  static QStringList baglantiAdlariSirali();
  // The Links folder's name in the current UI language ("Links" for one not listed).
  static QString baglantilar();
  // The Albums folder's name in the current UI language ("Albums" for one not listed).
  static QString albumler();
  // The same for a language code.
  static QString baglantilar(const QString &dil);
  static QString albumler(const QString &dil);
  static bool albumKlasoruMu(const QString &ad);
  // '\' read as '/', at least two parts, and the first is an Albums name.
  static bool albumAltindaMi(const QString &goreliYol);
  // A name safe as a file or folder name, 60 characters at most; "Album" when nothing
  // is left.
  static QString guvenliAd(const QString &ad);
};

} // namespace kavilo
