#pragma once

// One upstream GET read chunk by chunk on the UI thread: the head, then chunks as the
// caller asks for them (so the TV's pace, through the caller's flush, paces the origin).
// Silence past the client's limit, a closed client and refused redirects end it with
// their kind; abort() drops it at once (the TV hung up).

#include "core/upstream_client.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>

#include <optional>

namespace telvora {

class UpstreamStream {
public:
  static constexpr qint64 kReadBuffer = 256 * 1024;

  UpstreamStream(QNetworkReply *reply, std::chrono::milliseconds silence, const UpstreamClient *client);
  ~UpstreamStream();
  UpstreamStream(const UpstreamStream &) = delete;
  UpstreamStream &operator=(const UpstreamStream &) = delete;

  // Waits for the status and headers; throws UpstreamError.
  QCoro::Task<void> head();
  int status() const;
  std::optional<QByteArray> header(const QByteArray &name) const;
  // The next chunk of the body, nothing at its end; throws UpstreamError when it breaks off,
  // also when it ends without an error short of the length its head gave.
  QCoro::Task<std::optional<QByteArray>> next();
  void abort();

private:
  QCoro::Task<void> activity();
  void check() const;

  QPointer<QNetworkReply> reply_;
  std::chrono::milliseconds silence_;
  const UpstreamClient *client_;
  std::optional<UpstreamErrorKind> cause_;
  qint64 received_ = 0;
};

} // namespace telvora
