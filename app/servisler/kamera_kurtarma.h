#pragma once

// Captures that survive a crash. A capture is staged as a private copy (0600) in the
// staging folder "kamera_bekleyen" of the application-support folder (0700), and listed
// under the preference "kamera_bekleyen": a JSON array of {"yol", "tur"} objects in the
// order they came, no path twice; an entry whose save failed at start-up also carries
// "deneme", the number of starts that tried it. Every change of the list is read,
// changed and written in one turn of the event loop on the store's in-memory view, so
// quick captures never lose each other's entries; a capture counts as staged once that
// write reports done ("KameraKurtarma: bekleyen yazıldı").
//
// At start-up the entries left are saved into the camera folder under automatic names;
// only entries that were saved (copied and indexed) are removed, with their staged
// files. The others keep theirs and are tried again at the next start, three starts at
// most; then they are logged and left. Entries outside the staging folder, of an unknown
// form or beyond kEnFazlaKayit are skipped (logged once).
//
// All members are static; the store is set once by start-up. UI thread only.

#include "servisler/kamera_servisi.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kavilo {

class TercihDeposu;

class KameraKurtarma {
public:
  static constexpr int kEnFazlaDeneme = 3;
  static constexpr int kEnFazlaKayit = 1000;

  KameraKurtarma() = delete;

  static void depoAyarla(TercihDeposu *depo);
  // The staging folder (made 0700 when missing); empty when it cannot be made.
  static QString bekleyenKlasoru();

  // Moves the delivered file into the staging folder under the time in microseconds and
  // its ending (its content synced to disk before it has that name, then the folder;
  // copied and the delivered file removed across file systems) and lists it, the list
  // written while the file is placed; the capture is staged once both are on disk. The
  // staged path, or nothing with the reason in `hata` (the delivered file then stays,
  // and the entry goes again).
  static QCoro::Task<std::optional<QString>> sahnele(QString teslim, QString tur, QString *hata = nullptr);
  // Lists a staged file (one inside the staging folder) unless it is listed; the write's
  // result (true when nothing had to change).
  static QCoro::Task<bool> ekle(QString yol, QString tur);
  // Unlists the paths; an empty list reads and writes nothing.
  static QCoro::Task<bool> cikar(QStringList yollar);
  // The listed captures whose staged file exists, in order.
  static std::vector<KameraCekim> bekleyenler();
  // Removes the list.
  static QCoro::Task<void> temizleHepsi();
  // The start-up recovery (see above). Never throws.
  static QCoro::Task<void> baslangictaKurtar();
};

} // namespace kavilo
