/*
 * Runs a session with a Chromecast: it opens the channel, launches the receiver app, sends pings
 * and maps incoming statuses onto the session's state, position, duration and volume. connect()
 * must succeed first, as it yields transportId_, the address of the launched app. mediaSessionId_
 * comes from media statuses, and the playback and volume commands refuse to run without it. The
 * connection ends through disconnect(), connectionLost() or dispose(), which all stop the timers
 * and the load's status wait. The last two also fail a pending launch or load through stored
 * callbacks, so that the waiting coroutines resume.
 */
#include "telvora/chromecast_session.h"

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/media_transformers.h"
#include "utils/one_shot.h"

#include <QJsonDocument>

#include <cmath>

namespace telvora {

namespace {
const QString noMediaSession = QStringLiteral("No active media session. Call loadMedia() first.");

QString payloadText(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The comparison is exact. An unknown player state gives no value, and applyMediaStatus then
// leaves the state as it is while still taking over the position.
std::optional<SessionState> stateOfPlayer(const QString &playerState) {
  if (playerState == "PLAYING")
    return SessionState::playing;
  if (playerState == "PAUSED")
    return SessionState::paused;
  if (playerState == "BUFFERING")
    return SessionState::buffering;
  if (playerState == "IDLE")
    return SessionState::idle;
  if (playerState == "LOADING")
    return SessionState::loading;
  return std::nullopt;
}

// Waits for a task, at most `limit` on `clock`; false when the time ran out.
QCoro::Task<bool> finishWithin(QCoro::Task<void> task, Clock &clock, std::chrono::milliseconds limit) {
  OneShot<bool> done;
  // The lambda captures nothing and takes its values as parameters, which live in the coroutine's
  // own frame; captures would die with the lambda object while the coroutine may still be
  // suspended.
  auto runner = [](QCoro::Task<void> t, OneShot<bool> d) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
      d.complete(true);
    } catch (...) {
      // A failure of the task is handed to the waiter and thrown again from co_await done.
      d.fail(std::current_exception());
    }
  };
  runner(std::move(task), done);
  auto timer = done.limit(clock, limit);
  try {
    co_return co_await done;
  } catch (const WaitTimedOut &) {
    // Running out of time does not cancel the task. It carries on in the background and its
    // outcome is no longer awaited.
    co_return false;
  }
}
} // namespace

ChromecastSession::ChromecastSession(CastDevice device) : ChromecastSession(std::move(device), Options()) {}

ChromecastSession::ChromecastSession(CastDevice device, Options options)
    : CastSession(std::move(device)), clock_(options.clock ? *options.clock : Clock::current()),
      proxyFactory_(options.proxyFactory ? std::move(options.proxyFactory) : MediaProxy::defaultFactory()),
      transformer_(options.transformer ? std::move(options.transformer)
                                       : std::shared_ptr<MediaTransformer>(std::make_shared<TsHlsMediaTransformer>())) {
  // Built after the initialisers because the default adapter needs clock_, which is set there.
  channel_ = options.channelFactory ? options.channelFactory() : std::make_unique<RealChannelAdapter>(clock_);
}

// The flag is cleared before dispose() runs. Disposing fails pending waits, and the coroutines
// resumed by that must already see that the members are not to be touched.
ChromecastSession::~ChromecastSession() {
  *alive_ = false;
  if (!isDisposed())
    dispose();
}

void ChromecastSession::send(const QString &destination, const QString &nameSpace, const QString &payload) {
  channel_->sendMessage(destination, nameSpace, payload);
}

QCoro::Task<void> ChromecastSession::connect() {
  const auto alive = alive_;
  const CastDevice dev = device();
  CastLogger::info("Chromecast: connecting to " + dev.name() + " at " + dev.addressText() + ":" +
                   QString::number(dev.port()));
  machine().transitionTo(SessionState::connecting);
  try {
    co_await channel_->connect(dev.addressText(), dev.port());
  } catch (...) {
    // The session may have been destroyed or disposed during the wait. Its members are cleaned up
    // only if it was not, but the exception goes to the caller either way.
    if (*alive && !isDisposed()) {
      releaseConnection();
      machine().transitionTo(SessionState::disconnected);
    }
    throw;
  }
  if (!*alive || isDisposed())
    throw StateError(QStringLiteral("Session disposed"));

  OneShot<QString> launch;
  // Lets connectionLost() and dispose() end the launch wait without waiting for its limit.
  failLaunch_ = [launch](std::exception_ptr e) mutable { launch.fail(std::move(e)); };
  messageSubscription_ = channel_->messageStream().listen(
      [this, launch](const CastMessage &m) mutable {
        handleMessage(m);
        // The first RECEIVER_STATUS that lists the expected app settles the launch. Statuses that
        // list only other apps parse to no value and are passed over, so an earlier app still
        // running does not count.
        if (launch.isOpen() && m.nameSpace == cast::receiverNamespace) {
          const auto payload = cast::parsePayload(m.payloadUtf8);
          if (payload && payload->value("type").toString() == "RECEIVER_STATUS")
            if (const auto status = CastReceiverChannel::parseReceiverStatus(*payload))
              launch.complete(status->transportId);
        }
      },
      [this](const QString &error) {
        CastLogger::error("Chromecast: message stream error: " + error);
        connectionLost();
      },
      [this] {
        // After a stream error the close follows, and connectionLost() has already moved the state
        // to disconnected. That second event is not a new loss.
        if (state() == SessionState::disconnected)
          return;
        CastLogger::warning("Chromecast: message stream closed unexpectedly");
        connectionLost();
      });

  // CONNECT opens the virtual connection to the receiver, so it goes out ahead of the pings and
  // the LAUNCH.
  send(cast::receiverId, cast::connectionNamespace, cast::connectMessage());
  startHeartbeat();
  // The request id is not kept, because the launch is recognised by the app in the status and not
  // by a matching id.
  send(cast::receiverId, cast::receiverNamespace, receiverChannel_.buildLaunch());

  auto limit = launch.limit(clock_, launchLimit);
  QString transport;
  try {
    transport = co_await launch;
  } catch (const WaitTimedOut &) {
    if (!*alive || isDisposed())
      throw StateError(QStringLiteral("Session disposed"));
    failLaunch_ = nullptr;
    CastLogger::error("Chromecast: connect timed out after 15s");
    releaseConnection();
    machine().transitionTo(SessionState::disconnected);
    throw TimeoutError(QStringLiteral("Chromecast connect timed out after 15 seconds"));
  } catch (...) {
    if (*alive && !isDisposed()) {
      failLaunch_ = nullptr;
      releaseConnection();
      machine().transitionTo(SessionState::disconnected);
    }
    throw;
  }
  failLaunch_ = nullptr;
  if (!*alive || isDisposed())
    throw StateError(QStringLiteral("Session disposed"));
  transportId_ = transport;
  // The app is a destination of its own, so it needs its own CONNECT in addition to the one sent
  // to the receiver.
  send(transport, cast::connectionNamespace, cast::connectMessage());
  CastLogger::info("Chromecast: connected to " + dev.name() + ", transportId=" + transport);
  machine().transitionTo(SessionState::connected);
}

void ChromecastSession::handleMessage(const CastMessage &m) {
  if (isDisposed())
    return;
  const auto payload = cast::parsePayload(m.payloadUtf8);
  if (!payload)
    return;
  const QString type = payload->value("type").toString();
  // Heartbeat traffic recurs for as long as the connection lasts and would drown the other
  // messages in the log.
  if (!(m.nameSpace == cast::heartbeatNamespace && (type == "PING" || type == "PONG")))
    CastLogger::debug("Chromecast: RX ns=" + m.nameSpace + " type=" + type + " — " + payloadText(*payload));
  if (m.nameSpace == cast::receiverNamespace && type == "RECEIVER_STATUS") {
    // Only the volume is taken here. During a connect, the listener there reads the transport id
    // from the same message.
    if (const auto level = CastReceiverChannel::parseReceiverVolume(*payload))
      updateVolume(*level);
    return;
  }
  if (m.nameSpace == cast::mediaNamespace && type == "MEDIA_STATUS") {
    const auto status = CastMediaChannel::parseMediaStatus(*payload);
    if (!status)
      return;
    // A late status from an attempt that was given up would otherwise set mediaSessionId_ back to
    // the old id and move the state with it.
    if (deprecated_.contains(status->mediaSessionId)) {
      CastLogger::debug("Chromecast: dropping stale MEDIA_STATUS from deprecated mediaSessionId=" +
                        QString::number(status->mediaSessionId) + " (playerState=" + status->playerState +
                        ", idleReason=" + status->idleReason.value_or("-") + ")");
      return;
    }
    applyMediaStatus(*status);
  }
}

void ChromecastSession::applyMediaStatus(const MediaStatus &status) {
  if (isDisposed())
    return;
  mediaSessionId_ = status.mediaSessionId;
  // Seconds are rounded to the nearest millisecond, not cut off: 12.3456 becomes 12346.
  updatePosition(std::chrono::milliseconds(qint64(std::llround(status.currentTime * 1000))));
  if (status.duration)
    updateDuration(std::chrono::milliseconds(qint64(std::llround(*status.duration * 1000))));
  // A change the machine does not permit is skipped. The session id and position from the same
  // status have been taken over already.
  if (const auto s = stateOfPlayer(status.playerState); s && machine().canTransitionTo(*s))
    machine().transitionTo(*s);
  if (status.playerState == "PLAYING" || status.playerState == "BUFFERING") {
    // Each poll asks for a status, and the reply comes back through here to move the position
    // forward. The check keeps repeated PLAYING statuses from restarting the timer. PAUSED leaves
    // it as it is, and IDLE ends it.
    if (!positionTimer_)
      positionTimer_ = clock_.startTimer(pollInterval, true, [this] {
        if (mediaSessionId_ && transportId_)
          send(*transportId_, cast::mediaNamespace, mediaChannel_.buildGetStatus());
      });
  } else if (status.playerState == "IDLE") {
    positionTimer_.reset();
  }
}

void ChromecastSession::startHeartbeat() {
  heartbeatTimer_ = clock_.startTimer(heartbeatInterval, true, [this] {
    // The channel throws StateError when it has no socket. A timer callback has no caller to take
    // the exception, and a lost connection is reported by the message stream instead.
    try {
      send(cast::receiverId, cast::heartbeatNamespace, cast::pingMessage());
    } catch (const StateError &) {
    }
  });
}

void ChromecastSession::stopTimers() {
  heartbeatTimer_.reset();
  positionTimer_.reset();
}

void ChromecastSession::endStatusWait() { statusWaitSubscription_.cancel(); }

// Undoes a failed connect() and leaves the change of state to the caller.
void ChromecastSession::releaseConnection() {
  stopTimers();
  endStatusWait();
  // Cancelled before the channel closes, so that the end of the stream is not taken for an
  // unexpected loss.
  messageSubscription_.cancel();
  channel_->closeNow();
  transportId_.reset();
  mediaSessionId_.reset();
}

// May be called twice for one loss, on the stream's error and again on its close; the state check
// lets only the first through. It runs from the message subscription's own callbacks and leaves
// that subscription and the channel in place.
void ChromecastSession::connectionLost() {
  if (state() == SessionState::disconnected || isDisposed())
    return;
  CastLogger::warning("Chromecast: socket lost, transitioning to disconnected");
  stopTimers();
  endStatusWait();
  transportId_.reset();
  mediaSessionId_.reset();
  loading_ = false;
  // State and ids are settled before the waits below are failed, so that resumed code finds the
  // session disconnected.
  machine().transitionTo(SessionState::disconnected);
  // Waits that would only run out their time end now.
  if (auto f = std::exchange(failLaunch_, nullptr))
    f(std::make_exception_ptr(ConnectionError(QStringLiteral("Chromecast: connection lost during connect"))));
  // The member is emptied before the call, so the callback runs once even if the resumed code
  // leads back here.
  if (auto f = std::exchange(failLoad_, nullptr))
    f(std::make_exception_ptr(ConnectionError(QStringLiteral("Chromecast: connection lost during LOAD"))));
}

// The callers are coroutines, so the exception is kept in their task and appears when that task is
// awaited. Nothing has been sent by then.
void ChromecastSession::requireMediaSession() const {
  if (!mediaSessionId_)
    throw StateError(noMediaSession);
}

QCoro::Task<void> ChromecastSession::play() {
  requireMediaSession();
  CastLogger::info(QStringLiteral("Chromecast: PLAY"));
  send(transportId_.value_or(QString()), cast::mediaNamespace, mediaChannel_.buildPlay(*mediaSessionId_));
  co_return;
}

QCoro::Task<void> ChromecastSession::pause() {
  requireMediaSession();
  CastLogger::info(QStringLiteral("Chromecast: PAUSE"));
  send(transportId_.value_or(QString()), cast::mediaNamespace, mediaChannel_.buildPause(*mediaSessionId_));
  co_return;
}

QCoro::Task<void> ChromecastSession::seek(std::chrono::milliseconds position) {
  requireMediaSession();
  const qint64 ms = position.count();
  // Whole seconds serve only the log. For 83500 ms it shows 83.5s (1:23), while the receiver is
  // sent 83.5.
  const qint64 whole = ms / 1000;
  CastLogger::info("Chromecast: SEEK to " + QString::number(double(ms) / 1000.0, 'f', 1) + "s (" +
                   QString::number(whole / 60) + ":" + QString::number(whole % 60).rightJustified(2, '0') + ")");
  send(transportId_.value_or(QString()), cast::mediaNamespace,
       mediaChannel_.buildSeek(*mediaSessionId_, double(ms) / 1000.0));
  co_return;
}

QCoro::Task<void> ChromecastSession::setVolume(double level) {
  requireMediaSession();
  CastLogger::info("Chromecast: SET_VOLUME " + QString::number(level, 'f', 2));
  // The volume belongs to the receiver, so this goes to receiverId, unlike play, pause and seek,
  // which address the app by its transport id.
  send(cast::receiverId, cast::receiverNamespace, receiverChannel_.buildSetVolume(level));
  co_return;
}

QCoro::Task<void> ChromecastSession::disconnect() {
  const auto alive = alive_;
  CastLogger::info("Chromecast: disconnecting from " + device().name());
  stopTimers();
  endStatusWait();
  try {
    // The app's connection is closed before the receiver's. If the socket is already gone the send
    // throws; that is logged and the rest of the cleanup still runs.
    if (transportId_)
      send(*transportId_, cast::connectionNamespace, cast::closeMessage());
    send(cast::receiverId, cast::connectionNamespace, cast::closeMessage());
  } catch (const std::exception &e) {
    CastLogger::warning(QStringLiteral("Chromecast: error sending CLOSE messages: ") + e.what());
  }
  transportId_.reset();
  mediaSessionId_.reset();
  // The state changes and the subscription ends before the channel is closed, so the closing
  // stream does not reach connectionLost().
  machine().transitionTo(SessionState::disconnected);
  messageSubscription_.cancel();
  auto cleanup = [](ChannelAdapter *channel, std::shared_ptr<MediaProxy> proxy) -> QCoro::Task<void> {
    co_await channel->close();
    if (proxy)
      co_await proxy->stop();
  };
  try {
    // The result is ignored on purpose of the limit: when closing the channel and stopping the
    // proxy take too long, the session counts as disconnected all the same.
    co_await finishWithin(cleanup(channel_.get(), proxy_), clock_, disconnectLimit);
  } catch (const std::exception &e) {
    CastLogger::warning(QStringLiteral("Chromecast: cleanup error during disconnect: ") + e.what());
  }
  // The session may have been destroyed during the wait, and the log line below reads the device
  // from it.
  if (!*alive)
    co_return;
  CastLogger::info("Chromecast: disconnected from " + device().name());
}

void ChromecastSession::dispose() {
  if (isDisposed())
    return;
  stopTimers();
  endStatusWait();
  messageSubscription_.cancel();
  if (proxy_) {
    // Stopping the proxy takes a coroutine, but dispose() cannot wait. The stop runs detached, its
    // parameter keeps the proxy alive until it is done, and errors are dropped because nobody
    // awaits them.
    auto stopper = [](std::shared_ptr<MediaProxy> p) -> QCoro::Task<void> {
      try {
        co_await p->stop();
      } catch (...) {
      }
    };
    stopper(proxy_);
  }
  // The TLS connection goes with the session (no CLOSE: the caller disconnects first when
  // it wants the receiver released).
  channel_->closeNow();
  // The base is marked disposed before the pending waits are failed, so resumed coroutines see
  // isDisposed() and leave the state machine alone.
  CastSession::dispose();
  const auto disposed = std::make_exception_ptr(StateError(QStringLiteral("Session disposed")));
  if (auto f = std::exchange(failLaunch_, nullptr))
    f(disposed);
  if (auto f = std::exchange(failLoad_, nullptr))
    f(disposed);
}

} // namespace telvora
