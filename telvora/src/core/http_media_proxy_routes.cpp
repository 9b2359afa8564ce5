// The media proxy's dispatcher and its five routes.

#include "core/http_media_proxy.h"
#include "core/media_proxy_rules.h"
#include "core/upstream_stream.h"
#include "telvora/cast_logger.h"
#include "utils/hls_alt_audio_playlist_renderer.h"
#include "utils/hls_parser.h"
#include "utils/http10_file_server.h"
#include "utils/strict_numbers.h"
#include "utils/subtitle_converter.h"
#include "utils/ts_remuxer.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <tuple>

namespace telvora::detail {

namespace {

// Gives nullopt when the decoder reports an error, so callers can refuse the text instead of
// sending on replacement characters.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

// Up to 16 bytes as two-digit hex for the log, such as "47 40 00". The cast to unsigned char keeps
// a byte like 0xFF from being formatted as a negative number.
QString hexHead(const QByteArray &bytes) {
  QStringList parts;
  for (qsizetype i = 0; i < bytes.size() && i < 16; ++i)
    parts << QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QChar('0'));
  return parts.join(u' ');
}

// Owns a descriptor from openRegular() until it goes out of scope, so each early return closes it
// unless release() has handed it on.
struct OpenFile {
  int fd = -1;
  qint64 size = 0;
  ~OpenFile() {
    if (fd >= 0)
      ::close(fd);
  }
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor then has nothing to
  // close.
  int release() { return std::exchange(fd, -1); }
};

// Type and size come from fstat on the open descriptor, not from the path, so they describe the
// very file that will be read. When that check fails the descriptor stays in `out`, whose
// destructor closes it.
bool openRegular(const QString &path, OpenFile &out) {
  // O_CLOEXEC keeps a child process started meanwhile from inheriting the descriptor.
  out.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (out.fd < 0)
    return false;
  struct stat st {};
  if (::fstat(out.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  out.size = qint64(st.st_size);
  return true;
}

// The dispatcher's line for a request (UI thread: the token shortener's pattern).
QString requestLine(const ProxyRequest &request) {
  QString line = QStringLiteral("MediaProxy: %1 %2")
                     .arg(QString::fromLatin1(request.method), MediaProxyRules::shortenTokens(request.path));
  // shortenUrl cuts the query string, so parameters of the upstream address stay out of the log.
  if (const auto url = request.queryValue("url"))
    line += QStringLiteral(" → ") + MediaProxyRules::shortenUrl(*url);
  if (const auto range = request.header("Range"))
    line += QStringLiteral(" Range: ") + *range;
  line += QStringLiteral("\nMediaProxy: request headers:");
  for (const auto &[name, value] : request.headers.entries())
    line += QStringLiteral("\n  ") + name; // values are never logged
  return line;
}

// A local file (not a subtitle) whole or as a virtual segment, from its path and its
// segments' prefix. Any thread: it reads nothing else, and its lines go to `log`. False,
// with nothing answered, when the file cannot be opened as a regular file.
bool answerFile(const ProxyRequest &request, ProxyExchange &response, const QString &path, const QByteArray &patPmt,
                const std::function<void(const QString &)> &log) {
  OpenFile file;
  if (!openRegular(path, file))
    return false;
  const QString contentType = MediaProxyRules::contentTypeForPath(path);
  const auto startText = request.queryValue("start");
  const auto endText = request.queryValue("end");
  // Both bounds are needed for a virtual segment; with only one of them the request falls through
  // to the whole-file answer.
  if (startText && endText) {
    const auto bounds = MediaProxyRules::virtualSegmentBounds(*startText, *endText, file.size);
    if (!bounds) {
      response.setStatus(416);
      response.setHeader("Content-Range", QStringLiteral("bytes */%1").arg(file.size));
      response.send();
      return true;
    }
    // Only a segment that starts past byte 0 gets the prefix: it is cut from the middle of the
    // file, while the first one begins with the file's own head.
    const QByteArray prefix = bounds->start >= 1 ? patPmt : QByteArray();
    // Both bounds are inclusive, so 100 to 199 makes 100 bytes.
    const qint64 length = bounds->end - bounds->start + 1;
    log(QStringLiteral("MediaProxy: serving virtual segment bytes %1-%2 (%3 bytes%4)")
            .arg(bounds->start)
            .arg(bounds->end)
            .arg(length)
            .arg(prefix.isEmpty() ? QString() : QStringLiteral(" + %1B PAT/PMT").arg(prefix.size())));
    response.setStatus(200);
    // HEAD announces the same length as GET, prefix included, but the descriptor stays with `file`
    // and is closed on return.
    if (request.isHead())
      response.startStream(length + prefix.size());
    else
      response.sendSegment(prefix, file.release(), bounds->start, length);
    return true;
  }
  // The whole file, as a plain HTTP/1.0 answer with byte ranges.
  const std::optional<QByteArray> range =
      request.header("Range") ? std::optional<QByteArray>(request.header("Range")->toUtf8()) : std::nullopt;
  // The size from fstat decides which bytes a Range may cover. An empty result means the Range
  // could not be read, and the connection is then closed without a status.
  const auto answer = Http10FileServer::decide(range, file.size, contentType.toUtf8(), request.isHead());
  if (!answer) {
    log(QStringLiteral("MediaProxy: unreadable Range, connection closed"));
    response.closeWithoutAnswer();
    return true;
  }
  log(QStringLiteral("Http10FileServer: %1 %2 %3 (%4 bytes) status=%5")
          .arg(QString::fromLatin1(request.method), contentType, answer->rangeText())
          .arg(answer->bodyLength())
          .arg(answer->status));
  response.setHttp10();
  response.setStatus(answer->status);
  for (const auto &[name, value] : answer->headers)
    if (name != "Content-Length") // the server writes it from the body
      response.setHeader(QString::fromLatin1(name), QString::fromLatin1(value));
  // The descriptor is released only when there is a body to send; otherwise `file` still owns it
  // and closes it on return.
  if (answer->bodyLength() > 0)
    response.sendFile(file.release(), answer->start, answer->bodyLength());
  else
    response.send();
  return true;
}

} // namespace

// Serves /file/ requests from the shared table alone, without reading routes_. Each plain return
// leaves the response untouched, so the request still goes to dispatch() on the UI thread, which
// also produces the 404s.
void HttpMediaProxy::answerDirectly(const DirectFiles &files, const ProxyRequest &request, ProxyExchange &response) {
  if ((request.method != "GET" && request.method != "HEAD") || !request.path.startsWith(QLatin1String("/file/")))
    return;
  // A segment's HEAD answers by a stream of the UI thread's.
  if (request.isHead() && request.queryValue("start") && request.queryValue("end"))
    return;
  std::shared_ptr<const QHash<QString, DirectFiles::File>> table;
  {
    // The lock covers only the copying of the pointer. The table behind it is const, so lookup and
    // file work run unlocked, and the copy keeps it alive if files.table is replaced meanwhile.
    std::lock_guard l(files.m);
    table = files.table;
  }
  // mid(6) drops "/file/". Without a table the iterator is a mere placeholder; the next test
  // checks the table first and never compares it.
  const auto it = table ? table->constFind(request.path.mid(6)) : QHash<QString, DirectFiles::File>::const_iterator();
  if (!table || it == table->constEnd())
    return;
  // Log lines are collected here and written later on the UI thread, after the request line they
  // belong to.
  QStringList lines;
  if (!answerFile(request, response, it->path, it->patPmtPrefix, [&lines](const QString &l) { lines << l; }))
    return; // the UI thread answers 404
  // Request and lines are captured by value because the callback may run after this function has
  // returned.
  response.onUiThread([request, lines] {
    if (!CastLogger::hasSink())
      return;
    CastLogger::debug(requestLine(request));
    for (const QString &l : lines)
      CastLogger::debug(l);
  });
}

// Echoes the caller's Origin, or "*" when there is none. Since the answer differs by origin, Vary
// tells caches not to reuse it for another one. The exposed headers are those a page's script
// needs to read lengths and ranges.
void HttpMediaProxy::setCors(ProxyExchange &response, const ProxyRequest &request) const {
  const QString origin = request.header(QStringLiteral("Origin")).value_or(QString());
  response.setHeader("Access-Control-Allow-Origin", origin.isEmpty() ? QStringLiteral("*") : origin);
  response.setHeader("Vary", "Origin");
  response.setHeader("Access-Control-Allow-Methods", "GET, POST, HEAD, OPTIONS");
  response.setHeader("Access-Control-Allow-Headers", "Range, Content-Type, Accept, Accept-Encoding, Origin");
  response.setHeader("Access-Control-Expose-Headers", "Content-Length, Content-Range, Accept-Ranges");
}

// Picks a handler by path prefix and awaits it. The request is taken by value and the response is
// shared, so both live in the coroutine frame across suspensions, and `path` may safely refer into
// the request. OPTIONS is answered before any route lookup, so a preflight gets 204 even for an
// unknown key.
QCoro::Task<void> HttpMediaProxy::dispatch(ProxyRequest request, std::shared_ptr<ProxyExchange> response) {
  CastLogger::debug(requestLine(request));

  const QString &path = request.path;
  if (request.method == "OPTIONS") {
    setCors(*response, request);
    response->setStatus(204);
    response->send();
  } else if (path.startsWith(QLatin1String("/ts-stream/"))) {
    co_await handleHlsStream(request, response, path.mid(11));
  } else if (path.startsWith(QLatin1String("/alt-audio/"))) {
    co_await handleAltAudio(request, response);
  } else if (path.startsWith(QLatin1String("/stream/"))) {
    // Only the part up to the next slash is the token: "/stream/abc/x.ts" gives "abc".
    co_await handleStream(request, response, path.mid(8).section(u'/', 0, 0));
  } else if (path.startsWith(QLatin1String("/synthetic/"))) {
    handleSynthetic(request, *response, path.mid(11));
  } else if (path.startsWith(QLatin1String("/file/"))) {
    co_await handleFile(request, response, path.mid(6));
  } else {
    response->setStatus(404);
    response->send();
  }
}

// Sends stored text whole. The request is unnamed because nothing in it, Range included, changes
// the answer; the token is all that follows the prefix.
void HttpMediaProxy::handleSynthetic(const ProxyRequest &, ProxyExchange &response, const QString &token) {
  const auto content = synthetic_.value(token);
  if (!content) {
    response.setStatus(404);
    response.send();
    return;
  }
  CastLogger::debug(QStringLiteral("MediaProxy: serving synthetic content token=%1 contentType=%2 size=%3 chars")
                        .arg(token.left(4) + QStringLiteral("…"), content->contentType)
                        .arg(content->content.size()));
  response.setHttp10();
  response.setStatus(200);
  response.setHeader("Content-Type", content->contentType);
  response.send(content->content.toUtf8());
}

// Media files go to answerFile() byte for byte, while subtitles are read whole, converted and sent
// as text. Failures in reading or decoding a subtitle are thrown to the awaiting caller, not
// answered here.
QCoro::Task<void> HttpMediaProxy::handleFile(ProxyRequest request, std::shared_ptr<ProxyExchange> response,
                                             QString key) {
  // Most of these the server's thread has answered already (answerDirectly); here come a
  // segment's HEAD, subtitles, and keys or files that are not (or no longer) there.
  const auto route = routes_.value(key);
  const auto notFound = [&] {
    response->setStatus(404);
    setCors(*response, request);
    response->send();
  };
  // A key that belongs to another kind of route is treated as unknown, so it cannot be served as a
  // file path.
  if (!route || route->type != RouteType::localFile) {
    notFound();
    co_return;
  }
  const QString path = route->url;
  if (!MediaProxyRules::isSubtitleFile(path)) {
    if (!answerFile(request, *response, path, route->patPmtPrefix, [](const QString &l) { CastLogger::debug(l); }))
      notFound();
    co_return;
  }
  OpenFile file;
  // This call only sorts out missing and non-regular files, which end as a 404; the text itself is
  // read through QFile below.
  if (!openRegular(path, file)) {
    notFound();
    co_return;
  }
  QFile f(path);
  // The whole file is held in memory, hence the size limit before readAll().
  if (!f.open(QIODevice::ReadOnly) || f.size() > UpstreamClient::kTextLimit)
    throw std::runtime_error("subtitle file unreadable or too large");
  auto text = decodeUtf8(f.readAll());
  if (!text)
    throw std::runtime_error("subtitle file is not UTF-8");
  const bool srt = SubtitleConverter::isSrt(*text);
  CastLogger::debug(QStringLiteral("MediaProxy: local subtitle file (%1 chars, isSrt=%2)")
                        .arg(text->size())
                        .arg(srt ? "true" : "false"));
  // Conversion comes before the timestamp map test, so that test and the type check below see the
  // text as it will be sent.
  if (srt) {
    *text = SubtitleConverter::srtToVtt(*text);
    CastLogger::debug(QStringLiteral("MediaProxy: converted local SRT → VTT"));
  }
  if (text->contains(QLatin1String("X-TIMESTAMP-MAP")))
    *text = SubtitleConverter::stripTimestampMap(*text);
  setCors(*response, request);
  response->setStatus(200);
  // The type follows the final text and not the file name: a file without the WEBVTT header after
  // any leading space goes out as text/srt.
  response->setHeader("Content-Type", SubtitleConverter::withoutLeadingSpace(*text).startsWith(QLatin1String("WEBVTT"))
                                          ? QStringLiteral("text/vtt")
                                          : QStringLiteral("text/srt"));
  response->send(text->toUtf8());
  co_return;
}

// Relays one upstream resource of a remote route. Complete playlists and subtitles are collected,
// rewritten and sent as text; all else is passed on chunk by chunk, through the DVB table stripper
// if the route asks for it. Status and type come from upstream, with the exceptions below.
QCoro::Task<void> HttpMediaProxy::handleStream(ProxyRequest request, std::shared_ptr<ProxyExchange> response,
                                               QString token) {
  const auto route = routes_.value(token);
  if (!route || route->type != RouteType::remote || !upstreamClient_) {
    response->setStatus(404);
    setCors(*response, request);
    response->send();
    co_return;
  }
  const auto urlParam = request.queryValue("url");
  // A `url` must already be in the route's allowed set. Rewriting a playlist further down adds
  // addresses to that set through allow(), which is how the requests that follow from the playlist
  // get through.
  if (urlParam && !route->allowed.contains(*urlParam)) {
    CastLogger::warning(QStringLiteral("MediaProxy: url not written for this route — refused: ") +
                        MediaProxyRules::shortenUrl(*urlParam));
    response->setStatus(403);
    setCors(*response, request);
    response->send();
    co_return;
  }
  const QString upstreamUrl = urlParam.value_or(route->url);
  // Local copies outlive the suspensions below: the client stays usable, and `alive` tells after a
  // co_await whether the proxy's members may still be touched.
  const std::shared_ptr<UpstreamClient> client = upstreamClient_;
  const auto alive = alive_;
  // The player's Range goes upstream unchanged, so upstream decides between 200 and 206.
  std::shared_ptr<UpstreamStream> upstream =
      client->openStream(upstreamUrl, route->headers, route->url, request.header("Range"));
  std::weak_ptr<UpstreamStream> weak = upstream;
  // When the player leaves, the upstream transfer is stopped too. The weak pointer keeps this
  // callback from holding the stream alive by itself.
  response->onGone([weak] {
    if (auto u = weak.lock())
      u->abort();
  });
  try {
    co_await upstream->head();
  } catch (const UpstreamError &e) {
    // The player's leaving aborts the upstream, which can surface here as an error; nobody is left
    // to receive a 502.
    if (response->isGone())
      co_return;
    CastLogger::warning(QStringLiteral("MediaProxy: upstream failed: %1 url=%2")
                            .arg(QString::fromUtf8(e.what()), MediaProxyRules::shortenUrl(upstreamUrl)));
    response->setStatus(502);
    setCors(*response, request);
    response->send();
    co_return;
  }
  if (!*alive)
    co_return;
  const int status = upstream->status();
  setCors(*response, request);
  response->setStatus(status);
  const QString upstreamType = QString::fromUtf8(upstream->header("Content-Type").value_or(QByteArray()));
  const auto upstreamLength = upstream->header("Content-Length");
  CastLogger::debug(QStringLiteral("MediaProxy: upstream %1 type=%2 len=%3 url=%4")
                        .arg(status)
                        .arg(upstreamType.isEmpty() ? QStringLiteral("-") : upstreamType)
                        .arg(upstreamLength ? QString::fromLatin1(*upstreamLength) : QStringLiteral("-"))
                        .arg(MediaProxyRules::shortenUrl(upstreamUrl)));
  QString type = upstreamType;
  // Applies only to addresses passed as `url`; the route's own address keeps its type. The new
  // type also counts in the tests below, so such a segment goes through the stripper when the
  // route wants that.
  if (urlParam && upstreamType.section(u'/', 0, 0).trimmed().toLower() == QLatin1String("image")) {
    type = QStringLiteral("video/mp2t");
    CastLogger::warning(
        QStringLiteral("MediaProxy: upstream returned %1 for a media segment — rewriting Content-Type to "
                       "video/mp2t. url=%2")
            .arg(upstreamType, MediaProxyRules::shortenUrl(upstreamUrl)));
  }
  if (!type.isEmpty())
    response->setHeader("Content-Type", type);
  // Byte ranges are advertised only when upstream has itself answered with one.
  if (const auto cr = upstream->header("Content-Range")) {
    response->setHeader("Content-Range", QString::fromLatin1(*cr));
    response->setHeader("Accept-Ranges", "bytes");
  }
  // Parameters are dropped before comparing: "video/MP2T; x=1" becomes "video/mp2t".
  const QString typeOnly = type.section(u';', 0, 0).trimmed().toLower();
  const bool isTs = typeOnly == QLatin1String("video/mp2t");
  const bool subtitle = MediaProxyRules::isSubtitleResponse(upstreamUrl, typeOnly);
  const bool playlist = MediaProxyRules::isHlsResponse(upstreamUrl, typeOnly);
  const bool strip = isTs && route->stripDvbTables;

  // Players ask for "bytes=0-" even for playlists: a 206 that holds the whole text counts
  // as the text itself, or its relative URIs would point at the proxy.
  bool whole = status == 200;
  if (status == 206 && (subtitle || playlist))
    if (const auto cr = upstream->header("Content-Range")) {
      // "bytes 0-999/1000" is whole, as 999 + 1 equals 1000; "bytes 0-499/1000" is not. An unknown
      // total, "*", does not match and counts as partial.
      static const QRegularExpression all(QStringLiteral("^bytes 0-(\\d+)/(\\d+)$"));
      const auto m = all.match(QString::fromLatin1(*cr).trimmed());
      whole = m.hasMatch() && m.captured(1).toLongLong() + 1 == m.captured(2).toLongLong();
    }
  if ((subtitle || playlist) && whole) {
    // The text sent may differ in length from what upstream's range described, so it goes out as a
    // plain 200 without range headers.
    if (status == 206) {
      response->setStatus(200);
      response->removeHeader("Content-Range");
      response->removeHeader("Accept-Ranges");
    }
    QByteArray body;
    while (auto chunk = co_await upstream->next()) {
      body += *chunk;
      // Checked after each chunk, so a body with no announced length cannot grow past the limit by
      // more than one chunk.
      if (body.size() > UpstreamClient::kTextLimit)
        throw UpstreamError(UpstreamErrorKind::tooLarge, {});
    }
    // baseUrl_ is read further down, so the proxy must still exist after the last suspension.
    if (!*alive)
      co_return;
    auto text = decodeUtf8(body);
    if (!text)
      throw std::runtime_error("upstream text is not UTF-8");
    // Subtitle is tested before playlist, so a response that matches both is handled as a
    // subtitle.
    if (subtitle) {
      const bool srt = SubtitleConverter::isSrt(*text);
      const bool map = text->contains(QLatin1String("X-TIMESTAMP-MAP"));
      CastLogger::debug(QStringLiteral("MediaProxy: subtitle response (%1 chars, isSrt=%2, hasTimestampMap=%3)")
                            .arg(text->size())
                            .arg(srt ? "true" : "false", map ? "true" : "false"));
      if (srt) {
        *text = SubtitleConverter::srtToVtt(*text);
        CastLogger::debug(QStringLiteral("MediaProxy: converted SRT → VTT"));
      }
      if (map) {
        CastLogger::debug(QStringLiteral("MediaProxy: stripping X-TIMESTAMP-MAP from VTT"));
        *text = SubtitleConverter::stripTimestampMap(*text);
      }
      response->setHeader("Content-Type", "text/vtt");
      response->send(text->toUtf8());
      co_return;
    }
    // Address and type only suggest a playlist; the text's first characters decide. Anything else
    // is sent as the bytes received.
    if (SubtitleConverter::withoutLeadingSpace(*text).startsWith(QLatin1String("#EXTM3U"))) {
      // upstreamUrl is the base for the playlist's relative URIs, and the callback enters the
      // addresses it is given in the route's allowed set for the requests to come.
      const QString rewritten = HlsParser::rewritePlaylist(*text, upstreamUrl, baseUrl_, token,
                                                           [&route](const QString &u) { route->allow(u); });
      CastLogger::info(QStringLiteral("MediaProxy: rewritten HLS playlist (%1 chars)").arg(rewritten.size()));
      response->setHeader("Content-Type", "application/x-mpegURL");
      response->send(rewritten.toUtf8());
    } else {
      response->startStream();
      response->write(body);
      response->finish();
    }
    co_return;
  }

  // From here on only locals are used, no members of the proxy, so the waits below need no `alive`
  // check. The length is withheld when stripping, since dropped packets would make upstream's
  // Content-Length too large.
  const bool altered = strip || subtitle || playlist;
  std::optional<qint64> length;
  if (!altered && upstreamLength)
    if (const auto n = parseDecimalDigits(QString::fromLatin1(*upstreamLength)))
      length = *n;
  response->startStream(length);
  // The headers are out; a HEAD ends without reading the upstream body.
  if (request.isHead())
    co_return;
  // One stripper serves the whole body, because it carries state from chunk to chunk until
  // flush().
  std::optional<TsDvbStripper> stripper;
  if (strip)
    stripper.emplace();
  bool first = true;
  try {
    while (auto chunk = co_await upstream->next()) {
      // Skipping empty chunks lets the first-bytes log line show real data.
      if (chunk->isEmpty())
        continue;
      if (first) {
        first = false;
        CastLogger::debug(QStringLiteral("MediaProxy: first bytes of %1 body — %2 (%3b in chunk) url=%4")
                              .arg(MediaProxyRules::identifyByteSignature(*chunk), hexHead(*chunk))
                              .arg(chunk->size())
                              .arg(MediaProxyRules::shortenUrl(upstreamUrl)));
      }
      const QByteArray out = stripper ? stripper->process(*chunk) : *chunk;
      if (!out.isEmpty()) {
        response->write(out);
        // Waiting here before the next read ties the upstream's pace to the player's. A false
        // result ends the relay and the upstream transfer with it.
        if (!co_await response->flush()) {
          upstream->abort();
          co_return;
        }
      }
    }
  } catch (const UpstreamError &e) {
    // The status has already been sent, so a 502 is no longer possible. Aborting instead of
    // finishing lets the player see that the body is incomplete.
    upstream->abort();
    CastLogger::warning(QStringLiteral("MediaProxy: upstream body broke off: %1 url=%2")
                            .arg(QString::fromUtf8(e.what()), MediaProxyRules::shortenUrl(upstreamUrl)));
    response->abort();
    co_return;
  }
  if (stripper) {
    // Whatever the stripper still holds must be written before finish(), or the end of the stream
    // would be lost.
    response->write(stripper->flush());
    const QString text = QStringLiteral("MediaProxy: TS stripper kept=%1 dropped=%2 hasPAT=%3 firstPids=[%4] url=%5")
                             .arg(stripper->kept())
                             .arg(stripper->dropped())
                             .arg(stripper->sawPat() ? "true" : "false", stripper->firstPidsText(),
                                  MediaProxyRules::shortenUrl(upstreamUrl));
    if (stripper->dropped() == 0)
      CastLogger::debug(text);
    else
      CastLogger::info(text);
  }
  response->finish();
}

// Starts an HLS source as one continuous transport stream at a time offset. Without a handler the
// answer is 503, before the token is even looked up.
QCoro::Task<void> HttpMediaProxy::handleHlsStream(ProxyRequest request, std::shared_ptr<ProxyExchange> response,
                                                  QString token) {
  if (!hlsStreamHandler_) {
    response->setStatus(503);
    response->send();
    co_return;
  }
  const auto route = routes_.value(token);
  if (!route || route->type != RouteType::hlsStream) {
    response->setStatus(404);
    setCors(*response, request);
    response->send();
    co_return;
  }
  // A probe gets fixed headers without starting a stream. "none" says that byte ranges do not work
  // here; seeking goes by time.
  if (request.isHead()) {
    response->setStatus(200);
    response->setHeader("Content-Type", "video/mp2t");
    response->setHeader("Accept-Ranges", "none");
    setCors(*response, request);
    response->send();
    co_return;
  }
  auto seek = request.header("TimeSeekRange.dlna.org");
  if (!seek)
    seek = request.header("X-Seek-Range");
  std::chrono::milliseconds offset = MediaProxyRules::parseTimeSeekRange(seek);
  // The query value steps in whenever the headers gave zero, whether absent, unreadable or really
  // zero: with no header, "t=90" gives 90000 ms.
  if (offset.count() == 0)
    if (const auto t = request.queryValue("t"))
      offset = MediaProxyRules::parseSecondsQuery(*t);
  // The listener is told only when a seek header was present; a start taken from `t` alone is not
  // reported.
  if (seek && onTimeSeek())
    onTimeSeek()(offset);
  CastLogger::info(
      QStringLiteral("MediaProxy: ts-stream request (TimeSeekRange=%1, Range=%2, startAt=%3s)")
          .arg(seek.value_or(QStringLiteral("none")), request.header("Range").value_or(QStringLiteral("none")))
          .arg(offset.count() / 1000));
  // The copies keep client and handler alive in the coroutine frame until the stream ends, even if
  // the proxy lets go of its members.
  const auto keep = std::make_pair(upstreamClient_, hlsStreamHandler_);
  co_await keep.second->streamAsTransportStream(route->url, route->headers, response, offset);
}

// Paths have the form /alt-audio/token/name, so three parts are needed. The master playlist points
// to the variant, the variant lists numbered segments, and each segment is muxed when it is asked
// for.
QCoro::Task<void> HttpMediaProxy::handleAltAudio(ProxyRequest request, std::shared_ptr<ProxyExchange> response) {
  const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
  if (parts.size() < 3) {
    response->setStatus(404);
    response->send();
    co_return;
  }
  const QString token = parts[1];
  const QString name = parts[2];
  const auto route = routes_.value(token);
  if (!route || route->type != RouteType::altAudioMuxed || !route->altAudioPlan) {
    CastLogger::warning(QStringLiteral("MediaProxy: alt-audio route not found — token=%1 (filename=%2, registered "
                                       "tokens: %3 routes)")
                            .arg(token.left(4) + QStringLiteral("…"), name)
                            .arg(routes_.size()));
    response->setStatus(404);
    setCors(*response, request);
    response->send();
    co_return;
  }
  // The plan is copied, so it outlasts the wait for the muxer even if the route is removed
  // meanwhile.
  const HlsAltAudioPlan plan = *route->altAudioPlan;
  const QString base = baseUrl_ + QStringLiteral("/alt-audio/") + token;
  if (name == QLatin1String("master.m3u8") || name == QLatin1String("variant.m3u8")) {
    const QString text = name == QLatin1String("master.m3u8")
                             ? HlsAltAudioPlaylistRenderer::renderMaster(plan, base + QStringLiteral("/variant.m3u8"))
                             : HlsAltAudioPlaylistRenderer::renderVariant(
                                   [&](qsizetype i) { return base + QStringLiteral("/seg%1.ts").arg(i); }, plan);
    const QByteArray bytes = text.toUtf8();
    CastLogger::debug(QStringLiteral("MediaProxy: alt-audio %1 → %2b").arg(name).arg(bytes.size()));
    setCors(*response, request);
    response->setStatus(200);
    response->setHeader("Content-Type", "application/x-mpegURL");
    response->send(bytes);
    co_return;
  }
  std::optional<qint64> index;
  // "seg12.ts" has 8 characters, so mid(3, 2) gives "12". Both affixes fit without overlapping, so
  // the name has at least 6 characters and the length is never negative.
  if (name.startsWith(QLatin1String("seg")) && name.endsWith(QLatin1String(".ts")))
    index = parseDecimalDigits(QStringView(name).mid(3, name.size() - 6));
  // The upper bound keeps the index within the range of an int.
  if (!index || *index > std::numeric_limits<int>::max()) {
    response->setStatus(404);
    setCors(*response, request);
    response->send();
    co_return;
  }
  if (!altAudioMuxer_) {
    response->setStatus(500);
    response->send();
    co_return;
  }
  try {
    // Muxing suspends, so the muxer and the objects beside it are held by copies, and the call
    // goes through the copy instead of the member.
    const auto keep = std::make_tuple(upstreamClient_, plannerClient_, altAudioPlanner_, altAudioMuxer_);
    const RemuxedSegment s = co_await std::get<3>(keep)->muxSegment(plan, qsizetype(*index));
    CastLogger::debug(
        QStringLiteral("MediaProxy: alt-audio seg%1.ts → %2b (packets=%3, video=%4, audio=%5, dropped=%6)")
            .arg(*index)
            .arg(s.bytes.size())
            .arg(s.packets)
            .arg(s.video)
            .arg(s.audio)
            .arg(s.dropped));
    setCors(*response, request);
    response->setStatus(200);
    response->setHeader("Content-Type", "video/mp2t");
    response->send(s.bytes);
  } catch (const std::exception &e) {
    CastLogger::error(
        QStringLiteral("MediaProxy: alt-audio segment %1 mux failed: %2").arg(*index).arg(QString::fromUtf8(e.what())));
    // If the failure came after the headers went out, the status can no longer change and the
    // error is only logged.
    if (!response->headersSent()) {
      response->setStatus(502);
      response->send();
    }
  }
}

} // namespace telvora::detail
