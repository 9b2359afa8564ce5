#pragma once

// The sync schedule: how often this device pushes its changes to its own devices, chosen
// separately for Wi-Fi (or Ethernet) and for mobile data, with a time of day for each.
//
// The two frequencies and the two times are observable values kept in the preferences
// store. Every 300 seconds (a timer of saat()) a check asks which network the machine is
// on and whether a periodic pass is due there; a due pass is recorded first (memory and
// preference), then the scheduled backup pass runs through `zamanlanmisTurKancasi`. Each
// network keeps its own last-pass time. An error of a pass ends that check only and is
// logged.
//
// Class-level members only; the state lives for the process. Start-up awaits
// `baslat(depo)` once; until then the defaults hold and changes are not stored.
// UI thread only.

#include "cekirdek/akis.h"

#include <QDateTime>
#include <QString>
#include <QTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class TercihDeposu;

// How often changes are pushed. The stored word is the value's own name.
enum class SenkronZamanlamaSikligi {
  anlik,      // at once, by the automatic trigger; the periodic check does nothing
  saatlik,    // a pass when an hour has passed since the last one on this network
  gundeBir,   // a pass when 24 hours have passed since the last one on this network
  belirliSaat // a pass once per calendar day, at or after the chosen time of day
};

class SenkronZamanlamaServisi {
public:
  SenkronZamanlamaServisi() = delete;

  static constexpr qint64 kKontrolAraligiMs = 300'000;

  static Gozlenebilir<SenkronZamanlamaSikligi> &wifiSikligi();
  static Gozlenebilir<SenkronZamanlamaSikligi> &mobilSikligi();
  static Gozlenebilir<QTime> &wifiSaat();
  static Gozlenebilir<QTime> &mobilSaat();

  // The scheduled backup pass over all active folders; unset until the automatic backup
  // trigger installs it. A due pass without it is recorded and logged once.
  static std::function<QCoro::Task<void>()> zamanlanmisTurKancasi;

  // Loads the six preferences from `depo` (which outlives the process's schedule use)
  // and (re)starts the periodic check, whose first run is 300 s from now.
  static QCoro::Task<void> baslat(TercihDeposu &depo);

  // The frequency in force: the Wi-Fi one when Wi-Fi or Ethernet is present.
  static SenkronZamanlamaSikligi aktifSiklik(bool wifiYaDaEthernet);

  // Set the value, then store it; complete with the store's success flag (false before
  // `baslat`, and for a time that is not a valid time of day, which changes nothing).
  static QCoro::Task<bool> wifiSikligiDegistir(SenkronZamanlamaSikligi siklik);
  static QCoro::Task<bool> mobilSikligiDegistir(SenkronZamanlamaSikligi siklik);
  static QCoro::Task<bool> wifiSaatDegistir(QTime saat);
  static QCoro::Task<bool> mobilSaatDegistir(QTime saat);

  // The last periodic pass on each network (ms since the epoch), if any.
  static std::optional<qint64> wifiSonCalisma();
  static std::optional<qint64> mobilSonCalisma();

  // Back to the defaults with no store, no timer and no hook (tests).
  static void testIcinSifirla();
};

namespace senkron_zamanlama_bicim {

// "anlik", "saatlik", "gundeBir" or "belirliSaat".
QString siklikAdi(SenkronZamanlamaSikligi siklik);
// The frequency named `ad`; `anlik` for nothing or a word that is not a name.
SenkronZamanlamaSikligi siklikAdindan(const std::optional<QString> &ad);

// The time of `dakika` minutes after midnight; 03:00 for nothing and for a value outside
// 0 to 1439.
QTime saatDakikadan(std::optional<qint64> dakika);
// Hour × 60 + minute.
qint64 dakikaSaatten(QTime saat);

// Whether a periodic pass is due at `simdi` for a network whose frequency is `siklik`,
// time of day `saat` and last pass `son` (all local time):
// - anlik: never;
// - saatlik / gundeBir: without a last pass, or when at least 1 h / 24 h have passed;
// - belirliSaat: not before today's `saat`; from then on unless the last pass fell on
//   today's date.
// A last pass later than `simdi` (the clock was set back) counts as none.
bool turGerekliMi(SenkronZamanlamaSikligi siklik, QTime saat, const std::optional<QDateTime> &son,
                  const QDateTime &simdi);

} // namespace senkron_zamanlama_bicim

} // namespace kavilo
