#pragma once

// The clock and timers of the application, injectable so that tests of timed rules
// advance time by hand instead of sleeping.
//
// Services ask saat() for the time and for timers. The real clock reads the system
// time and uses QTimer; tests install a SahteSaat with SaatKapsami and move it forward
// with ilerlet(), which fires every timer that falls due, in order. UI thread only.

#include <QDateTime>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <unordered_set>

namespace kavilo {

// One timer of a clock. Calls its callback on the UI thread when due; a repeating
// timer fires again every interval until stopped. Destroying it stops it.
class Zamanlayici {
public:
  virtual ~Zamanlayici() = default;
  virtual void baslat(qint64 araMs, bool tekrarli, std::function<void()> geriCagri) = 0;
  virtual void durdur() = 0;
  virtual bool aktifMi() const = 0;
};

class Saat {
public:
  virtual ~Saat() = default;
  // Milliseconds since the Unix epoch.
  virtual qint64 simdiMs() const = 0;
  // Milliseconds of a clock that never goes back and keeps counting while the machine
  // sleeps (CLOCK_BOOTTIME), for spans that must not follow the wall clock being set.
  virtual qint64 monotonMs() const = 0;
  virtual std::unique_ptr<Zamanlayici> zamanlayiciYap() = 0;

  // The current time as a local date-time.
  QDateTime simdi() const { return QDateTime::fromMSecsSinceEpoch(simdiMs()); }
};

// The clock in force: the system clock unless a test installed another.
Saat &saat();

// Waits `ms` milliseconds of the clock in force.
QCoro::Task<void> bekle(qint64 ms);

// A clock that moves only when told to. Starts at a fixed instant.
class SahteSaat final : public Saat {
public:
  explicit SahteSaat(qint64 baslangicMs = 1'700'000'000'000);
  ~SahteSaat() override;

  qint64 simdiMs() const override { return simdi_; }
  qint64 monotonMs() const override { return monoton_; }
  std::unique_ptr<Zamanlayici> zamanlayiciYap() override;

  // Moves the time forward by `ms` (the wall clock and the monotonic one together),
  // firing every timer due in that span in the order of its due time (timers started by
  // a callback take part when they fall due).
  void ilerlet(qint64 ms);
  // Sets the wall clock alone (the user changed the system time); the monotonic clock
  // and the timers stay.
  void duvarSaatiAyarla(qint64 ms) { simdi_ = ms; }
  // Number of timers waiting to fire.
  int bekleyenSayisi() const { return static_cast<int>(bekleyenler_.size()); }

private:
  class SahteZamanlayici;
  friend class SahteZamanlayici;
  qint64 simdi_;
  qint64 monoton_ = 1'000'000;
  quint64 sira_ = 0;
  std::multimap<std::pair<qint64, quint64>, SahteZamanlayici *> bekleyenler_;
  std::unordered_set<SahteZamanlayici *> hepsi_;
  void kaydet(SahteZamanlayici *z, qint64 zaman);
  void sil(SahteZamanlayici *z);
};

// Installs a clock for the lifetime of the scope (tests).
class SaatKapsami {
public:
  explicit SaatKapsami(Saat &s);
  ~SaatKapsami();
  SaatKapsami(const SaatKapsami &) = delete;
  SaatKapsami &operator=(const SaatKapsami &) = delete;

private:
  Saat *onceki_;
};

// `t.toMSecsSinceEpoch()`, without a time-zone look-up per call for a local date-time:
// the offset of local time is looked up once per hour of wall-clock time and used only
// where it is the same over the hours around it (else the exact conversion runs). For
// the many stored dates a screen reads over and over. Each thread keeps its own cache,
// emptied when TZ changes (a change of the system's zone file is seen by hours not
// cached yet).
qint64 tarihMs(const QDateTime &t);

} // namespace kavilo
