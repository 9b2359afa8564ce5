/*
 * Reads HLS playlists as lines of text and rewrites them for the proxy, keeping no state between
 * calls. Variants and audio renditions come from a master playlist, segments and the total
 * duration from a media playlist. Addresses found on the way pass through resolveUrl, so results
 * do not depend on the playlist's own location. rewritePlaylist keeps the text in its order and
 * replaces only the addresses that the proxy should fetch.
 */
#include "utils/hls_parser.h"

#include "utils/strict_numbers.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace telvora {

namespace {

// Splits at line feeds only, so a CRLF playlist keeps its carriage returns and the readers trim
// each line.
QStringList playlistLines(const QString &text) { return text.split(u'\n'); }

bool isHttpUrl(const QString &url) {
  return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

} // namespace

bool HlsParser::isMasterPlaylist(const QString &text) {
  return text.contains(QLatin1String("#EXT-X-STREAM-INF")) || text.contains(QLatin1String("#EXT-X-I-FRAME-STREAM-INF"));
}

bool HlsParser::isCompletePlaylist(const QString &text) { return text.contains(QLatin1String("#EXT-X-ENDLIST")); }

// Takes the part before the comma: "9.009,title" gives 9.009. Unreadable, zero and negative values
// give 0.
double HlsParser::readDuration(QStringView text) {
  const qsizetype comma = text.indexOf(u',');
  const auto value = parseFiniteReal((comma < 0 ? text : text.left(comma)).trimmed());
  return value && *value > 0 ? *value : 0.0;
}

// Without the end marker more segments may follow, so a sum would be too short and nullopt is
// returned.
std::optional<std::chrono::milliseconds> HlsParser::totalDuration(const QString &text) {
  if (!isCompletePlaylist(text))
    return std::nullopt;
  double sum = 0;
  for (const auto &raw : playlistLines(text)) {
    const QString line = raw.trimmed();
    if (line.startsWith(QLatin1String("#EXTINF:")))
      sum += readDuration(QStringView(line).mid(8));
  }
  // The negated comparison also rejects NaN, and the upper bound keeps the milliseconds within the
  // integer range.
  if (!(sum > 0) || !std::isfinite(sum) || sum > 1e12)
    return std::nullopt;
  return std::chrono::milliseconds(std::llround(sum * 1000.0));
}

// An attribute that is absent or lacks its closing quote gives nullopt, while an empty pair of
// quotes gives an empty string. Commas inside the quotes are kept.
std::optional<QString> HlsParser::quotedAttribute(const QString &line, QLatin1StringView name) {
  const QString key = name + QLatin1String("=\"");
  const qsizetype at = line.indexOf(key);
  if (at < 0)
    return std::nullopt;
  const qsizetype start = at + key.size();
  const qsizetype end = line.indexOf(u'"', start);
  if (end < 0)
    return std::nullopt;
  return line.mid(start, end - start);
}

// The order of the tests matters, since "//host/x" also starts with a single slash. That form
// borrows only the scheme; "/x" borrows scheme, host and any non-default port, so a base on port
// 8080 keeps it. In these cases the given text is kept exactly, without QUrl encoding it again;
// other relative forms are left to QUrl.
QString HlsParser::resolveUrl(const QString &uri, const QString &baseUrl) {
  if (isHttpUrl(uri))
    return uri;
  const QUrl base(baseUrl);
  if (uri.startsWith(QLatin1String("//")))
    return base.scheme() + u':' + uri;
  if (uri.startsWith(u'/')) {
    QString out = base.scheme() + QLatin1String("://") + base.host(QUrl::FullyEncoded);
    const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
    if (base.port() >= 0 && base.port() != defaultPort)
      out += u':' + QString::number(base.port());
    return out + uri;
  }
  return base.resolved(QUrl(uri)).toString(QUrl::FullyEncoded);
}

QList<HlsVariant> HlsParser::extractVariants(const QString &text, const QString &baseUrl) {
  QList<HlsVariant> out;
  const QStringList lines = playlistLines(text);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = lines[i].trimmed();
    if (!line.startsWith(QLatin1String("#EXT-X-STREAM-INF:")))
      continue;
    HlsVariant v;
    const qsizetype bw = line.indexOf(QLatin1String("BANDWIDTH="));
    if (bw >= 0)
      v.bandwidth = leadingDigitsValue(QStringView(line).mid(bw + 10));
    v.audioGroup = quotedAttribute(line, QLatin1StringView("AUDIO")).value_or(QString());
    // The variant's address is the next line that is neither blank nor a comment or tag. A variant
    // for which none follows is dropped.
    for (qsizetype j = i + 1; j < lines.size(); ++j) {
      const QString next = lines[j].trimmed();
      if (next.isEmpty() || next.startsWith(u'#'))
        continue;
      v.url = resolveUrl(next, baseUrl);
      break;
    }
    if (!v.url.isEmpty())
      out.append(v);
  }
  // Highest bandwidth first, so the first entry is the best variant; equal bandwidths keep their
  // playlist order.
  std::stable_sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.bandwidth > b.bandwidth; });
  return out;
}

QList<HlsAudioRendition> HlsParser::extractAudioRenditions(const QString &text, const QString &baseUrl) {
  static const QRegularExpression defaultRe(QStringLiteral("DEFAULT=(YES|NO)"));
  QList<HlsAudioRendition> out;
  for (const auto &raw : playlistLines(text)) {
    const QString line = raw.trimmed();
    if (!line.startsWith(QLatin1String("#EXT-X-MEDIA:")) || !line.contains(QLatin1String("TYPE=AUDIO")))
      continue;
    HlsAudioRendition r;
    r.groupId = quotedAttribute(line, QLatin1StringView("GROUP-ID")).value_or(QString());
    r.name = quotedAttribute(line, QLatin1StringView("NAME")).value_or(QString());
    // A rendition without a URI is still listed, with uri left unset. In HLS this means the audio
    // is carried in the variant's own stream.
    if (const auto uri = quotedAttribute(line, QLatin1StringView("URI")))
      r.uri = resolveUrl(*uri, baseUrl);
    const auto m = defaultRe.match(line);
    r.isDefault = m.hasMatch() && m.captured(1) == QLatin1String("YES");
    out.append(r);
  }
  return out;
}

// A line counts as a segment only when a duration tag announced it. The duration is held until the
// address arrives and then cleared, so it cannot be used for a second line.
QList<HlsSegment> HlsParser::extractSegments(const QString &text, const QString &baseUrl) {
  QList<HlsSegment> out;
  bool pending = false;
  double duration = 0;
  for (const auto &raw : playlistLines(text)) {
    const QString line = raw.trimmed();
    if (line.isEmpty())
      continue;
    if (line.startsWith(QLatin1String("#EXTINF:"))) {
      duration = readDuration(QStringView(line).mid(8));
      pending = true;
    } else if (pending && line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
    } else if (pending && !line.startsWith(u'#')) {
      out.append({duration, resolveUrl(line, baseUrl)});
      pending = false;
      duration = 0;
    } else {
      pending = false;
    }
  }
  return out;
}

QList<QString> HlsParser::extractSegmentUrls(const QString &text, const QString &baseUrl) {
  QList<QString> out;
  for (const auto &s : extractSegments(text, baseUrl))
    out.append(s.url);
  return out;
}

// Leaves the same characters unescaped as JavaScript's encodeURIComponent. Since "&", "=" and "?"
// are encoded, an upstream query stays inside the single url parameter.
QString HlsParser::encodeComponent(const QString &text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

// Sends segment, variant and tag addresses through the proxy route for this token. The optional
// callback receives each upstream address as it is written, before encoding. Lines that need no
// change are copied untouched, including their whitespace.
QString HlsParser::rewritePlaylist(const QString &text, const QString &playlistUrl, const QString &proxyBaseUrl,
                                   const QString &token, const std::function<void(const QString &)> &wrote) {
  static const QLatin1StringView uriTags[] = {
      QLatin1StringView("#EXT-X-KEY:"),         QLatin1StringView("#EXT-X-MAP:"),
      QLatin1StringView("#EXT-X-MEDIA:"),       QLatin1StringView("#EXT-X-I-FRAME-STREAM-INF:"),
      QLatin1StringView("#EXT-X-SESSION-KEY:"), QLatin1StringView("#EXT-X-SESSION-DATA:")};
  const QString routeBase = proxyBaseUrl + QLatin1String("/stream/") + token;
  const auto proxied = [&](const QString &upstream, const QString &prefix) {
    if (wrote)
      wrote(upstream);
    return prefix + QLatin1String("?url=") + encodeComponent(upstream);
  };
  // Both flags describe the line being waited for: expectUri after a variant or duration tag,
  // segmentUri only after a duration tag. They are cleared together once the address is handled.
  bool expectUri = false;
  bool segmentUri = false;
  int n = 0;
  QStringList out;
  for (const auto &line : playlistLines(text)) {
    if (line.trimmed().isEmpty()) {
      out << line;
    } else if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:")) || line.startsWith(QLatin1String("#EXTINF:"))) {
      out << line;
      expectUri = true;
      segmentUri = line.startsWith(QLatin1String("#EXTINF:"));
    } else if (expectUri && line.startsWith(QLatin1String("#EXT-X-BYTERANGE:"))) {
      // expectUri stays set, because a byte range may stand between the duration and the address.
      out << line;
    } else if (std::any_of(std::begin(uriTags), std::end(uriTags), [&](auto t) { return line.startsWith(t); })) {
      // This branch leaves expectUri alone too, so a key or map tag between a duration and its
      // segment does not stop the segment from being rewritten.
      const auto value = quotedAttribute(line, QLatin1StringView("URI"));
      const QString upstream = value ? resolveUrl(*value, playlistUrl) : QString();
      // Tags without a URI, and addresses that do not resolve to http or https such as inline
      // data: keys, are copied as they are.
      if (!value || !isHttpUrl(upstream)) {
        out << line;
      } else {
        QString rewritten = line;
        const QString from = QLatin1String("URI=\"") + *value + u'"';
        // Replaces just the first quoted URI value by position, so the other attributes keep their
        // text and order.
        rewritten.replace(rewritten.indexOf(from), from.size(),
                          QLatin1String("URI=\"") + proxied(upstream, routeBase) + u'"');
        out << rewritten;
      }
    } else if (expectUri && line.startsWith(u'#')) {
      out << line;
      expectUri = segmentUri = false;
    } else if (expectUri) {
      const QString upstream = resolveUrl(line.trimmed(), playlistUrl);
      if (!isHttpUrl(upstream)) {
        out << line;
      } else if (segmentUri) {
        // Only rewritten segments are counted, starting at 1, so the third one gets "/seg3.ts"
        // whatever its upstream name is.
        ++n;
        out << proxied(upstream, routeBase + QLatin1String("/seg") + QString::number(n) + QLatin1String(".ts"));
      } else {
        out << proxied(upstream, routeBase);
      }
      expectUri = segmentUri = false;
    } else {
      out << line;
    }
  }
  return out.join(u'\n');
}

} // namespace telvora
