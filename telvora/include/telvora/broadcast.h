#pragma once

// A broadcast source: every listener gets each event published after it subscribed, then
// at most one error and the end. Deliveries go through the event loop, queued and in
// order, never from inside publish(); after dispose() (or the source's destruction)
// nothing more arrives. Subscriptions are handles: dropping one stops its deliveries.

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace telvora {

class Subscription {
public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription &&other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription &operator=(Subscription &&other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription &) = delete;
  Subscription &operator=(const Subscription &) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr))
      c();
  }
  bool isActive() const { return static_cast<bool>(cancel_); }

private:
  std::function<void()> cancel_;
};

template <typename T>
class Broadcast {
public:
  struct Listener {
    std::function<void(const T &)> onEvent;
    std::function<void(const QString &)> onError;
    std::function<void()> onDone;
  };

  Broadcast() : state_(std::make_shared<State>()) {}
  ~Broadcast() { dispose(); }
  Broadcast(const Broadcast &) = delete;
  Broadcast &operator=(const Broadcast &) = delete;

  // A listener of a closed source gets its end (a disposed one nothing).
  Subscription listen(Listener listener) {
    const int id = state_->nextId++;
    auto entry = std::make_shared<Listener>(std::move(listener));
    state_->listeners.emplace(id, entry);
    std::weak_ptr<State> weak = state_;
    if (state_->closed && !state_->disposed)
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [weak, id, wl = std::weak_ptr<Listener>(entry)] {
            auto s = weak.lock();
            auto l = wl.lock();
            if (s && !s->disposed && s->listeners.count(id) && l && l->onDone)
              l->onDone();
          },
          Qt::QueuedConnection);
    return Subscription([weak, id] {
      if (auto s = weak.lock())
        s->listeners.erase(id);
    });
  }
  Subscription listen(std::function<void(const T &)> onEvent, std::function<void(const QString &)> onError = {},
                      std::function<void()> onDone = {}) {
    return listen(Listener{std::move(onEvent), std::move(onError), std::move(onDone)});
  }

  void publish(const T &value) {
    deliver([value](Listener &l) {
      if (l.onEvent)
        l.onEvent(value);
    });
  }
  void error(const QString &text) {
    deliver([text](Listener &l) {
      if (l.onError)
        l.onError(text);
    });
  }
  // Ends the stream: listeners get the end after what was published before.
  void close() {
    if (state_->closed)
      return;
    deliver([](Listener &l) {
      if (l.onDone)
        l.onDone();
    });
    state_->closed = true;
  }
  bool isClosed() const { return state_->closed; }
  // Closes without delivering anything more, also what is still queued.
  void dispose() {
    state_->closed = true;
    state_->disposed = true;
    state_->listeners.clear();
  }
  bool hasListeners() const { return !state_->listeners.empty(); }

private:
  struct State {
    std::map<int, std::shared_ptr<Listener>> listeners;
    int nextId = 0;
    bool closed = false;
    bool disposed = false;
  };

  template <typename F>
  void deliver(F call) {
    if (state_->closed || state_->listeners.empty())
      return;
    std::vector<std::pair<int, std::weak_ptr<Listener>>> targets;
    for (const auto &[id, l] : state_->listeners)
      targets.emplace_back(id, l);
    std::weak_ptr<State> weak = state_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, targets = std::move(targets), call = std::move(call)]() mutable {
          for (auto &[id, wl] : targets) {
            auto s = weak.lock();
            if (!s || s->disposed || !s->listeners.count(id))
              return;
            if (auto l = wl.lock())
              call(*l);
          }
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<State> state_;
};

} // namespace telvora
