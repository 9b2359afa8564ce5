#pragma once

// The one lock between the walks of the scans and the moves of the date tree: a scan
// walking the watched folders while files move under it would index a file twice or
// lose one, so a sort waits for a walk to end and a walk for a sort, and sorts run one
// folder at a time. Process-wide; UI thread only.
//
// The indexer's forced restart takes the lock away from whoever holds it (a stalled
// holder never blocks the new run); the old holder's release is then a no-op, and it
// notices the moved epoch on its own.

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include <utility>

namespace kavilo {

class KlasorKilidi {
public:
  // Holding the lock; releases it when destroyed (or moved from).
  class Tutucu {
  public:
    Tutucu() = default;
    Tutucu(Tutucu &&o) noexcept : nesil_(std::exchange(o.nesil_, 0)) {}
    Tutucu &operator=(Tutucu &&o) noexcept;
    Tutucu(const Tutucu &) = delete;
    Tutucu &operator=(const Tutucu &) = delete;
    ~Tutucu() { birak(); }
    void birak();

  private:
    friend class KlasorKilidi;
    explicit Tutucu(quint64 nesil) : nesil_(nesil) {}
    quint64 nesil_ = 0;
  };

  KlasorKilidi() = delete;
  // Waits until the lock is free, then takes it (in the order of asking).
  static QCoro::Task<Tutucu> al();
  static bool tutuluyor();
  // The forced restart: the lock is free at once.
  static void zorlaBirak();
};

} // namespace kavilo
