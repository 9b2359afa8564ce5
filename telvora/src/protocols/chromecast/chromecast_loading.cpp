/*
 * Loads one media item on the receiver: it starts the local proxy, obtains an address for the
 * source, sends LOAD with it and waits until the receiver's statuses show success or failure.
 * Remote HLS gets up to two attempts, first passed through as it is and then with alternative
 * audio muxed in; other media go through the transformer and get one. The session can be destroyed
 * or disposed during a wait, so the coroutines keep a copy of alive_ and test it before they go
 * on. failLoad_ lets a lost connection or a disposal end the wait early.
 */
#include "telvora/chromecast_session.h"

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/load_status_wait.h"
#include "utils/one_shot.h"

#include <QUrl>

namespace telvora {

namespace {
QString contentTypeOf(CastMediaType type) {
  switch (type) {
  case CastMediaType::hls:
    return QStringLiteral("application/x-mpegURL");
  case CastMediaType::mp4:
    return QStringLiteral("video/mp4");
  case CastMediaType::mkv:
    return QStringLiteral("video/x-matroska");
  case CastMediaType::mpegTs:
    return QStringLiteral("video/mp2t");
  }
  return {};
}

// The second path segment of the URL when it has two, else its last one.
QString routeKeyOf(const QString &url) {
  // Skipping empty parts keeps the leading slash from counting as a segment: /a/b/c.ts gives b, /a
  // gives a, and a bare / gives an empty key.
  const QStringList segments = QUrl(url).path().split('/', Qt::SkipEmptyParts);
  if (segments.size() >= 2)
    return segments[1];
  return segments.isEmpty() ? QString() : segments.last();
}

const QString bareLabel = QStringLiteral("bare (no muxer, no DVB stripper)");
const QString muxedLabel = QStringLiteral("muxed alt-audio + DVB stripper");
} // namespace

QCoro::Task<void> ChromecastSession::loadMedia(CastMedia media) {
  if (!transportId_)
    throw StateError(QStringLiteral("Not connected. Call connect() first."));
  // A second call during a load returns normally without loading anything, so its completion does
  // not mean that its media is playing.
  if (loading_) {
    CastLogger::warning(QStringLiteral("Chromecast: loadMedia called while already loading — ignoring"));
    co_return;
  }
  // The proxy is made on the first load and kept for later ones. The factory may return null,
  // which the next check catches.
  if (!proxy_)
    proxy_ = std::shared_ptr<MediaProxy>(proxyFactory_());
  if (!proxy_) {
    CastLogger::error(QStringLiteral("Chromecast: MediaProxy yok — no media server is installed, nothing loaded"));
    throw CastException(QStringLiteral("MediaProxy yok"));
  }
  // The flag is shared with the session, whose destructor clears it. The copy outlives the
  // session, so it can be read after a wait when the members may be gone.
  const auto alive = alive_;
  loading_ = true;
  try {
    co_await runLoad(std::move(media));
  } catch (...) {
    if (*alive)
      loading_ = false;
    throw;
  }
  if (*alive)
    loading_ = false;
}

QCoro::Task<void> ChromecastSession::runLoad(CastMedia media) {
  const auto alive = alive_;
  // A local owner keeps the proxy alive across the waits below, even if the session is destroyed
  // meanwhile.
  const auto proxy = proxy_;
  machine().transitionTo(SessionState::loading);
  // The set starts empty for each load. Ids added during it make handleMessage drop late statuses
  // from attempts that were given up.
  deprecated_.clear();
  co_await proxy->start(device().addressText());
  if (!*alive || isDisposed())
    throw StateError(QStringLiteral("Session disposed"));

  if (media.type == CastMediaType::hls && !media.isLocalFile) {
    std::optional<MediaLoadFailedException> last;
    for (const bool bare : {true, false}) {
      const QString label = bare ? bareLabel : muxedLabel;
      // Statuses applied during the first attempt may have moved the state, for instance to idle,
      // so the second attempt returns to loading where the machine permits it.
      if (state() != SessionState::loading && machine().canTransitionTo(SessionState::loading))
        machine().transitionTo(SessionState::loading);
      // connectionLost() clears the id, which can happen during an earlier wait. No further
      // attempt makes sense then.
      if (!transportId_)
        throw ConnectionError(QStringLiteral("Chromecast: connection lost during LOAD"));
      QString url;
      if (bare) {
        url = proxy->registerMedia(media.url, media.headers, false);
        CastLogger::info("Chromecast: LOAD attempt BARE — no muxer, no DVB stripper, pure pass-through (url=" + url +
                         ")");
      } else {
        const auto muxed = co_await proxy->registerAltAudioMuxed(media.headers, media.url);
        if (!*alive || isDisposed())
          throw StateError(QStringLiteral("Session disposed"));
        // No address back means the source has no alternative audio. This attempt then differs
        // from the bare one in the last argument of registerMedia: false there, true here.
        if (!muxed) {
          url = proxy->registerMedia(media.url, media.headers, true);
          CastLogger::info(
              "Chromecast: LOAD attempt MUXED — source has no alt-audio; using standard pass-through with DVB "
              "stripper (url=" +
              url + ")");
        } else {
          url = *muxed;
          CastLogger::info("Chromecast: LOAD attempt MUXED — alt-audio muxer + DVB stripper enabled (url=" + url + ")");
        }
      }
      // Only a MediaLoadFailedException leads on to the next mode. A lost connection or a disposed
      // session leaves the loop at once.
      try {
        co_await runAttempt(label, CastMediaType::hls, url, media);
        co_return;
      } catch (const MediaLoadFailedException &e) {
        if (!*alive || isDisposed())
          throw;
        CastLogger::warning("Chromecast: LOAD attempt \"" + label + "\" failed: " + e.toString() +
                            " — trying next mode");
        // Without this, a late IDLE status of the failed attempt could upset the state while the
        // next one is loading.
        if (mediaSessionId_) {
          deprecated_.insert(*mediaSessionId_);
          CastLogger::debug("Chromecast: deprecating mediaSessionId=" + QString::number(*mediaSessionId_) +
                            " after failed attempt \"" + label + "\"");
        }
        last = e;
      }
    }
    if (machine().canTransitionTo(SessionState::idle))
      machine().transitionTo(SessionState::idle);
    // last is set here: the loop runs to its end only when both attempts failed, and it then holds
    // the second failure.
    throw *last;
  }

  if (!transformer_) {
    CastLogger::error(QStringLiteral("Chromecast: no media transformer installed, nothing loaded"));
    throw CastException(QStringLiteral("MediaTransformer yok"));
  }
  const auto transformer = transformer_;
  const TransformedMedia t = co_await transformer->transform(media, *proxy);
  if (!*alive || isDisposed())
    throw StateError(QStringLiteral("Session disposed"));
  co_await runAttempt(QStringLiteral("standard"), t.effectiveType, t.url, media);
}

QCoro::Task<void> ChromecastSession::runAttempt(QString label, CastMediaType effectiveType, QString url,
                                                CastMedia media) {
  const auto alive = alive_;
  proxy_->cleanupPreviousMedia(routeKeyOf(url));
  const QString contentType = contentTypeOf(effectiveType);
  CastLogger::info(QStringLiteral("Chromecast: loading 0 subtitle track(s)"));
  int requestId = 0;
  // buildLoad writes the id it used to requestId, and the status wait below needs it to recognise
  // replies to this LOAD.
  const QString load = mediaChannel_.buildLoad(url, contentType, {}, media.title, &requestId);
  CastLogger::info("Chromecast: LOAD contentId=" + url + " contentType=" + contentType +
                   " requestId=" + QString::number(requestId));
  CastLogger::debug("Chromecast: LOAD details — attempt=" + label +
                    ", subtitleTracks=0, hasMetadata=true, hasImageUrl=false, startPosition=0ms, originalMediaType=" +
                    castMediaTypeName(media.type) + ", effectiveType=" + castMediaTypeName(effectiveType));
  CastLogger::debug("Chromecast: LOAD payload = " + load);

  OneShot<bool> result;
  // Gives connectionLost() and dispose() a way to end this wait at once instead of letting it run
  // to its limit.
  failLoad_ = [result](std::exception_ptr e) mutable { result.fail(std::move(e)); };
  auto wait = std::make_shared<LoadStatusWait>(requestId, mediaSessionId_);
  statusWaitSubscription_.cancel();
  // Listening starts before LOAD is sent, so an early reply is not missed. The wait object is
  // shared because the listener uses it outside this coroutine's own flow.
  statusWaitSubscription_ = channel_->messageStream().listen([this, wait, result](const CastMessage &m) mutable {
    if (isDisposed())
      return;
    const auto step = wait->onMessage(m.nameSpace, m.payloadUtf8);
    if (step.deprecate)
      deprecated_.insert(*step.deprecate);
    // The status is applied before the verdict is acted on, so session id, position and state are
    // current when the waiting coroutine resumes.
    if (step.apply)
      applyMediaStatus(*step.apply);
    if (step.verdict == LoadStatusWait::Verdict::completed) {
      result.complete(true);
      endStatusWait();
    } else if (step.verdict == LoadStatusWait::Verdict::failed) {
      result.fail(MediaLoadFailedException(step.failure));
      endStatusWait();
    }
  });

  const qint64 started = clock_.nowMs();
  send(*transportId_, cast::mediaNamespace, load);
  auto limit = result.limit(clock_, loadLimit);
  try {
    co_await result;
  } catch (const WaitTimedOut &) {
    if (!*alive || isDisposed())
      throw StateError(QStringLiteral("Session disposed"));
    failLoad_ = nullptr;
    CastLogger::error("Chromecast: loadMedia timed out after " + QString::number(clock_.nowMs() - started) +
                      "ms (no playable MEDIA_STATUS received from receiver, attempt=" + label + ")");
    endStatusWait();
    // A timeout is raised as the same type as a refused load, so runLoad goes on to the next mode
    // for it too.
    throw MediaLoadFailedException(
        "Chromecast loadMedia timed out after 15 seconds — receiver never reported a playable state (attempt=" + label +
        ")");
  } catch (const MediaLoadFailedException &) {
    // The state is left alone here, as runLoad may still have another mode to try and moves to
    // idle itself once both have failed.
    if (*alive)
      failLoad_ = nullptr;
    throw;
  } catch (...) {
    if (*alive && !isDisposed()) {
      failLoad_ = nullptr;
      if (machine().canTransitionTo(SessionState::idle))
        machine().transitionTo(SessionState::idle);
    }
    throw;
  }
  if (!*alive || isDisposed())
    throw StateError(QStringLiteral("Session disposed"));
  failLoad_ = nullptr;
  CastLogger::info("Chromecast: LOAD acknowledged + playable in " + QString::number(clock_.nowMs() - started) +
                   "ms (attempt=" + label + ")");
}

} // namespace telvora
