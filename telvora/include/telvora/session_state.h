#pragma once

// The life-cycle states of a session and the table of allowed changes.

#include "telvora/broadcast.h"

#include <QString>

namespace telvora {

enum class SessionState {
  disconnected,
  connecting,
  connected,
  loading,
  playing,
  paused,
  buffering,
  idle
};

// "playing"; the text form is "SessionState.playing".
QString sessionStateName(SessionState state);
QString sessionStateText(SessionState state);

class SessionStateMachine {
public:
  SessionState state() const { return state_; }
  Broadcast<SessionState> &stateStream() { return stream_; }

  bool canTransitionTo(SessionState target) const;
  // The same state is no change; a change the table refuses throws StateError
  // ("Invalid transition from SessionState.x to SessionState.y").
  void transitionTo(SessionState target);
  void dispose() { stream_.dispose(); }

private:
  SessionState state_ = SessionState::disconnected;
  Broadcast<SessionState> stream_;
};

} // namespace telvora
