#pragma once
// Two short memories of failed contacts with paired devices, so that callers do not
// wait on a device that just failed:
// - UzakCihazErisimDurumu: a device failed an access less than 15 s ago (any road); its
//   `degisimSayaci` rises by one whenever a device enters or leaves the memory, never
//   during the building of a frame (the raise is a queued call);
// - UzakLanErisimDurumu: the LAN road to a device at one address failed less than 45 s
//   ago, so the caller goes straight to the internet road.
// Entries are never dropped by age, they only stop counting; success removes them.
// Nothing is stored. The clock is saat(). UI thread only.
#include "cekirdek/akis.h"
#include <QString>

namespace kavilo {

class UzakCihazErisimDurumu {
public:
  UzakCihazErisimDurumu() = delete;
  static constexpr qint64 kHafizaMs = 15'000;
  static void basarisizIsaretle(const QString &cihazId);
  static void basariliIsaretle(const QString &cihazId);
  // True when the last failure is less than 15 s old (exactly 15 s: false).
  static bool kisaSureliErisilemez(const QString &cihazId);
  static Gozlenebilir<int> &degisimSayaci();
  static void testIcinSifirla();
};

class UzakLanErisimDurumu {
public:
  UzakLanErisimDurumu() = delete;
  static constexpr qint64 kHafizaMs = 45'000;
  static void lanBasarisizIsaretle(const QString &cihazId, const QString &ip);
  static void lanBasariliIsaretle(const QString &cihazId, const QString &ip);
  // True when the LAN road to `ip` failed less than 45 s ago.
  static bool lanAtlanmali(const QString &cihazId, const QString &ip);
  static void testIcinSifirla();
};

} // namespace kavilo
