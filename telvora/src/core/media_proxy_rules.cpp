/*
 * Stateless helpers for the media proxy: they parse request values, classify content by address,
 * type or first bytes, write HLS playlists over a single file and shorten addresses for the log.
 * Input that cannot be used gives zero, an empty string, a default or nullopt instead of an
 * exception. The playlist and segment functions belong together: keyframePlaylist() writes
 * inclusive `start` and `end` byte offsets into its addresses, and virtualSegmentBounds() reads
 * such a pair back.
 */
#include "core/media_proxy_rules.h"

#include "utils/strict_numbers.h"

#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace telvora {

namespace {

constexpr double kLongestSeekSeconds = 1e7;

// Zero stands for no seek, and NaN, negative or overlong values are folded into it. The upper
// limit also keeps the product well within what llround can return.
std::chrono::milliseconds secondsToMs(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0 || seconds > kLongestSeekSeconds)
    return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(std::llround(seconds * 1000.0));
}

QString threeDecimals(double v) { return QString::number(v, 'f', 3); }

// Rounds up so that the target duration is not below the longest segment: 20.02 gives 21.
qint64 ceilToInt(double v) { return std::isfinite(v) && v < 1e12 ? qint64(std::ceil(v)) : 0; }

} // namespace

// Reads only the start, as the capture stops at "-". "npt=90-" gives 90000 ms; "npt=1:02:03-" is
// folded from the left as (1 * 60 + 2) * 60 + 3 = 3723 seconds. Clock forms need two or three
// parts.
std::chrono::milliseconds MediaProxyRules::parseTimeSeekRange(const std::optional<QString> &value) {
  static const QRegularExpression npt(QStringLiteral("npt\\s*=\\s*([^-\\s]+)"),
                                      QRegularExpression::CaseInsensitiveOption);
  if (!value || value->isEmpty())
    return std::chrono::milliseconds(0);
  const auto m = npt.match(*value);
  if (!m.hasMatch())
    return std::chrono::milliseconds(0);
  const QString start = m.captured(1);
  if (const auto plain = parseFiniteReal(start))
    return secondsToMs(*plain);
  const QStringList parts = start.split(u':');
  if (parts.size() < 2 || parts.size() > 3)
    return std::chrono::milliseconds(0);
  double seconds = 0;
  for (const auto &p : parts) {
    const auto v = parseFiniteReal(p);
    if (!v)
      return std::chrono::milliseconds(0);
    seconds = seconds * 60 + *v;
  }
  return secondsToMs(seconds);
}

std::chrono::milliseconds MediaProxyRules::parseSecondsQuery(const QString &value) {
  const auto v = parseFiniteReal(value);
  return v ? secondsToMs(*v) : std::chrono::milliseconds(0);
}

QString MediaProxyRules::contentTypeForPath(const QString &path) {
  static const std::pair<const char *, const char *> table[] = {{".m3u8", "application/x-mpegURL"},
                                                                {".m3u", "application/x-mpegURL"},
                                                                {".mp4", "video/mp4"},
                                                                {".m4v", "video/mp4"},
                                                                {".m4s", "video/mp4"},
                                                                {".ts", "video/mp2t"},
                                                                {".mkv", "video/x-matroska"},
                                                                {".vtt", "text/vtt"},
                                                                {".srt", "application/x-subrip"},
                                                                {".aac", "audio/aac"}};
  const QString lower = path.toLower();
  for (const auto &[suffix, type] : table)
    if (lower.endsWith(QLatin1String(suffix)))
      return QString::fromLatin1(type);
  return QStringLiteral("application/octet-stream");
}

bool MediaProxyRules::isSubtitleFile(const QString &path) {
  const QString lower = path.toLower();
  return lower.endsWith(QLatin1String(".srt")) || lower.endsWith(QLatin1String(".vtt"));
}

// Searches the whole address, so a query after the file name does not hide the extension. The
// address is matched in its given case, the type in any case.
bool MediaProxyRules::isHlsResponse(const QString &url, const QString &contentType) {
  return url.contains(QLatin1String(".m3u8")) || url.contains(QLatin1String(".m3u")) ||
         contentType.toLower().contains(QLatin1String("mpegurl"));
}

// "text/vtt" must match exactly, so callers pass the type without its parameters.
bool MediaProxyRules::isSubtitleResponse(const QString &url, const QString &contentType) {
  const QString lowerUrl = url.toLower();
  const QString type = contentType.toLower();
  return lowerUrl.contains(QLatin1String(".srt")) || lowerUrl.contains(QLatin1String(".vtt")) ||
         type.contains(QLatin1String("subrip")) || type == QLatin1String("text/vtt");
}

// Each test checks the size before it indexes. A JPEG's FF D8 is not taken for ADTS, since 0xD8 &
// 0xF0 is 0xD0.
QString MediaProxyRules::identifyByteSignature(const QByteArray &bytes) {
  const auto b = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.isEmpty())
    return QStringLiteral("empty");
  if (b(0) == 0x47)
    return QStringLiteral("mpeg-ts (0x47)");
  if (bytes.size() >= 2 && b(0) == 0xFF && (b(1) & 0xF0) == 0xF0)
    return QStringLiteral("aac-adts (0xFFFx)");
  if (bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp")
    return QStringLiteral("fmp4 (ftyp)");
  if (bytes.size() >= 2 && b(0) == 0xFF && b(1) == 0xD8)
    return QStringLiteral("jpeg (real)");
  if (bytes.size() >= 4 && b(0) == 0x89 && bytes.mid(1, 3) == "PNG")
    return QStringLiteral("png");
  return QStringLiteral("unknown (0x%1)").arg(b(0), 2, 16, QChar('0'));
}

QString MediaProxyRules::registeredExtension(const QString &path) {
  const QString lower = path.toLower();
  for (const char *ext : {".ts", ".mp4", ".mkv", ".vtt", ".srt"})
    if (lower.endsWith(QLatin1String(ext)))
      return QString::fromLatin1(ext);
  return {};
}

std::optional<qint64> MediaProxyRules::contentRangeStart(const QByteArray &contentRange) {
  static const QRegularExpression form(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = form.match(QString::fromLatin1(contentRange).trimmed());
  if (!m.hasMatch())
    return std::nullopt;
  const auto first = parseDecimalDigits(m.capturedView(1));
  const auto last = parseDecimalDigits(m.capturedView(2));
  if (!first || !last || *last < *first)
    return std::nullopt;
  return first;
}

// With size 1000, 900 to 1200 becomes 900 to 999, while a start of 1000 is refused. An empty file
// has no valid segment.
std::optional<MediaProxyRules::SegmentBounds> MediaProxyRules::virtualSegmentBounds(const QString &start,
                                                                                    const QString &end, qint64 size) {
  const auto s = parseDecimalDigits(start);
  const auto e = parseDecimalDigits(end);
  if (!s || !e || *s > *e || *s >= size)
    return std::nullopt;
  return SegmentBounds{*s, std::min(*e, size - 1)};
}

QString MediaProxyRules::singleSegmentPlaylist(const QString &url, std::optional<double> durationSeconds) {
  const double d =
      durationSeconds && std::isfinite(*durationSeconds) && *durationSeconds > 0 ? *durationSeconds : 99999.0;
  return QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:%1\n"
                        "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:%2,\n%3\n#EXT-X-ENDLIST\n")
      .arg(ceilToInt(d))
      .arg(threeDecimals(d), url);
}

// Cuts a file into segments of about 20 seconds that begin at keyframes. Timestamps are tried
// first; if they give no usable durations, byte offsets and the average bitrate are used. Returns
// nullopt for an empty file, or when the fallback has fewer than two offsets.
std::optional<MediaProxyRules::KeyframePlaylist>
MediaProxyRules::keyframePlaylist(const QString &fileUrl, qint64 size, std::optional<double> durationSeconds,
                                  const std::optional<std::vector<KeyframeInfo>> &withPts,
                                  const std::vector<qint64> &offsets) {
  constexpr qint64 ptsWrap = qint64(1) << 33;
  // In 90 kHz ticks: 20 * 90000 = 1800000.
  constexpr qint64 twentySeconds = 1800000;
  // Timestamps wrap at 33 bits. Taking the remainder twice keeps the result non-negative: from 100
  // ticks before the wrap to 100 after it is 200.
  const auto ptsDiff = [](qint64 later, qint64 earlier) { return ((later - earlier) % ptsWrap + ptsWrap) % ptsWrap; };
  const bool known = durationSeconds && std::isfinite(*durationSeconds) && *durationSeconds > 0;
  // With no known duration, 625000 bytes per second, or 5 Mbit/s, is assumed.
  const double total = known ? *durationSeconds : double(size) / 625000.0;
  if (size <= 0 || !(total > 0))
    return std::nullopt;

  KeyframePlaylist out;
  out.totalSeconds = total;
  std::vector<qint64> starts;
  std::vector<double> durations;

  if (withPts && withPts->size() >= 2) {
    std::vector<qint64> startPts;
    // The first segment starts at byte 0 and not at the first keyframe, so the file's head is
    // included.
    starts.push_back(0);
    startPts.push_back(withPts->front().pts);
    for (std::size_t i = 1; i < withPts->size(); ++i) {
      const auto &k = (*withPts)[i];
      if (ptsDiff(k.pts, startPts.back()) >= twentySeconds && k.offset > starts.back() && k.offset < size) {
        starts.push_back(k.offset);
        startPts.push_back(k.pts);
      }
    }
    bool usable = true;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
      durations.push_back(double(ptsDiff(startPts[i + 1], startPts[i])) / 90000.0);
    const double elapsed = double(ptsDiff(startPts.back(), startPts.front())) / 90000.0;
    // The last segment gets what remains: with 65 s in all and cuts at 21 s and 43 s, it lasts 22
    // s. Without a known duration its share of the bytes is used.
    durations.push_back(known ? *durationSeconds - elapsed : double(size - starts.back()) / double(size) * total);
    // One bad duration, such as a negative remainder when the timestamps run past the stated
    // length, discards the whole attempt; the lists are emptied because the fallback fills them
    // anew.
    for (double d : durations)
      usable = usable && d > 0 && std::isfinite(d);
    out.ptsTimed = usable;
    if (!usable) {
      starts.clear();
      durations.clear();
    }
  }
  if (!out.ptsTimed) {
    if (offsets.size() < 2)
      return std::nullopt;
    // Average bytes in 20 seconds: 100000000 bytes over 200 s give 10000000.
    const qint64 b = std::llround(double(size) / total * 20.0);
    starts.push_back(0);
    for (std::size_t i = 1; i < offsets.size(); ++i)
      if (offsets[i] < size && offsets[i] - starts.back() >= b && offsets[i] > starts.back())
        starts.push_back(offsets[i]);
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const qint64 next = i + 1 < starts.size() ? starts[i + 1] : size;
      durations.push_back(double(next - starts[i]) / double(size) * total);
    }
  }
  // Keeps a tiny last segment from being written as 0.000.
  durations.back() = std::max(durations.back(), 0.1);

  double largest = 0;
  for (double d : durations)
    largest = std::max(largest, d);
  out.segments = int(starts.size());
  out.text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:%1\n"
                            "#EXT-X-MEDIA-SEQUENCE:0\n")
                 .arg(ceilToInt(largest));
  for (std::size_t i = 0; i < starts.size(); ++i) {
    // Inclusive end, one byte before the next start, so segments neither overlap nor leave gaps.
    const qint64 last = (i + 1 < starts.size() ? starts[i + 1] : size) - 1;
    out.text += QStringLiteral("#EXTINF:%1,\n%2?start=%3&end=%4\n")
                    .arg(threeDecimals(durations[i]), fileUrl)
                    .arg(starts[i])
                    .arg(last);
  }
  out.text += QLatin1String("#EXT-X-ENDLIST\n");
  return out;
}

QStringList MediaProxyRules::keysNamedIn(const QString &text, const QStringList &routeKeys) {
  QStringList out;
  for (const auto &key : routeKeys)
    for (const char *prefix : {"/file/", "/stream/", "/ts-stream/", "/alt-audio/"})
      if (text.contains(QLatin1String(prefix) + key)) {
        // The break lists a key once even if it appears under several prefixes.
        out << key;
        break;
      }
  return out;
}

QString MediaProxyRules::shortenUrl(const QString &url) {
  // Decoding comes first so that an encoded "?" also marks the start of the query cut below.
  QString text = QUrl::fromPercentEncoding(url.toUtf8());
  QUrl parsed(text);
  if (parsed.isValid() && !parsed.userInfo().isEmpty()) {
    parsed.setUserInfo(QString());
    text = parsed.toString();
  }
  const qsizetype q = text.indexOf(u'?');
  if (q >= 0)
    text.truncate(q);
  if (text.size() > 160)
    text = text.left(160) + QStringLiteral("…");
  return shortenTokens(text);
}

// Keeps the first 4 of a token's 16 characters: "/stream/abcd1234efgh5678" becomes
// "/stream/abcd…".
QString MediaProxyRules::shortenTokens(const QString &text) {
  static const QRegularExpression token(
      QStringLiteral("(/(?:file|stream|ts-stream|alt-audio|synthetic)/)([a-z0-9]{4})[a-z0-9]{12}"));
  return QString(text).replace(token, QStringLiteral("\\1\\2…"));
}

} // namespace telvora
