#pragma once

// Keeps the caches of remote items within bounds: thumbnails ("thumbs/uzak"), opened
// files and offline copies ("uzak_medya"), video and audio stream files and sparse video
// caches, reduced-size previews ("resim_sd_indirilen") and temporary copies ("uzak_gecici"),
// all under the application-support folder; a stream file in use (KullanimdakiAkisDosyasi)
// stays. The rule itself is in uzak_onbellek_kurali.h.
//
// A cleanup pass reads the offline paths and the protected thumbnail keys (the 60 newest
// items of every device) from the database, then on a worker lists the cache folders
// (links are neither followed nor deleted), applies the rule and deletes there. Back on
// the UI thread the database forgets what was deleted in two batch updates, also when the
// pass failed half-way, so that no row keeps naming a file that is gone.
//
// Class-level members only; the state lives for the process. Times come from saat().
// UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class Veritabani;
struct Oge;

class UzakOnbellekYoneticisi {
public:
  UzakOnbellekYoneticisi() = delete;

  // kontrolEtVeTemizle starts at most one pass per this span.
  static constexpr qint64 kKontrolAraligiMs = 20'000;
  // baslat: the first pass this long after start, then one every kTemizlikAraligiMs.
  static constexpr qint64 kIlkTemizlikMs = 20'000;
  static constexpr qint64 kTemizlikAraligiMs = 3'600'000;

  // Resolves the application-support folder once.
  static QCoro::Task<void> hazirla();
  // The folder resolved by hazirla, if it ran.
  static std::optional<QString> destekKlasoru();

  // Start-up: hazirla, then a pass after 20 s and every 3,600 s on `db`, which outlives
  // the timer (until testIcinSifirla). A second call restarts the schedule.
  static void baslat(Veritabani &db);

  // One cleanup pass; returns at once while another one runs or before hazirla ran.
  static QCoro::Task<void> temizle(Veritabani &db);
  // Starts temizle without waiting, unless a pass was started through here in the last
  // 20 s.
  static void kontrolEtVeTemizle(Veritabani &db);
  // True while a pass runs.
  static bool temizlikSuruyorMu();

  // The reduced-size preview of a remote item: "resim_sd_indirilen/<cihazId>/<uuid>.jpg"
  // in the support folder; nothing before hazirla or for a name that is not one safe path
  // component.
  static std::optional<QString> sdDosyaYolu(const QString &cihazId, const QString &uuid);
  static bool sdOnizlemeVarMi(const QString &cihazId, const QString &uuid);
  // Deletes the file when it exists; errors are ignored.
  static QCoro::Task<void> videoProxySil(QString yol);

  // Keeps the remote item `oge` offline: true when it is available offline now. A copy
  // already here (its yerelOnbellekYolu inside "uzak_medya" or the pairing root) is only
  // marked. Otherwise the file comes over the LAN, else (the owner off the LAN, or the
  // LAN download failed) over the internet sync's data channel, where backups of its
  // folder go under the pairing root, as a backup download, or without a root into
  // "uzak_medya/<device id>"; only a whole file lands, under its final name. A file
  // already at its name is taken only when it has the item's size and no other live row names it, else
  // the copy lands under a free name. The item then names the copy (yerelOnbellekYolu,
  // cevrimdisiKayitli) and the copy is registered as a local item that names the source
  // (kaynakCihazId, kaynakUuid), without waiting. A name from the peer that is not one
  // path component, no device row or no token: false before anything is written.
  // `ilerleme`: bytes received and the total, on either road.
  static QCoro::Task<bool> cevrimdisiKaydet(Veritabani &db, Oge oge,
                                            std::function<void(qint64 alinan, qint64 toplam)> ilerleme = {});
  // Ends offline keeping of the remote item `oge`: deletes its local copy when it lies
  // inside "uzak_medya" or the pairing root and no live row but its own registration
  // names it (a link is removed, never followed), and marks that registration deleted,
  // ignoring every error there; then always clears the item's yerelOnbellekYolu and
  // cevrimdisiKayitli. Never fails towards the caller.
  static QCoro::Task<void> cevrimdisiKaldir(Veritabani &db, Oge oge);

  // Tests: the deletion used by the pass (runs on the worker; true when it deleted the
  // file); nullptr for the real one.
  static void silmeIslemiAyarla(std::function<bool(const QString &yol)> sil);
  // Tests: no folder, no schedule, no pass state.
  static void testIcinSifirla();
};

} // namespace kavilo
