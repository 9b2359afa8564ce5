#pragma once

// One backup from a device at a time in this process. The queued file job, the manual
// flow's direct run and reconciliation's run of missing files of one device each take
// the device's turn before they download, in the order they asked; a run that finds the
// turn taken waits for it. Without this two runs find the same files missing and the
// free-name rule makes duplicates ("ad (2).uzanti"). UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

namespace kavilo {

class CihazYedekSirasi {
public:
  CihazYedekSirasi() = delete;

  // The turn of one device, held while it lives; moving hands it on.
  class Sira {
  public:
    Sira() = default;
    explicit Sira(QString cihazId) : cihazId_(std::move(cihazId)), tutuyor_(true) {}
    Sira(Sira &&o) noexcept : cihazId_(std::move(o.cihazId_)), tutuyor_(std::exchange(o.tutuyor_, false)) {}
    Sira &operator=(Sira &&o) noexcept;
    Sira(const Sira &) = delete;
    Sira &operator=(const Sira &) = delete;
    ~Sira() { birak(); }
    // Gives the turn to the next waiting run (or frees it).
    void birak();

  private:
    QString cihazId_;
    bool tutuyor_ = false;
  };

  // Waits for the device's turn.
  static QCoro::Task<Sira> al(QString cihazId);
  // Whether a run holds the device's turn now.
  static bool tutuluyorMu(const QString &cihazId);
};

} // namespace kavilo
