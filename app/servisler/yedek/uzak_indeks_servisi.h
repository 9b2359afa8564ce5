#pragma once
// Keeping the picture of a paired device's items fresh: its index pulled again, and
// after a (re)pairing wiped and pulled whole.
//
// The road: the LAN when the device has a stored address (`sonIp`) and the LAN service
// sees it on the local network now (LanAgServisi::cihazLanUzerindeMi); a pull there that
// fails quietly counts as no new items and is not tried elsewhere; only an error raised
// on that road falls through to the internet road (InternetSenkronYolu::yeniOgeleriCek,
// skipped with one line while no internet sync is installed). A successful LAN pull, and
// every internet pull, starts the thumbnail prefetch of the device
// (UzakThumbnailOnCekServisi) without waiting for it.
//
// Nothing is thrown to callers: every failure gives 0 with one log line. UI thread only;
// the database outlives every call.
#include "veritabani/kayitlar.h"

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;

// Pulls the index of `cihaz` and returns the number of new items (0 when nothing was
// pulled, the token is empty or the pairing is broken: then nobody is contacted).
// `tamZorla`: the whole index, whatever the stored stamp.
QCoro::Task<qint64> uzakIndeksiTazele(Veritabani &db, Cihaz cihaz, bool tamZorla = false);

// Deletes every stored item of the device and their thumbnail files (only files inside
// the remote-thumbnail folder "thumbs/uzak"; a file that cannot be deleted is skipped)
// and zeroes its stamp. False (one log line) when the rows could not be deleted.
QCoro::Task<bool> uzakCihazVerileriniSil(Veritabani &db, QString cihazId);

// After a (re)pairing: deletes every stored item of the device and their thumbnail files
// (only files inside the remote-thumbnail folder "thumbs/uzak"; a file that cannot be
// deleted is skipped), zeroes its stamp, then pulls again (a whole pull). Returns the
// number of new items.
QCoro::Task<qint64> eslesmeSonrasiIndeksTazele(Veritabani &db, Cihaz cihaz);

// Refreshes every device whose pairing is not broken, one after another.
QCoro::Task<void> tumUzakIndeksleriTazele(Veritabani &db);

} // namespace kavilo
