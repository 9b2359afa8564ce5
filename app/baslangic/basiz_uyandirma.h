#pragma once

// The headless wake-up run: a device that a peer needs while no window runs is woken by
// a push (arkaplan_mesaji.h) and builds the least that lets peers pull over the
// internet: settings, texts, the database, the indexer object with its thumbnails, the
// LAN service object (not started), the signalling client and internet sync (no
// automatic passes of its own). It serves while peers hold sessions it answered and
// stops once 45 s pass without one, after 300 s at most. Only when setup is complete, an
// account exists and the agreement is above version 5; one run at a time.
//
// The run holds the single-instance port, answering PING as version 0: a window started
// meanwhile sends it QUIT, the run closes its services and the database, and only then
// gives the port up, so the window opens the same files after it. A second wake-up
// finds the run's wake-up port and ends there. QT_QPA_PLATFORM is offscreen; no window
// or tray is made.

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

namespace basiz {

inline constexpr qint64 kYoklamaMs = 3000;
inline constexpr qint64 kEnCokMs = 300'000;
inline constexpr qint64 kSessizSinirMs = 44'000; // quiet must exceed this

// The serving loop: every 3 s `bagliVar` is asked; stops once quiet exceeds 44 s, after
// 300 s, or when `dur` says so. The milliseconds it ran.
QCoro::Task<qint64> dongu(std::function<bool()> bagliVar, std::function<bool()> dur);

} // namespace basiz

// One run (see above); returns at once while one runs.
QCoro::Task<void> basizUyandirmaCalistir();

} // namespace kavilo
