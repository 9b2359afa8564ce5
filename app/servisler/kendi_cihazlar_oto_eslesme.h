#pragma once

// What automatic own-device pairing keeps: the own devices the user removed by hand
// (preference list "kendi_cihaz_elle_cikarilan"), which it, and an account-recovery
// request of such a device, skip. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class TercihDeposu;

class KendiCihazlarOtoEslesme {
public:
  static constexpr const char *kCikarilanlarTercihi = "kendi_cihaz_elle_cikarilan";
  // Whether the user removed `cihazId` by hand; false when unset or empty.
  static bool cikarildiMi(const TercihDeposu &tercihler, const QString &cihazId);
  // Adds `cihazId` to the list / takes it off; true when the list was saved (or already
  // so). Nothing for an empty id.
  static QCoro::Task<bool> cikarildiIsaretle(TercihDeposu &tercihler, QString cihazId);
  static QCoro::Task<bool> cikarilmayiKaldir(TercihDeposu &tercihler, QString cihazId);
};

} // namespace kavilo
