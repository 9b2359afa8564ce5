/*
 * Keeps the legal moves between session states and announces each change. transitionTo() asks
 * canTransitionTo(), which looks for the target in a list picked by the current state, then stores
 * and publishes it; an illegal move throws with both states named. The two naming functions supply
 * the text of that error.
 */
#include "telvora/session_state.h"

#include "telvora/cast_exception.h"

#include <initializer_list>

namespace telvora {

QString sessionStateName(SessionState state) {
  switch (state) {
  case SessionState::disconnected:
    return QStringLiteral("disconnected");
  case SessionState::connecting:
    return QStringLiteral("connecting");
  case SessionState::connected:
    return QStringLiteral("connected");
  case SessionState::loading:
    return QStringLiteral("loading");
  case SessionState::playing:
    return QStringLiteral("playing");
  case SessionState::paused:
    return QStringLiteral("paused");
  case SessionState::buffering:
    return QStringLiteral("buffering");
  case SessionState::idle:
    return QStringLiteral("idle");
  }
  return {};
}

QString sessionStateText(SessionState state) { return "SessionState." + sessionStateName(state); }

namespace {
bool listed(std::initializer_list<SessionState> allowed, SessionState target) {
  for (auto s : allowed)
    if (s == target)
      return true;
  return false;
}
} // namespace

bool SessionStateMachine::canTransitionTo(SessionState target) const {
  using S = SessionState;
  // Tested ahead of the table, so a session can drop to disconnected from whatever state it is in.
  if (target == S::disconnected)
    return true;
  switch (state_) {
  case S::disconnected:
    return listed({S::connecting}, target);
  case S::connecting:
    return listed({S::connected}, target);
  case S::connected:
    return listed({S::loading}, target);
  case S::loading:
    return listed({S::playing, S::buffering, S::paused, S::idle}, target);
  case S::playing:
    return listed({S::paused, S::buffering, S::idle, S::loading}, target);
  case S::paused:
    return listed({S::playing, S::idle, S::loading}, target);
  case S::buffering:
    // idle is absent: buffering gets there only by way of another state, such as playing.
    return listed({S::playing, S::loading, S::paused}, target);
  case S::idle:
    return listed({S::loading, S::buffering, S::playing, S::paused}, target);
  }
  return false;
}

void SessionStateMachine::transitionTo(SessionState target) {
  // A repeated state returns quietly and publishes nothing; the table alone would reject playing
  // to playing.
  if (target == state_)
    return;
  if (!canTransitionTo(target))
    throw StateError("Invalid transition from " + sessionStateText(state_) + " to " + sessionStateText(target));
  // Stored first, so state_ already holds the new value while publish() runs.
  state_ = target;
  stream_.publish(target);
}

} // namespace telvora
