#pragma once

// Reading and rewriting HLS playlist text: master or media, variants, audio renditions,
// segments, the total of a finished playlist, relative URIs, and the rewrite that points
// every http(s) URI at the media proxy. Pure functions over text.

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace telvora {

struct HlsVariant {
  QString audioGroup; // null when the variant names no AUDIO group
  qint64 bandwidth = 0;
  QString url;
};

struct HlsAudioRendition {
  QString groupId;
  bool isDefault = false;
  QString name;
  std::optional<QString> uri;
};

struct HlsSegment {
  double duration = 0;
  QString url;
};

class HlsParser {
public:
  static bool isMasterPlaylist(const QString &text);
  static bool isCompletePlaylist(const QString &text);
  // Nothing for a live playlist or one whose durations add up to nothing.
  static std::optional<std::chrono::milliseconds> totalDuration(const QString &text);
  // Highest bandwidth first; equal ones keep their order.
  static QList<HlsVariant> extractVariants(const QString &text, const QString &baseUrl);
  static QList<HlsAudioRendition> extractAudioRenditions(const QString &text, const QString &baseUrl);
  static QList<HlsSegment> extractSegments(const QString &text, const QString &baseUrl);
  static QList<QString> extractSegmentUrls(const QString &text, const QString &baseUrl);
  static QString resolveUrl(const QString &uri, const QString &baseUrl);

  // Every http(s) URI of the playlist becomes a /stream/ URL of `token` on the proxy;
  // URIs of other schemes are copied unchanged. `wrote` hears each upstream URL written.
  static QString rewritePlaylist(const QString &text, const QString &playlistUrl, const QString &proxyBaseUrl,
                                 const QString &token, const std::function<void(const QString &)> &wrote = {});

  // The duration of an #EXTINF value: 0 when it does not read or is not a positive finite number.
  static double readDuration(QStringView text);
  // E(U): the URI-component encoding that keeps A-Z a-z 0-9 - _ . ! ~ * ' ( ).
  static QString encodeComponent(const QString &text);
  // The value between quotation marks of the first `name="…"` in `line`.
  static std::optional<QString> quotedAttribute(const QString &line, QLatin1StringView name);
};

} // namespace telvora
