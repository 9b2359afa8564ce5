#pragma once

// The one clock every timer of the library runs on: QTimer in the program, a manual clock
// that tests advance by hand.

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace telvora {

// A running timer; destroying it cancels it.
class ClockTimer {
public:
  virtual ~ClockTimer() = default;
};

class Clock {
public:
  virtual ~Clock() = default;
  virtual std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                                 std::function<void()> fire) = 0;
  virtual qint64 nowMs() const = 0;

  // The clock objects of the library take when none is passed: the system clock unless a
  // test installed another.
  static Clock &current();
  static void setCurrent(Clock *clock);
  static Clock &system();
};

class ManualClock : public Clock {
public:
  std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                         std::function<void()> fire) override;
  qint64 nowMs() const override { return state_->now; }
  // Fires every timer due up to now + by, in time order.
  void advance(std::chrono::milliseconds by);
  int pendingTimers() const { return int(state_->timers.size()); }

private:
  struct Entry {
    qint64 due;
    qint64 interval;
    bool repeat;
    std::shared_ptr<std::function<void()>> fire;
  };
  struct State {
    qint64 now = 0;
    int nextId = 0;
    std::map<int, Entry> timers;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace telvora
