#pragma once

// The transformers that register a media item on a session's proxy: the default one
// (remote transport streams wrapped in a one-segment playlist when `wrapTsInHls` is on)
// and the one for receivers that need HLS for local transport streams (keyframe-aligned
// byte ranges of the file).

#include "telvora/media_proxy.h"

namespace telvora {

class DefaultMediaTransformer : public MediaTransformer {
public:
  explicit DefaultMediaTransformer(bool wrapTsInHls) : wrapTsInHls_(wrapTsInHls) {}
  QCoro::Task<TransformedMedia> transform(CastMedia media, MediaProxy &proxy) override;

private:
  bool wrapTsInHls_;
};

class TsHlsMediaTransformer : public DefaultMediaTransformer {
public:
  TsHlsMediaTransformer() : DefaultMediaTransformer(true) {}
  QCoro::Task<TransformedMedia> transform(CastMedia media, MediaProxy &proxy) override;
};

// The process-wide settings the application writes before it hands a stream to a proxy;
// UI thread only.
class MediaProxySettings {
public:
  // The tallest variant the alternate-audio planner may choose; 0 or less: no cap.
  static void setMaxVariantHeight(int lines);
  // Whether the joined alternate-audio stream announces its time range to DLNA TVs.
  static void setDlnaSeekable(bool seekable);
  // Called with the offset when a TV asks a /ts-stream/ for a time; empty clears it.
  static void setOnTimeSeek(std::function<void(std::chrono::milliseconds)> callback);
};

} // namespace telvora
