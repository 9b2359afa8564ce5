/*
 * Controls a DLNA renderer over SOAP. A load puts the media behind the local proxy, gives the
 * device the resulting URL, sends Play and starts a timer whose ticks read position, transport
 * state and volume back into the session. The methods are coroutines and the session may be
 * destroyed while one is suspended, so those that touch members after an await keep their own copy
 * of alive_ and test it first. Commands and polling meet in shared fields: commandGeneration_
 * marks state answers that have gone stale, and seekOffset_ corrects positions after a piped
 * stream was restarted.
 */
#include "telvora/dlna_session.h"

#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/media_transformers.h"
#include "telvora/network_utils.h"

#include <QFileInfo>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace telvora {

using std::chrono::milliseconds;

// MP4 is the fallback: its case leaves the switch, so a value outside the enumerators also gets
// the MP4 string.
QString dlna::protocolInfoFor(CastMediaType type) {
  switch (type) {
  case CastMediaType::hls:
    return protocolInfoPipedTs;
  case CastMediaType::mpegTs:
    return protocolInfoTs;
  case CastMediaType::mkv:
    return protocolInfoMkv;
  case CastMediaType::mp4:
    break;
  }
  return protocolInfoMp4;
}

namespace {

// Folds an empty string into nullopt, so a metadata key that is present but blank counts as a
// missing control URL.
std::optional<QString> nonEmpty(const std::optional<QString> &v) {
  if (v && !v->isEmpty())
    return v;
  return std::nullopt;
}

// Integer division drops the fraction: 1999 ms is printed as 1.
QString wholeSeconds(milliseconds d) { return QString::number(d.count() / 1000); }

// A CastException is recognised by its runtime type and gives its own toString(); other exceptions
// give what(), read as UTF-8.
QString errorText(const std::exception &e) {
  if (const auto *c = dynamic_cast<const CastException *>(&e))
    return c->toString();
  return QString::fromUtf8(e.what());
}

} // namespace

std::unique_ptr<DlnaSession> DlnaSession::fromDevice(const CastDevice &device) { return fromDevice(device, {}); }

// Only the AVTransport URL is mandatory, and its absence throws std::invalid_argument with the
// available keys listed.
std::unique_ptr<DlnaSession> DlnaSession::fromDevice(const CastDevice &device, Options options) {
  const StringMap &m = device.metadata();
  const auto avt = nonEmpty(m.value(QStringLiteral("avTransportControlUrl")));
  if (!avt) {
    QStringList keys;
    for (const auto &[k, v] : m.entries())
      keys << k;
    throw std::invalid_argument(
        ("CastDevice \"" + device.name() +
         "\" is missing the DLNA AVTransport control URL in its metadata. This usually means the device was not "
         "discovered by DlnaDiscoveryProvider, or the device description XML did not contain an AVTransport "
         "service. Expected metadata key: \"avTransportControlUrl\". Available metadata keys: [" +
         keys.join(QStringLiteral(", ")) + "]")
            .toStdString());
  }
  // The rendering and connection manager URLs may be nullopt here. Without a rendering control URL
  // the session still plays, but setVolume and the volume part of poll do nothing.
  DlnaDeviceDescription description(device.name(), m.value(QStringLiteral("manufacturer")),
                                    m.value(QStringLiteral("modelName")), device.id(), avt,
                                    nonEmpty(m.value(QStringLiteral("renderingControlUrl"))),
                                    nonEmpty(m.value(QStringLiteral("connectionManagerControlUrl"))),
                                    "http://" + device.addressText() + ":" + QString::number(device.port()));
  return std::make_unique<DlnaSession>(std::move(description), device, std::move(options));
}

DlnaSession::DlnaSession(DlnaDeviceDescription description, CastDevice device)
    : DlnaSession(std::move(description), std::move(device), Options{}) {}

// client_ is built from clock_, so clock_ has to stay declared before it in the class: members
// initialise in declaration order, not in the order written here. Only options.transformer is
// moved from, which leaves proxyFactory readable in the body.
DlnaSession::DlnaSession(DlnaDeviceDescription description, CastDevice device, Options options)
    : CastSession(std::move(device)), description_(std::move(description)),
      clock_(options.clock ? *options.clock : Clock::current()), client_(clock_),
      transformer_(options.transformer ? std::move(options.transformer)
                                       : std::make_shared<DefaultMediaTransformer>(false)) {
  const MediaProxy::Factory factory = options.proxyFactory ? options.proxyFactory : MediaProxy::defaultFactory();
  // Shared ownership lets a suspended coroutine hold the proxy beyond the life of the session.
  // runLoad checks for a null proxy.
  proxy_ = std::shared_ptr<MediaProxy>(factory());
}

// Suspended coroutines share the flag behind alive_. Clearing it tells them, when they resume,
// that the members are gone.
DlnaSession::~DlnaSession() {
  *alive_ = false;
  pollTimer_.reset();
}

// Sends nothing to the device and only walks the state machine to connected. An unreachable
// renderer therefore first shows up when an action is sent.
QCoro::Task<void> DlnaSession::connect() {
  CastLogger::info("DLNA: connecting to " + device().name() + " at " + device().addressText() + ":" +
                   QString::number(device().port()));
  machine().transitionTo(SessionState::connecting);
  machine().transitionTo(SessionState::connected);
  CastLogger::info("DLNA: connected to " + device().name());
  co_return;
}

// Action and body are taken by value because they must live in the coroutine frame across the
// await. After the await only locals are used, so no alive check is needed here; callers make
// their own. Throws StateError when the description has no AVTransport URL, which is possible when
// the session is constructed directly.
QCoro::Task<QString> DlnaSession::sendAvTransport(QString action, QString body) {
  if (!description_.avTransportControlUrl || description_.avTransportControlUrl->isEmpty())
    throw StateError("No AVTransport control URL available for \"" + device().name() +
                     "\". Use DlnaSession.fromDevice() to auto-extract URLs from discovery metadata, or ensure "
                     "DlnaDeviceDescription has avTransportControlUrl set.");
  const QString url = *description_.avTransportControlUrl;
  // These two actions repeat on every poll tick, so their requests and answers are left out of
  // this log.
  const bool polled = action == QLatin1String("GetPositionInfo") || action == QLatin1String("GetTransportInfo");
  if (!polled)
    CastLogger::debug("DLNA: " + action + " → " + url);
  const QString answer = co_await client_.sendAction(url, dlna::avTransportService, action, body);
  if (!polled) {
    CastLogger::info("DLNA: " + action + " response (" + QString::number(answer.size()) + " chars)");
    CastLogger::debug("DLNA: " + action + " response body: " + answer);
  }
  co_return answer;
}

// A call made while another load is running returns normally without loading anything. On failure
// the state goes back to idle where that is allowed, and the exception is passed on to the caller.
QCoro::Task<void> DlnaSession::loadMedia(CastMedia media) {
  if (loading_) {
    CastLogger::warning(QStringLiteral("DLNA: loadMedia called while already loading — ignoring"));
    co_return;
  }
  loading_ = true;
  // Copied before the first await, because alive_ itself is a member and disappears with the
  // session.
  const auto alive = alive_;
  try {
    co_await runLoad(std::move(media));
  } catch (...) {
    if (*alive) {
      loading_ = false;
      if (!isDisposed() && machine().canTransitionTo(SessionState::idle))
        machine().transitionTo(SessionState::idle);
    }
    throw;
  }
  if (*alive)
    loading_ = false;
}

// The order matters: the proxy must be running before a URL is registered with it, the device must
// have the URI before Play, and polling starts only once Play has been accepted. An exception at
// any step leaves through loadMedia, which resets the state.
QCoro::Task<void> DlnaSession::runLoad(CastMedia media) {
  const auto alive = alive_;
  CastLogger::info("DLNA: loadMedia called, state=" + sessionStateText(state()));
  machine().transitionTo(SessionState::loading);
  if (!proxy_) {
    CastLogger::error(QStringLiteral("DLNA: no media proxy installed, nothing loaded"));
    throw CastException(QStringLiteral("MediaProxy yok"));
  }
  // This local reference keeps the proxy alive through the awaits below, even if the session is
  // destroyed meanwhile.
  const auto proxy = proxy_;
  co_await proxy->start(device().addressText());
  if (!*alive)
    co_return;
  QString url;
  QString protocolInfo;
  CastMediaType served = media.type;
  std::optional<milliseconds> probed;
  bool piped = false;
  // HLS bypasses the transformer: the proxy registers the playlist as a stream, announced as piped
  // TS. The probed duration is used only when the caller supplied none.
  if (media.type == CastMediaType::hls) {
    probed = co_await proxy->probeHlsDuration(media.url, media.headers);
    if (!*alive)
      co_return;
    url = proxy->registerHlsAsStream(media.url, media.headers);
    protocolInfo = dlna::protocolInfoPipedTs;
    piped = true;
  } else {
    if (!transformer_) {
      CastLogger::error(QStringLiteral("DLNA: no media transformer installed, nothing loaded"));
      throw CastException(QStringLiteral("MediaTransformer yok"));
    }
    const auto transformer = transformer_;
    const TransformedMedia t = co_await transformer->transform(media, *proxy);
    if (!*alive)
      co_return;
    url = t.url;
    served = t.effectiveType;
    // A type still reported as HLS is announced as MP4 here, since protocolInfoFor would answer
    // HLS with the piped TS string that belongs to the branch above.
    protocolInfo = dlna::protocolInfoFor(served == CastMediaType::hls ? CastMediaType::mp4 : served);
  }
  currentUrl_ = url;
  currentProtocolInfo_ = protocolInfo;
  CastLogger::info("DLNA: loading media, effectiveType=" + castMediaTypeName(served));
  CastLogger::debug("DLNA: proxy URL = " + url);
  CastLogger::debug("DLNA: protocolInfo=" + protocolInfo);
  // The caller's duration wins over the probed one. With neither, nothing is announced and poll
  // later takes the device's own value.
  const std::optional<milliseconds> duration = media.knownDuration ? media.knownDuration : probed;
  const std::optional<QString> durationText =
      duration ? std::optional<QString>(NetworkUtils::formatDuration(*duration)) : std::nullopt;
  if (piped)
    CastLogger::info("DLNA: piped TS route, seek mode=time, duration=" +
                     durationText.value_or(QStringLiteral("unknown")));
  std::optional<qint64> size;
  if (media.isLocalFile) {
    // A local file may be given as a file: URL or as a plain path. If it does not exist, size
    // stays unset and the load continues.
    const QString path = media.url.startsWith(QLatin1String("file:")) ? QUrl(media.url).toLocalFile() : media.url;
    const QFileInfo info(path);
    if (info.exists())
      size = info.size();
  }
  // A null title becomes nullopt, for which the SOAP builder writes "Media"; an empty but non-null
  // title is passed on as it is.
  const std::optional<QString> title = media.title.isNull() ? std::nullopt : std::optional<QString>(media.title);
  co_await sendAvTransport(QStringLiteral("SetAVTransportURI"),
                           DlnaSoapBuilder::buildSetAVTransportURI(url, durationText, protocolInfo, title, size));
  if (!*alive)
    co_return;
  // Set only after the device has accepted the URI. The offset returns to zero because the new
  // stream starts at its beginning and poll adds the offset to every reported position.
  mediaDuration_ = duration;
  pipedStream_ = piped;
  mediaTitle_ = title;
  seekOffset_ = milliseconds(0);
  if (duration)
    updateDuration(*duration);
  co_await sendAvTransport(QStringLiteral("Play"), DlnaSoapBuilder::buildPlay());
  if (!*alive)
    co_return;
  // On a reload the timer of the earlier load may still be running; this makes a state answer
  // requested before now count as stale.
  ++commandGeneration_;
  machine().transitionTo(SessionState::playing);
  // The load time and seenPlaying_ feed the grace period in handleTransportState, so both are set
  // before polling starts.
  loadedAtMs_ = clock_.nowMs();
  seenPlaying_ = false;
  startPolling();
}

// The generation rises before the command is sent and again after its answer, so poll drops a
// state read that overlaps either moment. If it stands at 4, sending makes it 5; a read begun then
// remembers 5, the answer makes it 6, and the read is ignored.
QCoro::Task<void> DlnaSession::play() {
  CastLogger::info(QStringLiteral("DLNA: Play"));
  const auto alive = alive_;
  ++commandGeneration_;
  co_await sendAvTransport(QStringLiteral("Play"), DlnaSoapBuilder::buildPlay());
  if (!*alive || isDisposed())
    co_return;
  ++commandGeneration_;
  if (machine().canTransitionTo(SessionState::playing))
    machine().transitionTo(SessionState::playing);
}

// Counts the generation twice, as play does. Otherwise a GetTransportInfo answer gathered while
// Pause was under way could still say PLAYING and switch the session back.
QCoro::Task<void> DlnaSession::pause() {
  CastLogger::info(QStringLiteral("DLNA: Pause"));
  const auto alive = alive_;
  ++commandGeneration_;
  co_await sendAvTransport(QStringLiteral("Pause"), DlnaSoapBuilder::buildPause());
  if (!*alive || isDisposed())
    co_return;
  ++commandGeneration_;
  if (machine().canTransitionTo(SessionState::paused))
    machine().transitionTo(SessionState::paused);
}

// A piped stream is restarted at the target instead of being sent a Seek, and the device then
// counts from zero again. After a seek to 90 s a reported position of 5 s is therefore published
// by poll as 95 s.
QCoro::Task<void> DlnaSession::seek(milliseconds position) {
  CastLogger::info("DLNA: Seek to " + wholeSeconds(position) + "s");
  const auto alive = alive_;
  if (pipedStream_) {
    co_await reloadPipedStreamAt(position);
    if (!*alive)
      co_return;
    seekOffset_ = position;
  } else {
    co_await sendAvTransport(QStringLiteral("Seek"), DlnaSoapBuilder::buildSeek(position));
    if (!*alive)
      co_return;
  }
  // Publishes the target at once, without waiting for the next poll.
  if (!isDisposed())
    updatePosition(position);
}

// Stops the device, gives it the same proxy URL with a start time added and plays again. Does
// nothing when no media has been loaded.
QCoro::Task<void> DlnaSession::reloadPipedStreamAt(milliseconds position) {
  if (!currentUrl_ || !currentProtocolInfo_)
    co_return;
  const auto alive = alive_;
  const QString base = *currentUrl_;
  // For 90500 ms this appends "?t=90.500", or "&t=90.500" when the URL already has a query.
  // currentUrl_ itself stays unchanged, so repeated seeks do not pile up parameters.
  const QString url =
      base + (base.contains('?') ? "&" : "?") + "t=" + QString::number(double(position.count()) / 1000.0, 'f', 3);
  CastLogger::info("DLNA: restarting piped stream at " + wholeSeconds(position) + "s");
  const QString protocolInfo = *currentProtocolInfo_;
  // The full media duration is announced again, not what remains after the new start.
  const std::optional<QString> durationText =
      mediaDuration_ ? std::optional<QString>(NetworkUtils::formatDuration(*mediaDuration_)) : std::nullopt;
  const std::optional<QString> title = mediaTitle_;
  co_await sendAvTransport(QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
  if (!*alive)
    co_return;
  co_await sendAvTransport(QStringLiteral("SetAVTransportURI"),
                           DlnaSoapBuilder::buildSetAVTransportURI(url, durationText, protocolInfo, title));
  if (!*alive)
    co_return;
  co_await sendAvTransport(QStringLiteral("Play"), DlnaSoapBuilder::buildPlay());
}

QCoro::Task<void> DlnaSession::setVolume(double level) {
  CastLogger::info("DLNA: SetVolume " + QString::number(level, 'f', 2));
  // Clamping does not remove NaN, and rounding it to an integer has no meaningful result, so
  // non-finite levels stop here.
  if (!std::isfinite(level))
    co_return;
  if (!description_.renderingControlUrl)
    co_return;
  const auto alive = alive_;
  // Maps 0.0 to 1.0 onto the device's 0 to 100, rounding to nearest: 0.456 is sent as 46, and 1.7
  // is clamped to 100.
  const int value = int(std::lround(std::clamp(level, 0.0, 1.0) * 100));
  co_await client_.sendAction(*description_.renderingControlUrl, dlna::renderingControlService,
                              QStringLiteral("SetVolume"), DlnaSoapBuilder::buildSetVolume(value));
  if (*alive && !isDisposed())
    updateVolume(level);
}

void DlnaSession::startPolling() {
  // Assigning replaces the timer of an earlier load, so ticks do not double. The inner lambda
  // takes the session as a parameter because parameters are copied into the coroutine frame, while
  // captures would live in a temporary that is gone once the call returns.
  pollTimer_ = clock_.startTimer(pollInterval, true, [this] {
    // The task runs on by itself; the alive flag guards what it touches afterwards.
    [](DlnaSession *s) -> QCoro::Task<void> { co_await s->poll(); }(this);
  });
}

void DlnaSession::stopPolling() { pollTimer_.reset(); }

// Runs one round: position and duration, transport state, then volume. A tick that arrives while a
// round is waiting for the device returns at once, so requests to a slow renderer do not pile up.
// A failure in the first two requests is logged and skips the volume; the timer keeps running.
QCoro::Task<void> DlnaSession::poll() {
  if (pollInFlight_)
    co_return;
  pollInFlight_ = true;
  const auto alive = alive_;
  try {
    const QString positionXml =
        co_await sendAvTransport(QStringLiteral("GetPositionInfo"), DlnaSoapBuilder::buildGetPositionInfo());
    if (!*alive || isDisposed())
      co_return;
    const PositionInfo p = DlnaSoapParser::parsePositionInfo(positionXml);
    CastLogger::debug("DLNA: poll position=" + wholeSeconds(p.position) + "s, duration=" + wholeSeconds(p.duration) +
                      "s");
    updatePosition(p.position + seekOffset_);
    // With a duration known from the load, a device value of 2000 ms or less is ignored, so a
    // reported 1 s does not replace a known hour. Without one, any positive value is accepted.
    if (p.duration > milliseconds(0) && (!mediaDuration_ || p.duration > milliseconds(2000)))
      updateDuration(p.duration);
    // Taken just before the request and compared after it. A difference means a load, play or
    // pause came in between, and the answer may describe the state before it.
    const quint64 generation = commandGeneration_;
    const QString transportXml =
        co_await sendAvTransport(QStringLiteral("GetTransportInfo"), DlnaSoapBuilder::buildGetTransportInfo());
    if (!*alive || isDisposed())
      co_return;
    CastLogger::debug("DLNA: GetTransportInfo response: " + transportXml);
    if (generation == commandGeneration_)
      handleTransportState(DlnaSoapParser::parseTransportInfo(transportXml));
    else
      CastLogger::debug(QStringLiteral("DLNA: transport state read across a command, ignored"));
  } catch (const std::exception &e) {
    if (*alive) {
      pollInFlight_ = false;
      CastLogger::debug("DLNA: polling failed: " + errorText(e));
    }
    co_return;
  }
  // Volume has its own try block, so a renderer that fails GetVolume still gets its position and
  // state tracked.
  if (description_.renderingControlUrl) {
    try {
      const QString volumeXml =
          co_await client_.sendAction(*description_.renderingControlUrl, dlna::renderingControlService,
                                      QStringLiteral("GetVolume"), DlnaSoapBuilder::buildGetVolume());
      if (*alive && !isDisposed())
        updateVolume(DlnaSoapParser::parseVolume(volumeXml) / 100.0);
    } catch (const std::exception &e) {
      if (*alive)
        CastLogger::debug("DLNA: volume polling failed: " + errorText(e));
    }
  }
  if (*alive)
    pollInFlight_ = false;
}

// Maps the device's state onto the session's, which is how a pause or stop made at the device
// itself is noticed. Other values, such as the parser's UNKNOWN, change nothing.
void DlnaSession::handleTransportState(const QString &reported) {
  CastLogger::debug("DLNA: transport state: " + reported + " (current: " + sessionStateText(state()) + ")");
  if (reported == QLatin1String("PLAYING") || reported == QLatin1String("PAUSED_PLAYBACK"))
    seenPlaying_ = true;
  if (reported == QLatin1String("PLAYING")) {
    if (state() != SessionState::playing && machine().canTransitionTo(SessionState::playing))
      machine().transitionTo(SessionState::playing);
  } else if (reported == QLatin1String("PAUSED_PLAYBACK")) {
    if (state() != SessionState::paused && machine().canTransitionTo(SessionState::paused))
      machine().transitionTo(SessionState::paused);
  } else if (reported == QLatin1String("STOPPED")) {
    // A device may still answer STOPPED while it is fetching the media. Until PLAYING or
    // PAUSED_PLAYBACK has been seen, STOPPED is ignored for startGrace after the load; once either
    // was seen, or the time is up, it ends playback.
    if (!seenPlaying_ && clock_.nowMs() - loadedAtMs_ < startGrace.count()) {
      CastLogger::debug(QStringLiteral("DLNA: STOPPED before the media started, still waiting for it"));
      return;
    }
    CastLogger::info(QStringLiteral("DLNA: device reported STOPPED, transitioning to idle"));
    if (state() != SessionState::idle && machine().canTransitionTo(SessionState::idle)) {
      machine().transitionTo(SessionState::idle);
      // This runs inside poll. Dropping the timer prevents further ticks but does not cancel the
      // current round, which still goes on to read the volume.
      stopPolling();
    }
  }
}

// For dispose, which cannot await. The proxy is passed as a parameter so the coroutine frame owns
// a reference until stop() finishes, and exceptions are swallowed because nobody awaits the task.
void DlnaSession::stopProxyDetached() {
  if (!proxy_)
    return;
  [](std::shared_ptr<MediaProxy> p) -> QCoro::Task<void> {
    try {
      co_await p->stop();
    } catch (...) {
    }
  }(proxy_);
}

// Polling ends first so that no new round starts during the shutdown. The device is told to stop
// before the proxy feeding it goes away. Failures of either step are only logged, so an
// unreachable renderer does not keep the session from becoming disconnected.
QCoro::Task<void> DlnaSession::disconnect() {
  CastLogger::info("DLNA: disconnecting from " + device().name());
  const auto alive = alive_;
  stopPolling();
  try {
    co_await sendAvTransport(QStringLiteral("Stop"), DlnaSoapBuilder::buildStop());
  } catch (const std::exception &e) {
    if (!*alive)
      co_return;
    CastLogger::warning("DLNA: error sending Stop during disconnect: " + errorText(e));
  }
  if (!*alive)
    co_return;
  if (proxy_) {
    const auto proxy = proxy_;
    try {
      co_await proxy->stop();
    } catch (const std::exception &e) {
      if (*alive)
        CastLogger::warning("DLNA: stopping the media proxy failed: " + errorText(e));
    }
    if (!*alive)
      co_return;
  }
  if (!isDisposed())
    machine().transitionTo(SessionState::disconnected);
  CastLogger::info("DLNA: disconnected from " + device().name());
}

// The synchronous way to end a session: unlike disconnect it sends no Stop to the device and does
// not wait for the proxy. A repeated call returns at once.
void DlnaSession::dispose() {
  if (isDisposed())
    return;
  stopPolling();
  client_.close();
  stopProxyDetached();
  CastSession::dispose();
}

} // namespace telvora
