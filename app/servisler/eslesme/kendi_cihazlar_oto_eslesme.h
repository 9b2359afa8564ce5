#pragma once

// The account's own devices pair with each other unasked: 25 s after start and then every
// 180 s (saat()) a pass asks the server for the account's devices and sends each one that
// is online, not this device, not paired here (a token and an unbroken row) and not
// removed by hand a silent account-recovery request (layer 0), 800 ms apart. A pass does
// not wait for answers; a pass that comes while one runs does nothing.
//
// The own devices the user removed by hand (preference list "kendi_cihaz_elle_cikarilan")
// are skipped by the passes, and an account-recovery request of such a device is
// refused. UI thread only.

#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class InternetEslesmeServisi;
class TercihDeposu;
class Veritabani;
class Zamanlayici;

class KendiCihazlarOtoEslesme {
public:
  static constexpr const char *kCikarilanlarTercihi = "kendi_cihaz_elle_cikarilan";
  static constexpr qint64 kIlkTurMs = 25'000;
  static constexpr qint64 kTurAraligiMs = 180'000;
  static constexpr qint64 kIstekAraligiMs = 800;

  // Schedules the passes (a second call replaces the periodic timer). Everything given
  // outlives the process's use of it.
  static void baslat(Veritabani &db, InternetEslesmeServisi &sinyal, QString kendiCihazId, TercihDeposu &tercihler);
  // One pass; the number of requests sent.
  static QCoro::Task<int> tur(Veritabani &db, InternetEslesmeServisi &sinyal, QString kendiCihazId,
                              TercihDeposu &tercihler);
  // The requests of one pass for the account's devices `hesap`, in its order, 800 ms
  // apart; the number sent.
  static QCoro::Task<int> istekleriGonder(Veritabani &db, InternetEslesmeServisi &sinyal, QString kendiCihazId,
                                          TercihDeposu &tercihler, QList<HesapCihaz> hesap);
  // Stops the timers (tests).
  static void durdur();
  // Whether the user removed `cihazId` by hand; false when unset or empty.
  static bool cikarildiMi(const TercihDeposu &tercihler, const QString &cihazId);
  // Adds `cihazId` to the list / takes it off; true when the list was saved (or already
  // so). Nothing for an empty id.
  static QCoro::Task<bool> cikarildiIsaretle(TercihDeposu &tercihler, QString cihazId);
  static QCoro::Task<bool> cikarilmayiKaldir(TercihDeposu &tercihler, QString cihazId);
};

} // namespace kavilo
