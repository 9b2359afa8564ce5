#pragma once

// The sync readiness gate: automatic sync passes wait on it before they pull, so that
// they do not compete with the first indexing of a run. Start-up installs the gate.

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class IndeksleyiciServisi;

class SenkronHazirlik {
public:
  SenkronHazirlik() = delete;

  // The gate; unset until start-up installs it.
  static std::function<QCoro::Task<void>()> kapi;

  // Calls the gate anew and waits for it, ignoring its errors; at once without a gate.
  static QCoro::Task<void> bekle();

  // The indexer's gate: waits for the first complete pass (at most 1800 s), then while
  // the indexer is busy polls every 500 ms (at most 3600 times), logs and completes.
  static QCoro::Task<void> indeksKapisi(IndeksleyiciServisi &indeksleyici);
};

} // namespace kavilo
