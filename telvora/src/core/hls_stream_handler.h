#pragma once

// An HLS stream written to one TV request as one continuous MPEG-TS body: the variant's
// segments one after the other (retried, re-resolved, resumed where they broke off), or,
// for a separate audio rendition, the joined pairs. Also the total duration of a stream.

#include "core/proxy_http_server.h"
#include "core/upstream_client.h"

#include <chrono>
#include <memory>
#include <optional>

namespace telvora {

class HlsStreamHandler {
public:
  // Whether the joined stream announces its time range to DLNA TVs. UI thread only.
  static bool dlnaSeekable();
  static void setDlnaSeekable(bool seekable);
  // Counts the joined streams started; an older one stops at its next pair.
  static int muxedStreamGeneration();

  // `retryPause` is the wait between attempts of one segment.
  explicit HlsStreamHandler(UpstreamClient *upstreamClient,
                            std::chrono::milliseconds retryPause = std::chrono::milliseconds(300))
      : upstreamClient_(upstreamClient), retryPause_(retryPause) {}

  QCoro::Task<std::optional<std::chrono::milliseconds>> probeDuration(QString url, StringMap headers);
  // Never throws: errors end as 502 before the head, or a cut body after it.
  QCoro::Task<void> streamAsTransportStream(QString url, StringMap headers, std::shared_ptr<ProxyExchange> response,
                                            std::chrono::milliseconds startAt);

private:
  // `client` is the request's own (closed when the TV hangs up).
  QCoro::Task<void> concatenated(std::shared_ptr<UpstreamClient> client, QString playlist, QString playlistUrl,
                                 QString routeUrl, StringMap headers, std::shared_ptr<ProxyExchange> response,
                                 std::chrono::milliseconds startAt);
  QCoro::Task<void> muxed(std::shared_ptr<UpstreamClient> client, QString masterUrl, StringMap headers,
                          std::shared_ptr<ProxyExchange> response, std::chrono::milliseconds startAt);
  // One attempt at one segment from byte `sent` on; returns the status (200 on success)
  // and adds what reached the TV to `sent`. Throws on connection errors.
  QCoro::Task<int> copySegment(std::shared_ptr<UpstreamClient> client, QString url, StringMap headers, QString routeUrl,
                               std::shared_ptr<ProxyExchange> response, qint64 &sent, bool &tvGone);

  UpstreamClient *upstreamClient_;
  std::chrono::milliseconds retryPause_;
};

} // namespace telvora
