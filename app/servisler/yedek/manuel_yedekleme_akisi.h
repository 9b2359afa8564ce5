#pragma once

// A backup exchange with one paired device on demand.
// - cihazIcinKuyrugaEkle queues the two jobs of a device backup in the transfer queue:
//   the device's gallery information, then its files that this device backs up into the
//   pairing folder ("eslesme_klasoru"), each over the LAN when the device is reachable
//   there. The automatic backup trigger calls it for every own device it tells.
// - manuelYedeklemeAkisi is what the sync-now actions of the device screens call: an
//   own device is queued; for family and friends the index is pulled, what would be
//   received and sent is counted, the user confirms in a dialog, and the exchange runs
//   directly. The count of files to receive comes from the backup pass's own plan, so
//   the dialog promises what the run does.
// One backup per device runs at a time (CihazYedekSirasi): a direct run waits for a
// queued one of the same device and the other way round. A device off the LAN is reached
// over the internet sync: its index is pulled and it is told to sync (pulling from here),
// but no file comes from it that way in this build (nothing to receive is counted).
// UI thread only.

#include "veritabani/kayitlar.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class Veritabani;

// What the confirmation dialog shows.
struct ManuelYedekOzeti {
  QString ad;        // the device's name (the title)
  QString gorunenAd; // its display name (the folder its files go to)
  qint64 alinacak = 0;
  qint64 gonderilecek = 0;
  bool mobil = false; // neither Wi-Fi nor Ethernet: the warning line shows
  bool operator==(const ManuelYedekOzeti &) const = default;
};

// What the flow needs of the screens; start-up installs the shell's. Unset members are
// skipped (logged once): without `onayla` nothing is run.
struct ManuelYedekArayuzu {
  // Asks the user over the calling screen; true only for the confirm button. False when
  // the screen is gone or goes while the dialog is open.
  std::function<QCoro::Task<bool>(QPointer<QObject> ekran, ManuelYedekOzeti ozet)> onayla;
  // A short event of the transfer panel.
  std::function<void(const QString &metin, bool hata)> olay;
};
void manuelYedekArayuzuAyarla(ManuelYedekArayuzu arayuz);

// Queues the information job and the file job of a backup from `cihaz`. Nothing for a
// broken pairing, an empty token or no pairing folder.
void cihazIcinKuyrugaEkle(const Cihaz &cihaz, Veritabani &db);
// Tells the device over the LAN to pull from here ("senkron_tetikle"), with the folders
// that back up to it automatically; ends once the lines have left.
QCoro::Task<void> lanSenkronTetikle(Veritabani &db, Cihaz cihaz);

// The sync-now flow of one device; `ekran` is the calling screen: once it is gone the
// flow ends silently. `sessizBossa`: no event when there is nothing to do or when an
// own device was queued.
QCoro::Task<void> manuelYedeklemeAkisi(Cihaz cihaz, QPointer<QObject> ekran, Veritabani &db,
                                       bool sessizBossa = false);

// The counts the dialog shows, by the rules the run follows (the device's stored index
// is read, nothing is pulled): files the backup pass would copy now from the device at
// its address, and this device's files the device would get.
QCoro::Task<qint64> manuelAlinacakSayisi(Veritabani &db, Cihaz cihaz, QString eslesmeKlasoru);
QCoro::Task<qint64> manuelGonderilecekSayisi(Veritabani &db, Cihaz cihaz, bool wifi);

} // namespace kavilo
