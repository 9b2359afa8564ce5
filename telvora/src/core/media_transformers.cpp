#include "telvora/media_transformers.h"

#include "core/hls_alt_audio_planner.h"
#include "core/hls_stream_handler.h"
#include "core/http_media_proxy.h"
#include "utils/ts_keyframe_scanner.h"

namespace telvora {

QCoro::Task<TransformedMedia> DefaultMediaTransformer::transform(CastMedia media, MediaProxy &proxy) {
  const QString url = media.isLocalFile ? proxy.registerFile(media.url) : proxy.registerMedia(media.url, media.headers);
  if (wrapTsInHls_ && media.type == CastMediaType::mpegTs && !media.isLocalFile)
    co_return TransformedMedia{proxy.wrapInHlsPlaylist(url, media.knownDuration), CastMediaType::hls};
  co_return TransformedMedia{url, media.type};
}

QCoro::Task<TransformedMedia> TsHlsMediaTransformer::transform(CastMedia media, MediaProxy &proxy) {
  if (!media.isLocalFile || media.type != CastMediaType::mpegTs)
    co_return co_await DefaultMediaTransformer::transform(std::move(media), proxy);
  const QString path = media.url;
  const QString url = proxy.registerFile(path);
  if (const auto prefix = TsKeyframeScanner::extractPatPmt(path))
    proxy.setPatPmtPrefix(*prefix);
  std::optional<double> seconds;
  if (media.knownDuration)
    seconds = double(media.knownDuration->count()) / 1000.0;
  co_return TransformedMedia{proxy.wrapLocalFileAsHls(url, path, seconds), CastMediaType::hls};
}

void MediaProxySettings::setMaxVariantHeight(int lines) { HlsAltAudioPlanner::setMaxVariantHeight(lines); }
void MediaProxySettings::setDlnaSeekable(bool seekable) { HlsStreamHandler::setDlnaSeekable(seekable); }
void MediaProxySettings::setOnTimeSeek(std::function<void(std::chrono::milliseconds)> callback) {
  detail::HttpMediaProxy::onTimeSeek() = std::move(callback);
}

} // namespace telvora
