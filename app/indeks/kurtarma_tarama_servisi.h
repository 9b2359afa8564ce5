#pragma once

// The recovery scan: rebuilds the rows of backups that already lie on disk. It walks
// the backup root (the sync folder, one folder per paired device), recognises each
// folder's device (by its device file ".kavilo_cihaz.json", else by a paired device's
// cleaned display name) and adds a row for every media file that has
// none, marked as a backup of that device. Run when setup ends and on the user's
// request; one at a time. Links are never followed; the device file is data (read at
// most 1 MiB). UI thread; file work on workers.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;

struct KurtarmaSonucu {
  qint64 dosyaSayisi = 0;  // files that got a row
  qint64 klasorSayisi = 0; // device folders scanned
  bool operator==(const KurtarmaSonucu &) const = default;
};

class KurtarmaTaramaServisi {
public:
  static inline const QString kCihazDosyasi = QStringLiteral(".kavilo_cihaz.json");
  static constexpr qint64 kCihazDosyasiSiniri = 1024 * 1024;

  KurtarmaTaramaServisi() = delete;
  // (0, 0) when the root does not exist or cannot be listed. Database errors while
  // writing reach the caller; rows written before stay.
  static QCoro::Task<KurtarmaSonucu> tara(Veritabani &db, QString yedekKoku);
};

} // namespace kavilo
