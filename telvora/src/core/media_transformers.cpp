/*
 * Registers a cast's media with the proxy and returns the URL and type to be played, either the
 * media as it is or an HLS playlist around an MPEG-TS source. The default transformer wraps remote
 * TS only; the other one handles local TS and passes the rest to the default. The settings at the
 * end take no proxy object and forward to static state.
 */
#include "telvora/media_transformers.h"

#include "core/hls_alt_audio_planner.h"
#include "core/hls_stream_handler.h"
#include "core/http_media_proxy.h"
#include "utils/ts_keyframe_scanner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace telvora {

namespace {

std::optional<QByteArray> patPmtOf(const QString &path) {
  try {
    return TsKeyframeScanner::extractPatPmt(path);
  } catch (const std::exception &) {
    return std::nullopt; // the keyframe scan that follows reports the unreadable file
  }
}

} // namespace

QCoro::Task<TransformedMedia> DefaultMediaTransformer::transform(CastMedia media, MediaProxy &proxy) {
  const QString url = media.isLocalFile ? proxy.registerFile(media.url) : proxy.registerMedia(media.url, media.headers);
  if (wrapTsInHls_ && media.type == CastMediaType::mpegTs && !media.isLocalFile)
    co_return TransformedMedia{proxy.wrapInHlsPlaylist(url, media.knownDuration), CastMediaType::hls};
  co_return TransformedMedia{url, media.type};
}

QCoro::Task<TransformedMedia> TsHlsMediaTransformer::transform(CastMedia media, MediaProxy &proxy) {
  // The qualified name bypasses virtual dispatch, which would otherwise lead back here.
  if (!media.isLocalFile || media.type != CastMediaType::mpegTs)
    co_return co_await DefaultMediaTransformer::transform(std::move(media), proxy);
  const QString path = media.url;
  const QString url = proxy.registerFile(path);
  // Reads of the file go to a worker thread; the proxy is touched on this one only.
  QFuture<std::optional<QByteArray>> job = QtConcurrent::run(&patPmtOf, path);
  const std::optional<QByteArray> prefix = co_await job;
  // Set before the playlist is built; without a prefix the proxy's present one stays untouched.
  if (prefix)
    proxy.setPatPmtPrefix(*prefix);
  std::optional<double> seconds;
  // Dividing by a double keeps the fraction: 90500 ms gives 90.5 s. An unknown duration stays
  // empty rather than zero.
  if (media.knownDuration)
    seconds = double(media.knownDuration->count()) / 1000.0;
  QString playlist = co_await proxy.wrapLocalFileAsHls(url, path, seconds);
  co_return TransformedMedia{std::move(playlist), CastMediaType::hls};
}

void MediaProxySettings::setMaxVariantHeight(int lines) { HlsAltAudioPlanner::setMaxVariantHeight(lines); }
void MediaProxySettings::setDlnaSeekable(bool seekable) { HlsStreamHandler::setDlnaSeekable(seekable); }
void MediaProxySettings::setOnTimeSeek(std::function<void(std::chrono::milliseconds)> callback) {
  // Assignment replaces the earlier callback, so only the latest is held.
  detail::HttpMediaProxy::onTimeSeek() = std::move(callback);
}

} // namespace telvora
