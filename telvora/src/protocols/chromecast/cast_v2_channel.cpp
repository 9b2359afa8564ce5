/*
 * Carries cast messages over one TLS socket. After the handshake, connect() sets up a new message
 * source and frame parser; from then on arriving bytes pass through the parser and the finished
 * messages are published to the source's listeners. The stream ends once, on a remote close, a
 * socket error or a bad frame, but socket and source stay in place until closeNow() frees them.
 * messageStream() and sendMessage() therefore need a connect() that has succeeded.
 */
#include "telvora/cast_v2_channel.h"

#include "telvora/cast_exception.h"
#include "utils/one_shot.h"

#include <QSslConfiguration>
#include <QSslSocket>

namespace telvora {

namespace {
const QString notConnected = QStringLiteral("Not connected. Call connect() first.");
} // namespace

CastV2Channel::CastV2Channel(Clock &clock) : clock_(clock) {}

CastV2Channel::~CastV2Channel() { closeNow(); }

bool CastV2Channel::isOpen() const { return socket_ && source_ && !ended_; }

QCoro::Task<void> CastV2Channel::connect(QString host, int port) {
  closeNow();
  auto socket = std::make_unique<QSslSocket>();
  socket->setPeerVerifyMode(QSslSocket::VerifyNone);
  OneShot<bool> ready;
  QObject::connect(socket.get(), &QSslSocket::encrypted, [ready]() mutable { ready.complete(true); });
  QObject::connect(socket.get(), &QAbstractSocket::errorOccurred,
                   [ready, s = socket.get()]() mutable { ready.fail(ConnectionError(s->errorString())); });
  QObject::connect(socket.get(), &QSslSocket::sslErrors, [s = socket.get()] { s->ignoreSslErrors(); });
  socket->connectToHostEncrypted(host, quint16(port));
  auto limit = ready.limit(clock_, connectLimit);
  try {
    co_await ready;
  } catch (const WaitTimedOut &) {
    socket->abort();
    throw ConnectionError(QStringLiteral("TLS connect to %1:%2 timed out after %3 s")
                              .arg(host)
                              .arg(port)
                              .arg(connectLimit.count() / 1000));
  } catch (...) {
    socket->abort();
    throw;
  }
  // Called without arguments, this drops Qt signal connections, not the network link. The
  // handshake handlers must be gone before the lasting ones are attached.
  socket->disconnect();
  socket_ = std::move(socket);
  source_ = std::make_unique<Broadcast<CastMessage>>();
  // The old parser may hold part of a frame from the previous connection, or have failed, after
  // which it yields nothing more.
  parser_ = CastFrameParser();
  ended_ = false;
  QObject::connect(socket_.get(), &QIODevice::readyRead, [this] { onReadable(); });
  QObject::connect(socket_.get(), &QAbstractSocket::disconnected, [this] { endStream(std::nullopt); });
  QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError)
      endStream(std::nullopt);
    else
      endStream(socket_->errorString());
  });
  // What came between the handshake and this resumption waited in the socket's buffer.
  if (socket_->bytesAvailable() > 0)
    onReadable();
  // The peer may have gone before the handlers above were attached. That signal does not come
  // again, so the state is checked directly.
  if (socket_ && socket_->state() != QAbstractSocket::ConnectedState)
    endStream(std::nullopt);
}

void CastV2Channel::onReadable() {
  if (!socket_ || ended_)
    return;
  const auto result = parser_.feed(socket_->readAll());
  // Messages decoded ahead of a bad frame are still delivered before the error ends the stream.
  for (const auto &m : result.messages)
    source_->publish(m);
  if (result.error)
    endStream(result.error);
}

void CastV2Channel::endStream(const std::optional<QString> &error) {
  if (ended_ || !source_)
    return;
  // Set before anything that may call back in. A remote close can raise both errorOccurred and
  // disconnected, and the second call must find the stream already ended.
  ended_ = true;
  if (socket_) {
    socket_->disconnect();
    // A stream that ended in error reads nothing more from this connection.
    if (error)
      socket_->abort();
  }
  // Listeners get the error first and the close after it, so the cause is known by the time the
  // stream ends.
  if (error)
    source_->error(*error);
  source_->close();
}

Broadcast<CastMessage> &CastV2Channel::messageStream() {
  if (!source_)
    throw StateError(notConnected);
  return *source_;
}

void CastV2Channel::sendMessage(const QString &destinationId, const QString &nameSpace, const QString &payload,
                                const QString &sourceId) {
  if (!socket_)
    throw StateError(notConnected);
  socket_->write(frameMessage(CastMessage::text(sourceId, destinationId, nameSpace, payload)));
}

QCoro::Task<void> CastV2Channel::close() {
  // What was written (the CLOSE messages) goes out before the connection closes.
  if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
    // Detaches the stream handlers, so that the source is closed by closeNow() below and not by
    // endStream() during the wait.
    socket_->disconnect();
    OneShot<bool> closed;
    QObject::connect(socket_.get(), &QAbstractSocket::disconnected, [closed]() mutable { closed.complete(true); });
    QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, [closed]() mutable { closed.complete(true); });
    socket_->disconnectFromHost();
    // With nothing left to write the socket can be down at once, and then there is nothing to wait
    // for.
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
      // A peer that does not finish the shutdown holds this up for two seconds at most; closeNow()
      // then aborts the socket.
      auto limit = closed.limit(clock_, std::chrono::milliseconds(2000));
      try {
        co_await closed;
      } catch (const WaitTimedOut &) {
      }
    }
  }
  closeNow();
}

// Works on a channel that never connected and may be called repeatedly. Signals are detached
// before abort(), so the abort does not run endStream().
void CastV2Channel::closeNow() {
  if (socket_) {
    socket_->disconnect();
    socket_->abort();
    socket_.reset();
  }
  if (source_) {
    if (!ended_)
      source_->close();
    ended_ = true;
    // Deliveries still queued reach nobody once the source is gone.
    source_.reset();
  }
}

} // namespace telvora
