/*
 * Holds the session's device; dispose sets disposed_ before it disposes of the streams and the
 * state machine.
 */
#include "telvora/cast_session.h"

namespace telvora {

CastSession::CastSession(CastDevice device) : device_(std::move(device)) {}

CastSession::~CastSession() = default;

void CastSession::dispose() {
  disposed_ = true;
  position_.dispose();
  duration_.dispose();
  volume_.dispose();
  machine_.dispose();
}

} // namespace telvora
