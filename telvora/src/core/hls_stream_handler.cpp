/*
 * Plays an HLS address to a TV as one continuous transport stream, and measures a playlist's
 * length. A request gets its own upstream client; the playlist then decides between concatenated,
 * which copies segments one after another, and muxed, which joins separate video and audio while
 * preparing one segment ahead. Both can start at a time offset, skip segments that keep failing
 * and give up after five failures in a row. The seekable flag and the mux generation are shared by
 * the whole process and belong to the UI thread.
 */
#include "core/hls_stream_handler.h"

#include "core/hls_alt_audio_planner.h"
#include "core/media_proxy_rules.h"
#include "core/upstream_stream.h"
#include "telvora/cast_logger.h"
#include "utils/hls_parser.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace telvora {

namespace {

bool &dlnaSeekableFlag() {
  static bool flag = false;
  return flag;
}
// Goes up by one for each muxed stream that starts, so an older stream can tell that a newer one
// has replaced it.
int &muxGeneration() {
  static int generation = 0;
  return generation;
}
void assertStreamUiThread() {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}

QString seconds3(double s) { return QString::number(s, 'f', 3); }
QString seconds1(double s) { return QString::number(s, 'f', 1); }

QCoro::Task<void> pause(std::chrono::milliseconds ms) {
  // Lives in the coroutine's frame and so survives until the wait is over.
  QTimer t;
  t.setSingleShot(true);
  t.start(ms);
  co_await t;
}

void answer502(const std::shared_ptr<ProxyExchange> &response) {
  response->setStatus(502);
  response->send();
}

void tsHead(const std::shared_ptr<ProxyExchange> &response) {
  response->setStatus(200);
  response->setHeader("Content-Type", "video/mp2t");
  // Byte ranges are not offered on the joined stream; seeking goes through the start time instead.
  response->setHeader("Accept-Ranges", "none");
  response->setHeader("Access-Control-Allow-Origin", "*");
}

} // namespace

bool HlsStreamHandler::dlnaSeekable() {
  assertStreamUiThread();
  return dlnaSeekableFlag();
}
void HlsStreamHandler::setDlnaSeekable(bool seekable) {
  assertStreamUiThread();
  dlnaSeekableFlag() = seekable;
}
int HlsStreamHandler::muxedStreamGeneration() {
  assertStreamUiThread();
  return muxGeneration();
}

// For a master playlist the first variant is measured. A failed fetch or a master without variants
// gives no duration rather than an exception, so callers need no handler for these.
QCoro::Task<std::optional<std::chrono::milliseconds>> HlsStreamHandler::probeDuration(QString url, StringMap headers) {
  try {
    QString text = co_await upstreamClient_->fetchText(url, headers);
    if (HlsParser::isMasterPlaylist(text)) {
      const auto variants = HlsParser::extractVariants(text, url);
      if (variants.isEmpty())
        co_return std::nullopt;
      text = co_await upstreamClient_->fetchText(variants.first().url, headers, url);
    }
    co_return HlsParser::totalDuration(text);
  } catch (const std::exception &e) {
    CastLogger::debug(QStringLiteral("HlsStreamHandler: duration probe failed: %1").arg(QString::fromUtf8(e.what())));
  }
  co_return std::nullopt;
}

QCoro::Task<void> HlsStreamHandler::streamAsTransportStream(QString url, StringMap headers,
                                                            std::shared_ptr<ProxyExchange> response,
                                                            std::chrono::milliseconds startAt) {
  // This request's fetches (playlists, refreshes, segments) go on a client of its own: the
  // TV's hang-up closes it, so whatever is in flight for it ends at once, and other TVs'
  // fetches on the proxy's client go on.
  const std::shared_ptr<UpstreamClient> own = upstreamClient_->child();
  // Holds the client weakly, so the callback does not keep it alive once the request is over.
  response->onGone([weak = std::weak_ptr<UpstreamClient>(own)] {
    if (const auto c = weak.lock())
      c->close();
  });
  try {
    const QString text = co_await own->fetchText(url, headers);
    if (HlsParser::isMasterPlaylist(text)) {
      const auto variants = HlsParser::extractVariants(text, url);
      if (variants.isEmpty()) {
        answer502(response);
        co_return;
      }
      const HlsVariant v = variants.first();
      // True when the first variant names an audio group and some rendition in that group has a
      // URI. Without one, the variant's own segments can be copied as they are.
      bool altAudio = false;
      if (!v.audioGroup.isEmpty())
        for (const auto &r : HlsParser::extractAudioRenditions(text, url))
          altAudio = altAudio || (r.groupId == v.audioGroup && r.uri);
      if (altAudio) {
        // Gets the master's address, not its text: the planner fetches it again and makes its own
        // choice of variant under the height cap.
        co_await muxed(own, url, headers, response, startAt);
        co_return;
      }
      const QString variantText = co_await own->fetchText(v.url, headers, url);
      co_await concatenated(own, variantText, v.url, url, headers, response, startAt);
      co_return;
    }
    // Already a media playlist, so its address serves both as the base for segments and as the
    // route.
    co_await concatenated(own, text, url, url, headers, response, startAt);
  } catch (const std::exception &e) {
    CastLogger::error(
        QStringLiteral("HlsStreamHandler: failed to stream TS playlist: %1").arg(QString::fromUtf8(e.what())));
    // A 502 can be sent only while the headers are still unsent; after that, breaking the
    // connection is the one way left to show the failure.
    if (!response->headersSent())
      answer502(response);
    else
      response->abort();
  }
}

// Copies one segment to the TV and adds each chunk to `sent`, so a later attempt can go on where
// this one broke off. `sent` and `tvGone` are references into the caller's frame, so the caller
// must await the task before they go out of scope.
QCoro::Task<int> HlsStreamHandler::copySegment(std::shared_ptr<UpstreamClient> client, QString url, StringMap headers,
                                               QString routeUrl, std::shared_ptr<ProxyExchange> response, qint64 &sent,
                                               bool &tvGone) {
  // With 1000 bytes already delivered, the request asks for "bytes=1000-"; a first attempt sends
  // no range.
  const std::optional<QString> range =
      sent > 0 ? std::optional<QString>(QStringLiteral("bytes=%1-").arg(sent)) : std::nullopt;
  std::shared_ptr<UpstreamStream> stream = client->openStream(url, headers, routeUrl, range);
  std::weak_ptr<UpstreamStream> weak = stream;
  // Ends the transfer at the TV's hang-up, even while a read is waiting for data.
  response->onGone([weak] {
    if (auto s = weak.lock())
      s->abort();
  });
  co_await stream->head();
  const int status = stream->status();
  // A resumed attempt: 206 goes on from `sent` (its first bytes skipped when it starts
  // earlier); 200 starts over, its first `sent` bytes skipped.
  qint64 skip = 0;
  if (status == 200 && sent > 0)
    skip = sent;
  else if (status == 206 && sent > 0) {
    const auto from = MediaProxyRules::contentRangeStart(stream->header("Content-Range").value_or(QByteArray()));
    // With `sent` at 1000, a reply from byte 900 has 100 bytes to skip. One from byte 1200 would
    // leave a gap in the stream, so it counts as a failed attempt.
    if (!from || *from > sent)
      throw UpstreamError(UpstreamErrorKind::connection, QStringLiteral("206 not at byte %1").arg(sent));
    skip = sent - *from;
  } else if (status != 200) {
    while (co_await stream->next()) {
    }
    co_return status;
  }
  for (;;) {
    auto chunk = co_await stream->next();
    if (!chunk)
      break;
    if (skip > 0) {
      // The skip may span chunks: 1000 bytes against a chunk of 600 empties that chunk and leaves
      // 400 for the next.
      const qint64 n = std::min<qint64>(skip, chunk->size());
      chunk->remove(0, n);
      skip -= n;
    }
    if (chunk->isEmpty())
      continue;
    response->write(*chunk);
    sent += chunk->size();
    // False means the TV no longer takes data; the upstream transfer is dropped and the caller
    // told through tvGone.
    if (!co_await response->flush()) {
      stream->abort();
      tvGone = true;
      co_return 200;
    }
  }
  co_return 200;
}

// Sends the playlist's segments back to back, each with up to three attempts. Headers go out
// before the first segment is fetched, so a later failure can no longer change the status; a
// segment that stays unavailable is passed over.
QCoro::Task<void> HlsStreamHandler::concatenated(std::shared_ptr<UpstreamClient> client, QString playlist,
                                                 QString playlistUrl, QString routeUrl, StringMap headers,
                                                 std::shared_ptr<ProxyExchange> response,
                                                 std::chrono::milliseconds startAt) {
  const auto segments = HlsParser::extractSegments(playlist, playlistUrl);
  const qsizetype n = segments.size();
  if (n == 0) {
    answer502(response);
    co_return;
  }
  const auto total = HlsParser::totalDuration(playlist);
  qsizetype skip = 0;
  double start = 0;
  if (startAt.count() > 0) {
    const double target = double(startAt.count()) / 1000.0;
    // Skips whole segments that end at or before the target. With 6-second segments, a seek to 15
    // s skips two and starts at 12 s; a seek to exactly 12 s does the same.
    while (skip < n && start + segments[skip].duration <= target)
      start += segments[skip++].duration;
    // The target lies at or past the end: the TV gets a normal reply with an empty body.
    if (skip == n) {
      tsHead(response);
      response->send();
      co_return;
    }
    CastLogger::info(QStringLiteral("HlsStreamHandler: time seek to %1s — skipping %2/%3 segments, starting at %4s")
                         .arg(seconds1(target))
                         .arg(skip)
                         .arg(n)
                         .arg(seconds1(start)));
  }
  QList<QString> work;
  for (qsizetype i = skip; i < n; ++i)
    work.append(segments[i].url);
  tsHead(response);
  // Tells the TV the real start, which is a segment boundary and may lie before the time it asked
  // for: "npt=12.000-60.000/60.000" for the example above in a one-minute playlist.
  if (total) {
    const double t = double(total->count()) / 1000.0;
    response->setHeader("TimeSeekRange.dlna.org",
                        QStringLiteral("npt=%1-%2/%3").arg(seconds3(start), seconds3(t), seconds3(t)));
    response->setHeader("X-Seek-Range", QStringLiteral("npt=%1-%2").arg(seconds3(start), seconds3(t)));
  }
  response->startStream();
  int failedInRow = 0;
  for (qsizetype k = 0; k < work.size(); ++k) {
    // The index in the full playlist, needed for the refresh below: with 2 skipped, k = 3 is
    // segment 5.
    const qsizetype i = skip + k;
    bool ok = false;
    // Declared outside the attempts so that a retry resumes the segment instead of sending its
    // beginning twice.
    qint64 sent = 0;
    for (int attempt = 1; attempt <= 3 && !ok; ++attempt) {
      bool tvGone = false;
      try {
        const int status = co_await copySegment(client, work[k], headers, routeUrl, response, sent, tvGone);
        if (tvGone) {
          CastLogger::info(
              QStringLiteral("HlsStreamHandler: TV bağlantısı koptu (parça %1/%2)").arg(i).arg(skip + work.size()));
          co_return;
        }
        if (status == 200 || status == 206) {
          ok = true;
          break;
        }
        CastLogger::warning(
            QStringLiteral("HlsStreamHandler: parça %1 HTTP %2 (deneme %3/3)").arg(i).arg(status).arg(attempt));
        // These statuses can mean that the segment's address has expired, so the playlist is
        // fetched again and the same index read from it. Just this entry of `work` changes; later
        // segments keep their addresses until they fail themselves.
        if (status == 401 || status == 403 || status == 404 || status == 410) {
          try {
            const QString fresh = co_await client->fetchText(playlistUrl, headers, routeUrl);
            const auto again = HlsParser::extractSegments(fresh, playlistUrl);
            if (i < again.size()) {
              work[k] = again[i].url;
              CastLogger::info(
                  QStringLiteral("HlsStreamHandler: liste yenilendi, parça %1 yeni adresle denenecek").arg(i));
            }
          } catch (const std::exception &e) {
            // A failed refresh does not end the stream; the next attempt uses the old address.
            CastLogger::warning(
                QStringLiteral("HlsStreamHandler: liste yenilenemedi: %1").arg(QString::fromUtf8(e.what())));
          }
        }
      } catch (const std::exception &e) {
        CastLogger::warning(QStringLiteral("HlsStreamHandler: parça %1 hata (deneme %2/3): %3")
                                .arg(i)
                                .arg(attempt)
                                .arg(QString::fromUtf8(e.what())));
        const auto *u = dynamic_cast<const UpstreamError *>(&e);
        if (response->isGone())
          co_return;
        // The request's client has been closed, so further attempts on it would be pointless.
        if (u && u->kind() == UpstreamErrorKind::closed) {
          response->abort();
          co_return;
        }
      }
      if (response->isGone())
        co_return;
      co_await pause(retryPause_);
    }
    if (ok) {
      // Success clears the count: five scattered failures do not end the stream, five consecutive
      // ones do.
      failedInRow = 0;
      continue;
    }
    if (++failedInRow >= 5) {
      CastLogger::error(
          QStringLiteral("HlsStreamHandler: 5 parça üst üste alınamadı (son: %1); akış kesiliyor").arg(i));
      break;
    }
  }
  CastLogger::info(
      QStringLiteral("HlsStreamHandler: akış bitti (%1. parçadan itibaren %2 parça)").arg(skip).arg(work.size()));
  response->finish();
}

// Plans the pairs, sends the head and some filler, then writes joined segments while the next one
// is being prepared. The planner, the muxer and `prepare` live in this frame and running tasks use
// them, so each exit has to leave no task of `next` unfinished.
QCoro::Task<void> HlsStreamHandler::muxed(std::shared_ptr<UpstreamClient> own, QString masterUrl, StringMap headers,
                                          std::shared_ptr<ProxyExchange> response, std::chrono::milliseconds startAt) {
  // The pairs are fetched on the request's own client, so a pair in flight ends at the
  // TV's hang-up rather than at the next pair.
  HlsAltAudioPlanner planner(own.get());
  const auto plan = co_await planner.plan(headers, masterUrl);
  // Nothing has been sent yet, so a plan that cannot be made can still be answered with 502.
  if (!plan) {
    answer502(response);
    co_return;
  }
  const qsizetype pairs = plan->segments.size();
  CastLogger::info(
      QStringLiteral("HlsStreamHandler: streaming %1 alt-audio segments as concatenated muxed TS").arg(pairs));
  tsHead(response);
  qsizetype s = 0;
  if (startAt.count() > 0) {
    const double target = double(startAt.count()) / 1000.0;
    double sum = 0;
    s = -1;
    for (qsizetype i = 0; i < pairs; ++i) {
      sum += plan->segments[i].duration;
      // The first segment that ends after the target is the start: with 6-second segments, 15 s
      // gives index 2, whose end is at 18 s.
      if (sum > target) {
        s = i;
        break;
      }
    }
    // The target is at or past the end, so the reply has no body.
    if (s < 0) {
      response->send();
      co_return;
    }
    CastLogger::info(QStringLiteral("HlsStreamHandler: alt-audio time seek %1s → parça %2/%3")
                         .arg(seconds1(target))
                         .arg(s)
                         .arg(pairs));
  }
  // The time range is announced only when the application has switched it on. `before` adds up the
  // segments ahead of `s` and is thus the real starting time.
  if (dlnaSeekableFlag()) {
    double before = 0, all = 0;
    for (qsizetype i = 0; i < pairs; ++i) {
      all += plan->segments[i].duration;
      if (i < s)
        before += plan->segments[i].duration;
    }
    response->setHeader("TimeSeekRange.dlna.org",
                        QStringLiteral("npt=%1-%2/%3").arg(seconds3(before), seconds3(all), seconds3(all)));
    response->setHeader("transferMode.dlna.org", "Streaming");
  }
  // Taking a new number makes any muxed stream already running stop at its next segment.
  const int generation = ++muxGeneration();
  response->startStream();
  // Twenty transport stream null packets, 20 × 188 = 3760 bytes, which carry no content. They give
  // the TV data at once, and the flush shows whether it is still there before the first pair is
  // fetched.
  QByteArray nulls;
  for (int i = 0; i < 20; ++i) {
    QByteArray p(188, char(0xFF));
    p[0] = char(0x47);
    p[1] = char(0x1F);
    p[2] = char(0xFF);
    p[3] = char(0x10);
    nulls += p;
  }
  response->write(nulls);
  if (!co_await response->flush())
    co_return;
  HlsAltAudioSegmentMuxer muxer(&planner);
  struct Prepared {
    std::exception_ptr e;
    std::optional<RemuxedSegment> s;
  };
  // Stores a failure in the result instead of throwing it, so the loop can examine it when that
  // segment's turn comes. The captures live in the lambda object, which must therefore outlast the
  // tasks it starts.
  const auto prepare = [&muxer, plan](qsizetype index) -> QCoro::Task<Prepared> {
    Prepared p;
    try {
      p.s = co_await muxer.muxSegment(*plan, index);
    } catch (...) {
      p.e = std::current_exception();
    }
    co_return p;
  };
  std::optional<QCoro::Task<Prepared>> next = prepare(s);
  int failed = 0;
  qsizetype lastFailed = -1;
  for (qsizetype i = s;; ++i) {
    if (i >= pairs)
      break;
    // Checked before the next result is awaited; the task still running is collected after the
    // loop.
    if (failed >= 5) {
      CastLogger::error(QStringLiteral("HlsStreamHandler: 5 parça üst üste birleştirilemedi (son: %1); akış kesiliyor")
                            .arg(lastFailed));
      break;
    }
    // Segment i + 1 is started only after this wait, so the muxer handles one segment at a time
    // and in order, while preparing a segment overlaps with writing the one before it.
    Prepared p = co_await std::move(*next);
    next.reset();
    // A newer muxed stream has started. `next` is empty at this point, so returning leaves no task
    // behind.
    if (muxGeneration() != generation) {
      response->finish();
      co_return;
    }
    if (i + 1 < pairs)
      next = prepare(i + 1);
    if (p.e) {
      QString text;
      bool closed = false;
      try {
        // Rethrown to get at the type: a closed upstream client ends the stream, while other
        // errors cost just this segment.
        std::rethrow_exception(p.e);
      } catch (const UpstreamError &e) {
        text = QString::fromUtf8(e.what());
        closed = e.kind() == UpstreamErrorKind::closed;
      } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
      }
      CastLogger::warning(QStringLiteral("HlsStreamHandler: skipping segment %1 — mux failed: %2").arg(i).arg(text));
      if (closed || response->isGone()) {
        // The task ahead uses `muxer` and `prepare`, so it has to end before this frame goes.
        if (next)
          co_await std::move(*next);
        response->abort();
        co_return;
      }
      ++failed;
      lastFailed = i;
      continue;
    }
    if (!p.s->bytes.isEmpty())
      response->write(p.s->bytes);
    if (!co_await response->flush()) {
      // The TV is gone, but the task ahead still refers to this frame and is awaited first.
      if (next)
        co_await std::move(*next);
      co_return;
    }
    failed = 0;
  }
  // Set when the loop stopped after repeated failures with a segment still in preparation; its
  // result is dropped.
  if (next)
    co_await std::move(*next);
  response->finish();
}

} // namespace telvora
