#pragma once

// What the application asks a session to play.

#include "telvora/string_map.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace telvora {

enum class CastMediaType {
  hls,
  mp4,
  mkv,
  mpegTs
};

// "hls"; the text form is "CastMediaType.hls".
QString castMediaTypeName(CastMediaType type);

struct CastMediaTrack {
  int trackId = 0;
  QString trackContentId;
  QString name;
  QString language;

  QByteArray toJson() const;
};

struct CastMedia {
  QString url;
  CastMediaType type = CastMediaType::mp4;
  bool isLocalFile = false;
  StringMap headers;
  QString title;
  std::optional<std::chrono::milliseconds> knownDuration;
  QList<CastMediaTrack> subtitles;
};

} // namespace telvora
