#pragma once

// Whether a paired device can be reached right now, and how: the LAN first (the
// device's stored address, probed with its token on the sync port; a token is never
// offered to an address only discovery named), then
// the signalling server's presence report (and the address it names), then the
// internet path. The answer is left where the rest of the program reads it: the LAN
// service's online set, the memory of failed internet accesses (90 s), the device's
// stored address, its profile and, over the internet, its index.
//
// Every member is static; the three memories live for the process. A query of one
// device starts at most once per 5 s (unless `uyandir`); an internet index refresh
// starts at most once per 900 s per device (unless `manuel`). No member raises: probe
// failures are logged, internet failures swallowed. Without the signalling client or
// the internet sync their steps are skipped (logged once). UI thread only.

#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class Veritabani;

struct BaglantiSorguSecenekleri {
  // The device said its network changed: its LAN state is reset and its known
  // address is not tried.
  bool agDegistiMi = false;
  // Asked by the user: the 900 s limit on index refreshes does not apply.
  bool manuel = false;
  // Runs in the cool-down too and tries to reach a sleeping device.
  bool uyandir = false;
};

class BaglantiSorguServisi {
public:
  static constexpr qint64 kSogumaMs = 5'000;
  static constexpr qint64 kErisimHatasiMs = 90'000;
  static constexpr qint64 kDurumBeklemeMs = 3'000;
  static constexpr qint64 kTopluBeklemeMs = 400;
  static constexpr qint64 kIndeksAraligiMs = 900'000;

  using Secenekler = BaglantiSorguSecenekleri;

  BaglantiSorguServisi() = delete;

  static QCoro::Task<void> sorgula(Veritabani &db, Cihaz cihaz, Secenekler s = {});
  // Every paired device with a token, all at once; returns when all have finished.
  static QCoro::Task<void> tumunuSorgula(Veritabani &db, bool manuel = false);
  // Tells every paired device (token or not) that this device's network changed.
  static QCoro::Task<void> tumEslesmisleriAgDegistiBildir(Veritabani &db);
  static bool erisimBasarisizMi(const QString &cihazId);
  // Whether the device was queried during the last kSogumaMs.
  static bool sogumadaMi(const QString &cihazId);

  // The LAN probe: true when the device at `ip` approves `token` on the sync port
  // within 3 s. The real one unless a test installs another.
  using Yoklayici = std::function<QCoro::Task<bool>(QString token, QString ip)>;
  static void yoklayiciAyarla(Yoklayici y);
  // Tests: forgets the memories and the probe.
  static void testIcinSifirla();
};

} // namespace kavilo
