#pragma once

// A one-shot result a coroutine waits for: completed or failed once, later calls do
// nothing. The waiter resumes through the event loop, never inside complete()/fail().

#include "telvora/clock.h"

#include <QCoreApplication>

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>

namespace telvora {

// What a wait on a OneShot throws when its time ran out.
struct WaitTimedOut {};

template <typename T>
class OneShot {
  struct State {
    std::optional<T> value;
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    bool done = false;
  };

public:
  OneShot() : s_(std::make_shared<State>()) {}

  bool isOpen() const { return !s_->done; }
  void complete(T value) {
    if (s_->done)
      return;
    s_->value = std::move(value);
    finish();
  }
  void fail(std::exception_ptr error) {
    if (s_->done)
      return;
    s_->error = std::move(error);
    finish();
  }
  template <typename E>
  void fail(E error) {
    fail(std::make_exception_ptr(std::move(error)));
  }

  // Fails with WaitTimedOut after `limit` on `clock`, unless done by then; keep the timer
  // as long as the wait runs.
  std::unique_ptr<ClockTimer> limit(Clock &clock, std::chrono::milliseconds limit) {
    std::weak_ptr<State> weak = s_;
    return clock.startTimer(limit, false, [weak] {
      if (auto s = weak.lock(); s && !s->done) {
        s->error = std::make_exception_ptr(WaitTimedOut{});
        OneShot::finishState(s);
      }
    });
  }

  struct Awaiter {
    std::shared_ptr<State> s;
    bool await_ready() const noexcept { return s->done; }
    void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
    T await_resume() {
      if (s->error)
        std::rethrow_exception(s->error);
      return std::move(*s->value);
    }
  };
  Awaiter operator co_await() const { return Awaiter{s_}; }

private:
  void finish() { finishState(s_); }
  static void finishState(const std::shared_ptr<State> &s) {
    s->done = true;
    if (auto h = std::exchange(s->waiter, nullptr))
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
  }

  std::shared_ptr<State> s_;
};

} // namespace telvora
