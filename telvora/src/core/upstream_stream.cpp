/*
 * Turns a network reply into a head and a series of chunks that the caller pulls. head() and
 * next() share one pattern: check() throws if the stream has failed, then activity() sleeps until
 * the reply changes or the silence limit passes. An abort made here records its reason in cause_
 * first, and check() reports that before the reply's own error.
 */
#include "core/upstream_stream.h"

#include "utils/one_shot.h"

#include <QNetworkRequest>
#include <QTimer>

namespace telvora {

UpstreamStream::UpstreamStream(QNetworkReply *reply, std::chrono::milliseconds silence, const UpstreamClient *client)
    : reply_(reply), silence_(silence), client_(client) {
  // Once this much waits unread, Qt stops reading the socket, and that slows the origin to the
  // caller's pace.
  reply->setReadBufferSize(kReadBuffer);
}

UpstreamStream::~UpstreamStream() {
  if (reply_) {
    reply_->abort();
    reply_->deleteLater();
  }
}

void UpstreamStream::abort() {
  // Set before abort(), whose finished signal can resume a waiting coroutine that goes straight to
  // check().
  cause_ = UpstreamErrorKind::closed;
  if (reply_)
    reply_->abort();
}

QCoro::Task<void> UpstreamStream::activity() {
  // Signals for these conditions may already have fired; waiting for them again could end in a
  // false silence.
  if (!reply_ || reply_->isFinished() || reply_->bytesAvailable() > 0)
    co_return;
  OneShot<bool> woke;
  QTimer quiet;
  quiet.setSingleShot(true);
  QList<QMetaObject::Connection> links;
  links << QObject::connect(reply_, &QNetworkReply::readyRead, [woke]() mutable { woke.complete(true); });
  links << QObject::connect(reply_, &QNetworkReply::finished, [woke]() mutable { woke.complete(true); });
  links << QObject::connect(reply_, &QNetworkReply::metaDataChanged, [woke]() mutable { woke.complete(true); });
  // The reply can be destroyed during the wait, for instance along with its client's network
  // manager.
  links << QObject::connect(reply_, &QObject::destroyed, [woke]() mutable { woke.complete(true); });
  links << QObject::connect(&quiet, &QTimer::timeout, [this, woke]() mutable {
    cause_ = UpstreamErrorKind::silence;
    if (reply_)
      reply_->abort();
    woke.complete(true);
  });
  // The timer lives for one wait, so time the caller spends between chunks does not count as
  // silence.
  quiet.start(silence_);
  co_await woke;
  // The reply outlives this wait; links left behind would pile up with each call.
  for (const auto &c : links)
    QObject::disconnect(c);
}

void UpstreamStream::check() const {
  if (cause_)
    throw UpstreamError(*cause_, {});
  // reply_ is tested first: it turns null when the client's manager goes, so client_ is not
  // touched after that.
  if (!reply_ || client_->isClosed())
    throw UpstreamError(UpstreamErrorKind::closed, {});
  if (reply_->property("telvoraRefused").toBool())
    throw UpstreamError(UpstreamErrorKind::refused, {});
  // A 404 that arrived whole is no failure here; no status at all, or a cut after it, is.
  if (reply_->isFinished() && reply_->error() != QNetworkReply::NoError &&
      (reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull() ||
       reply_->error() == QNetworkReply::OperationCanceledError ||
       reply_->error() == QNetworkReply::RemoteHostClosedError))
    throw UpstreamError(UpstreamErrorKind::connection, reply_->errorString());
}

QCoro::Task<void> UpstreamStream::head() {
  while (reply_ && !reply_->isFinished() && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull()) {
    co_await activity();
    check();
    // Body bytes also end the wait, even if no status has been seen.
    if (reply_ && reply_->bytesAvailable() > 0)
      break;
  }
  // Needed again for a reply that was finished before the loop could run.
  check();
  const int s = status();
  if (s >= 300 && s < 400 && reply_->hasRawHeader("Location"))
    throw UpstreamError(UpstreamErrorKind::refused, {});
}

int UpstreamStream::status() const {
  return reply_ ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

std::optional<QByteArray> UpstreamStream::header(const QByteArray &name) const {
  if (!reply_ || !reply_->hasRawHeader(name))
    return std::nullopt;
  return reply_->rawHeader(name);
}

QCoro::Task<std::optional<QByteArray>> UpstreamStream::next() {
  for (;;) {
    check();
    // Comes before the finished test, since a finished reply can still hold unread bytes.
    if (reply_->bytesAvailable() > 0) {
      QByteArray chunk = reply_->read(kReadBuffer);
      received_ += chunk.size();
      co_return chunk;
    }
    if (reply_->isFinished()) {
      // The HTTP/1 reader takes a connection closed in the middle of a body for its end
      // when it finds the socket closed before it saw the close as an error.
      bool known = false;
      const qint64 length = reply_->rawHeader("Content-Length").toLongLong(&known);
      // received_ counts unpacked bytes when the body is encoded, so only plain bodies are
      // compared with the length.
      if (known && reply_->error() == QNetworkReply::NoError && received_ < length &&
          !reply_->hasRawHeader("Content-Encoding"))
        throw UpstreamError(UpstreamErrorKind::connection,
                            QStringLiteral("body ended at %1 of %2 bytes").arg(received_).arg(length));
      co_return std::nullopt;
    }
    co_await activity();
  }
}

} // namespace telvora
