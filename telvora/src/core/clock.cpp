/*
 * Supplies time and timers in two forms: a system clock on Qt's timers, and a manual clock whose
 * time moves when advance is called. In both, startTimer returns a handle that owns the timer, so
 * destroying the handle cancels it.
 */
#include "telvora/clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace telvora {

namespace {

class QtClockTimer : public ClockTimer {
public:
  QtClockTimer(std::chrono::milliseconds interval, bool repeat, std::function<void()> fire) {
    timer_.setSingleShot(!repeat);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, [f = std::move(fire)] { f(); });
    timer_.start();
  }

private:
  QTimer timer_;
};

class SystemClock : public Clock {
public:
  SystemClock() { elapsed_.start(); }
  std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeat,
                                         std::function<void()> fire) override {
    return std::make_unique<QtClockTimer>(interval, repeat, std::move(fire));
  }
  qint64 nowMs() const override { return elapsed_.elapsed(); }

private:
  QElapsedTimer elapsed_;
};

// Not owned: the installed clock must outlive its use here. Null brings the system clock back.
Clock *installedClock = nullptr;

class ManualTimer : public ClockTimer {
public:
  explicit ManualTimer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~ManualTimer() override { cancel_(); }

private:
  std::function<void()> cancel_;
};

} // namespace

Clock &Clock::system() {
  static SystemClock clock;
  return clock;
}

Clock &Clock::current() { return installedClock ? *installedClock : system(); }
void Clock::setCurrent(Clock *clock) { installedClock = clock; }

std::unique_ptr<ClockTimer> ManualClock::startTimer(std::chrono::milliseconds interval, bool repeat,
                                                    std::function<void()> fire) {
  const int id = state_->nextId++;
  // At least 1 ms, since a repeating timer with a step of 0 would stay due and keep advance
  // looping for ever.
  const qint64 step = qMax<qint64>(1, interval.count());
  state_->timers.emplace(
      id, Entry{state_->now + step, step, repeat, std::make_shared<std::function<void()>>(std::move(fire))});
  // Weak, so a handle may be destroyed after the clock's state is gone.
  std::weak_ptr<State> weak = state_;
  return std::make_unique<ManualTimer>([weak, id] {
    if (auto s = weak.lock())
      s->timers.erase(id);
  });
}

// Fires due timers in order of time, with now set to each due time. From 0, a repeating 10 ms
// timer under advance(25) fires at 10 and 20, and now ends at 25.
void ManualClock::advance(std::chrono::milliseconds by) {
  const qint64 target = state_->now + by.count();
  for (;;) {
    auto next = state_->timers.end();
    for (auto it = state_->timers.begin(); it != state_->timers.end(); ++it)
      if (it->second.due <= target && (next == state_->timers.end() || it->second.due < next->second.due))
        next = it;
    if (next == state_->timers.end())
      break;
    state_->now = next->second.due;
    // A shared copy keeps the callback alive while it runs, even if it cancels its own timer and
    // so erases the entry.
    auto fire = next->second.fire;
    if (next->second.repeat)
      next->second.due += next->second.interval;
    else
      state_->timers.erase(next);
    (*fire)();
  }
  state_->now = target;
}

} // namespace telvora
