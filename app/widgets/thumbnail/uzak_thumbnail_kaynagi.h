#pragma once
// The sync side of the remote thumbnails (UzakThumbnailKaynagi, widgets/thumbnail/uzak_thumbnail.h):
// - the prefetch state and the device failure memory of the sync core
//   (UzakThumbnailOnCekServisi, UzakCihazErisimDurumu);
// - reachability: on the LAN now (LanAgServisi::cihazLanUzerindeMi), else the
//   reachability check (CevrimKontrolServisi::sor; an error of it counts as unreachable);
// - a transfer over the LAN (thumbnailIndir from the device's stored address `sonIp`)
//   when the LAN service sees the device there and the LAN road to that address did not
//   fail less than 45 s ago (UzakLanErisimDurumu); a failed transfer marks that memory,
//   a successful one clears it. The client writes the file to
//   "thumbs/uzak/<key>.jpg" and the row's `thumbnailYolu` (a deferred write); the path is
//   returned;
// - otherwise (off the LAN, or the LAN transfer brought nothing) the internet road's single
//   thumbnail (InternetSenkronYolu::thumbnailIndir, same file and row), when one is
//   installed (else logged once). The remote cache manager's cleanup is not built here
//   (logged once).
//
// `kur` makes the process's instance over the database, installs it and makes every
// prefetch pack raise UzakThumbnailKuyrugu::devamDamgasi. UI thread only.
#include "widgets/thumbnail/uzak_thumbnail.h"

namespace kavilo {

class Veritabani;

class UzakThumbnailKaynakServisi final : public UzakThumbnailKaynagi {
public:
  explicit UzakThumbnailKaynakServisi(Veritabani &db);

  bool onCekCalisiyorMu(const QString &cihazId) override;
  bool kisaSureliErisilemez(const QString &cihazId) override;
  void erisimIsaretle(const QString &cihazId, bool basarili) override;
  QCoro::Task<bool> erisilebilirMi(QString cihazId) override;
  QCoro::Task<QString> getir(Oge oge) override;
  void onbellekTemizle() override;

  // Start-up: the instance over `db` (which outlives it until kaldir), installed as the
  // remote-thumbnail source, and the prefetch's pack hook. A second call replaces both.
  static UzakThumbnailKaynakServisi &kur(Veritabani &db);
  // Uninstalls and drops the instance and the pack hook (shutdown, tests).
  static void kaldir();

private:
  Veritabani &db_;
};

} // namespace kavilo
