#pragma once
// When files change in a watched folder, the user's own devices that back that folder up
// learn of it soon. The indexer (and the viewer after saving an edit) hands over the
// watched folders' own paths; 3 s after the last change — later, in 15 s steps, while the
// indexer is busy — and only when the schedule of the current network is "at once", every
// own device whose setting for one of those folders backs it up automatically, towards
// it, is told to sync: over the LAN with "senkron_tetikle" when it is reachable there,
// else over the internet sync when that finds it online (a device neither way is
// offline), and this device's backup from it is queued (own devices back up both ways). A folder set
// "Wi-Fi only" tells nobody on mobile data. The periodic schedule runs the same decision
// over all active folders.
//
// One instance for the process, made by `init`. Timers from saat(). UI thread only.
#include "veritabani/kayitlar.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <memory>

namespace kavilo {

class Veritabani;
class Zamanlayici;

class OtomatikYedekTetikleyici {
public:
  static constexpr qint64 kSakinlesmeMs = 3'000;
  static constexpr qint64 kMesgulErtelemeMs = 15'000;

  // Made once (a second call does nothing); the database outlives it.
  static void init(Veritabani &db);
  static OtomatikYedekTetikleyici *ornek();
  // Forgets the instance (the end of the process, tests).
  static void birak();

  // Watched folders whose files changed (their own paths; a sub-folder matches nothing).
  void degisiklikBildir(const QStringList &klasorYollari);
  // The scheduled pass: the decision over every active folder at once.
  QCoro::Task<void> zamanlanmisTuruCalistir();
  // The paths waiting for the next decision.
  QStringList bekleyenler() const { return bekleyen_; }

  ~OtomatikYedekTetikleyici();

private:
  explicit OtomatikYedekTetikleyici(Veritabani &db);
  void zamanla(qint64 ms);
  QCoro::Task<void> gonder();
  QCoro::Task<void> isle(QStringList yollar, bool wifi);

  Veritabani &db_;
  QStringList bekleyen_; // in arrival order, without duplicates
  std::unique_ptr<Zamanlayici> zamanlayici_;
};

} // namespace kavilo
