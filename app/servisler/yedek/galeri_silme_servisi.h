#pragma once

// The gallery's confirmed deletion of chosen items, for good (unlinked, no trash). It
// belongs to the application, not to the screen that asked: once started it runs to
// its end even when that screen closes at once.
//
// 340 ms after the start (saat(); the deleted tiles fade meanwhile) the rows are marked
// deleted and only the files this device holds for them go: what
// OgeSorgulari::yerelDosyaYolu answers (a local row's file in its folder, a paired
// device's cached copy in "uzak_medya") and thumbnails under "thumbs"; a paired
// device's own path is never touched (ogeleriSilDosyayla). More than 19 items show
// their progress in the transfer panel (at every tenth item and the last). A row whose
// file stayed (the unlink failed) goes live again and is left out of what follows, with
// one error event "k/n …". Then one access-log entry (KAVILO, silme, gonder) and, when
// the backup reconciliation service runs, the spreading to the own devices that sync
// the folder both ways; a paired device's rows are never spread, so their owner hears
// nothing. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace kavilo {

class Veritabani;
struct Oge;

class GaleriSilmeServisi {
public:
  static constexpr qint64 kGecikmeMs = 340;
  static constexpr int kIlerlemeEsigi = 19; // more items than this show progress

  GaleriSilmeServisi() = delete;

  // Starts the deletion of `ogeler` without waiting; `metin` is the progress caption.
  // `bitti` runs at the end with the keys whose deletion went through (its caller
  // guards what it touches).
  static void baslat(Veritabani &db, std::vector<Oge> ogeler, QString metin,
                     std::function<void(const QStringList &silinen)> bitti = {});
  // The deletion itself (what baslat runs): waits the delay, deletes, reports.
  static QCoro::Task<QStringList> sil(Veritabani &db, std::vector<Oge> ogeler, QString metin);
  // Tests: every started deletion has finished.
  static QCoro::Task<void> bitisiBekle();
  static int surenSayisi();
};

} // namespace kavilo
