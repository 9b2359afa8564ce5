/*
 * Writes a finished alternate-audio plan out as playlist text. The master names a single variant,
 * and that variant is a complete VOD playlist with one entry per segment pair, in plan order.
 * Segment addresses come from the caller's function, which receives the index into the plan.
 */
#include "utils/hls_alt_audio_playlist_renderer.h"

#include "utils/strict_numbers.h"

#include <cmath>

namespace telvora {

QString HlsAltAudioPlaylistRenderer::renderMaster(const HlsAltAudioPlan &plan, const QString &variantUrl) {
  QString out = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-INDEPENDENT-SEGMENTS\n");
  out += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,CODECS=\"%2\"").arg(plan.bandwidth).arg(plan.codecs);
  if (plan.resolution)
    out += QLatin1String(",RESOLUTION=") + *plan.resolution;
  out += u'\n' + variantUrl + u'\n';
  return out;
}

QString HlsAltAudioPlaylistRenderer::renderVariant(const std::function<QString(qsizetype)> &segmentUrlFor,
                                                   const HlsAltAudioPlan &plan) {
  // The target duration must be a whole number no smaller than any segment, so the longest is
  // rounded up: 4.2 and 5.96 give 6.
  double largest = 0;
  for (const auto &p : plan.segments)
    largest = std::max(largest, std::ceil(p.duration));
  // An empty plan or an absurd length falls back to 6. The upper bound also keeps the conversion
  // to qint64 within range.
  const qint64 target = largest > 0 && largest < 1e12 ? qint64(largest) : 6;
  QString out = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n");
  out += QStringLiteral("#EXT-X-TARGETDURATION:%1\n#EXT-X-MEDIA-SEQUENCE:0\n").arg(target);
  for (qsizetype i = 0; i < plan.segments.size(); ++i)
    out += QLatin1String("#EXTINF:") + shortestRealText(plan.segments[i].duration) + QLatin1String(",\n") +
           segmentUrlFor(i) + u'\n';
  out += QLatin1String("#EXT-X-ENDLIST\n");
  return out;
}

} // namespace telvora
