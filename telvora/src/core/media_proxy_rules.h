#pragma once

// The media proxy's pure rules: content types and answer kinds, the DLNA time-seek header,
// the bounds of a virtual segment, the playlists the proxy writes itself, which routes
// survive a clean-up, and the shortening of URLs for log lines.

#include "utils/ts_keyframe_scanner.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace telvora {

class MediaProxyRules {
public:
  // Zero when nothing usable is found; starts past 10^7 s count as nothing.
  static std::chrono::milliseconds parseTimeSeekRange(const std::optional<QString> &value);
  // `t=` seconds of a /ts-stream/ request, in whole milliseconds; zero unless 0 < t ≤ 10^7.
  static std::chrono::milliseconds parseSecondsQuery(const QString &value);

  static QString contentTypeForPath(const QString &path);
  static bool isSubtitleFile(const QString &path);
  static bool isHlsResponse(const QString &url, const QString &contentType);
  static bool isSubtitleResponse(const QString &url, const QString &contentType);
  static QString identifyByteSignature(const QByteArray &bytes);
  // ".ts", ".mp4", ".mkv", ".vtt", ".srt" by the lower-cased path, else empty.
  static QString registeredExtension(const QString &path);

  struct SegmentBounds {
    qint64 start = 0;
    qint64 end = 0; // inclusive
  };
  // 0 ≤ start ≤ end, end clamped to size − 1; anything else (including start ≥ size or
  // unreadable numbers) is a 416 "bytes */size".
  static std::optional<SegmentBounds> virtualSegmentBounds(const QString &start, const QString &end, qint64 size);

  // The first byte of a 206's "bytes a-b/n" (or "bytes a-b/*"), nothing when unreadable.
  static std::optional<qint64> contentRangeStart(const QByteArray &contentRange);

  // The text of a one-segment VOD playlist around `url` (99999 s without a duration).
  static QString singleSegmentPlaylist(const QString &url, std::optional<double> durationSeconds);

  struct KeyframePlaylist {
    QString text;
    int segments = 0;
    double totalSeconds = 0;
    bool ptsTimed = false;
  };
  // Segments of about 20 s that start on keyframes, over a file of `size` bytes. PTS
  // timing when `withPts` has two entries and gives positive durations, else byte shares.
  // Nothing when fewer than two keyframe offsets are known.
  static std::optional<KeyframePlaylist> keyframePlaylist(const QString &fileUrl, qint64 size,
                                                          std::optional<double> durationSeconds,
                                                          const std::optional<std::vector<KeyframeInfo>> &withPts,
                                                          const std::vector<qint64> &offsets);

  // The route keys a kept text names under any route prefix ("/file/K", "/stream/K", …).
  static QStringList keysNamedIn(const QString &text, const QStringList &routeKeys);

  // For log lines: percent-decoded, no user info, no query, at most 160 characters.
  static QString shortenUrl(const QString &url);
  // A path with every 16-character token cut to its first 4.
  static QString shortenTokens(const QString &text);
};

} // namespace telvora
