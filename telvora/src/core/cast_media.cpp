/*
 * Names the media types and writes a subtitle track as JSON.
 */
#include "telvora/cast_media.h"

#include "utils/ordered_json.h"

namespace telvora {

QString castMediaTypeName(CastMediaType type) {
  switch (type) {
  case CastMediaType::hls:
    return QStringLiteral("hls");
  case CastMediaType::mp4:
    return QStringLiteral("mp4");
  case CastMediaType::mkv:
    return QStringLiteral("mkv");
  case CastMediaType::mpegTs:
    return QStringLiteral("mpegTs");
  }
  // Empty for a value outside the enumerators.
  return {};
}

// Type, subtype and content type are fixed: whatever trackContentId points to is announced as
// WebVTT subtitles.
QByteArray CastMediaTrack::toJson() const {
  return OrderedJson::object()
      .add("trackId", trackId)
      .add("type", "TEXT")
      .add("subtype", "SUBTITLES")
      .add("trackContentId", trackContentId)
      .add("trackContentType", "text/vtt")
      .add("name", name)
      .add("language", language)
      .toBytes();
}

} // namespace telvora
