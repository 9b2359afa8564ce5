#pragma once

// The pairing of a variant's segments with an audio rendition's, made by the planner and
// read by the playlist renderer and the segment muxer. Never changes once made.

#include "telvora/string_map.h"

#include <QList>
#include <QString>

#include <optional>

namespace telvora {

struct HlsAltAudioSegmentPair {
  QString videoUrl;
  QString audioUrl;
  double duration = 0;
};

struct HlsAltAudioPlan {
  StringMap headers;
  QString codecs;
  std::optional<QString> resolution;
  qint64 bandwidth = 0;
  QList<HlsAltAudioSegmentPair> segments;
};

} // namespace telvora
