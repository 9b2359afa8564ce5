/*
 * Holds what a cast session needs whatever its protocol, and leaves the transport commands to
 * subclasses as coroutines. Values enter through the update methods and go straight to the
 * streams, while state changes go through the machine that subclasses reach with machine(). The
 * streams live inside the session, so references to them are valid only as long as it is.
 */
#pragma once

// The base of both sessions: the device, the state machine and the streams of position,
// play time and volume.

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"
#include "telvora/cast_media.h"
#include "telvora/session_state.h"

#include <qcoro/qcorotask.h>

#include <chrono>

namespace telvora {

class CastSession {
public:
  explicit CastSession(CastDevice device);
  virtual ~CastSession();
  CastSession(const CastSession &) = delete;
  CastSession &operator=(const CastSession &) = delete;

  const CastDevice &device() const { return device_; }
  SessionState state() const { return machine_.state(); }
  Broadcast<SessionState> &stateStream() { return machine_.stateStream(); }
  Broadcast<std::chrono::milliseconds> &positionStream() { return position_; }
  Broadcast<std::chrono::milliseconds> &durationStream() { return duration_; }
  Broadcast<double> &volumeStream() { return volume_; }

  // Published as given: nothing here clamps the value or compares it with the duration.
  void updatePosition(std::chrono::milliseconds position) { position_.publish(position); }
  void updateDuration(std::chrono::milliseconds duration) { duration_.publish(duration); }
  void updateVolume(double level) { volume_.publish(level); }

  virtual QCoro::Task<void> connect() = 0;
  virtual QCoro::Task<void> disconnect() = 0;
  // Taken by value so the coroutine owns its copy while suspended; a reference could dangle once
  // the caller's object is gone.
  virtual QCoro::Task<void> loadMedia(CastMedia media) = 0;
  virtual QCoro::Task<void> play() = 0;
  virtual QCoro::Task<void> pause() = 0;
  virtual QCoro::Task<void> seek(std::chrono::milliseconds position) = 0;
  virtual QCoro::Task<void> setVolume(double level) = 0;

  // Closes the streams; a subclass stops its own timers and helpers first.
  virtual void dispose();
  bool isDisposed() const { return disposed_; }

protected:
  SessionStateMachine &machine() { return machine_; }

private:
  SessionStateMachine machine_;
  Broadcast<std::chrono::milliseconds> position_;
  Broadcast<std::chrono::milliseconds> duration_;
  Broadcast<double> volume_;
  CastDevice device_;
  bool disposed_ = false;
};

} // namespace telvora
