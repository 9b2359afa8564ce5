#pragma once
// Thumbnail prefetch of a paired device: after its index was refreshed, the newest 60 of
// its items (not deleted, newest `tarih` first) that have no thumbnail yet are fetched in
// packs of 50 over one road chosen once per run:
// - the LAN when the device has a stored address and the LAN service sees it on the
//   local network now: one batch request per pack (thumbnailleriTopluIndir); a pack it
//   saved nothing of would go to the internet road;
// - otherwise the internet road, which first asks whether the device is reachable
//   (CevrimKontrolServisi::sor) and ends the run when it is not, remembering the failure
//   for 15 s (UzakCihazErisimDurumu), during which later runs end at once. The internet
//   sync does not exist in this build: its transfers bring nothing (logged once).
// After every pack, whatever its outcome, the pack hook runs (start-up raises the
// remote-thumbnail resume stamp there, so that the visible remote thumbnails retry).
//
// At most one run per device at a time; runs of different devices go side by side. An
// error of the database (reading the device or its items, the reachability look-up)
// ends the run and reaches the caller. UI thread only; the database outlives every run.
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class Veritabani;

class UzakThumbnailOnCekServisi {
public:
  UzakThumbnailOnCekServisi() = delete;
  static constexpr int kEnFazla = 60;
  static constexpr int kPaket = 50;

  // Prefetches the missing thumbnails of `cihazId`. Returns at once for an empty id or
  // while a run for the device goes on.
  static QCoro::Task<void> calistir(Veritabani &db, QString cihazId);
  // True while a run for the device goes on.
  static bool calisiyorMu(const QString &cihazId);

  // Runs after every pack with the device id (none: nothing runs).
  using PaketKancasi = std::function<void(const QString &cihazId)>;
  static void paketKancasiAyarla(PaketKancasi kanca);
};

} // namespace kavilo
