/*
 * Hands out local HTTP addresses for files, remote streams and playlists written here, and keeps
 * the tables that tie each address to its source. A registration stores a route under a random key
 * and returns baseUrl_ plus a path with that key, so start has to run before any registration
 * whose URL a TV will fetch. Requests come back either to handle on the UI thread or, for plain
 * local files, to the server's thread, which reads a published copy of the routes. Coroutines that
 * wait keep shared copies of the clients and of alive_, because stop or the destructor may run
 * meanwhile.
 */
#include "core/http_media_proxy.h"

#include "core/media_proxy_rules.h"
#include "telvora/cast_logger.h"
#include "telvora/network_utils.h"
#include "utils/ts_keyframe_scanner.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <tuple>

namespace telvora::detail {

// There is no default label, so a compiler can warn when a new enumerator is left out; the last
// type breaks out to the final return, which also serves any value outside the enum.
QString routeTypeName(RouteType type) {
  switch (type) {
  case RouteType::remote:
    return QStringLiteral("_RouteType.remote");
  case RouteType::localFile:
    return QStringLiteral("_RouteType.localFile");
  case RouteType::hlsStream:
    return QStringLiteral("_RouteType.hlsStream");
  case RouteType::altAudioMuxed:
    break;
  }
  return QStringLiteral("_RouteType.altAudioMuxed");
}

// The set answers lookups and the list remembers age, so both must change together. With 65536
// URLs held, one more new URL pushes out the first one added.
void ProxyRoute::allow(const QString &url) {
  // A repeated URL keeps its old place in the order; naming it again does not delay its removal.
  if (allowed.contains(url))
    return;
  allowed.insert(url);
  allowedOrder << url;
  while (allowedOrder.size() > kAllowedCap)
    allowed.remove(allowedOrder.takeFirst());
}

// One callback serves the whole process, whichever proxy is alive, and it has no lock. The
// assertion lets a program without an application object through.
std::function<void(std::chrono::milliseconds)> &HttpMediaProxy::onTimeSeek() {
  Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
  static std::function<void(std::chrono::milliseconds)> callback;
  return callback;
}

QString HttpMediaProxy::generateToken() {
  // The system's generator (getrandom); bounded() draws each character without bias.
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Sixteen draws from 36 characters give about 2^82 possible keys, which is why the tables are
  // not searched for a clash.
  QString token;
  for (int i = 0; i < 16; ++i)
    token += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(36)]);
  return token;
}

HttpMediaProxy::HttpMediaProxy(std::chrono::milliseconds silence, std::chrono::milliseconds retryPause)
    : silence_(silence), retryPause_(retryPause) {}

// The flag falls first: coroutines and server callbacks hold their own copy of it and test it
// before they touch this object. Closing the clients then makes requests that still share them
// end.
HttpMediaProxy::~HttpMediaProxy() {
  *alive_ = false;
  if (server_)
    server_->stop();
  if (upstreamClient_)
    upstreamClient_->close();
  if (plannerClient_)
    plannerClient_->close();
}

// A second call while a server exists does nothing, even for another device; stop must come first.
// The address is chosen per target, so a loopback target gets 127.0.0.1.
QCoro::Task<void> HttpMediaProxy::start(QString targetDeviceIp) {
  if (server_)
    co_return;
  // The handler keeps only a raw pointer to this client, so the client is made first and has to
  // outlive it.
  upstreamClient_ = std::make_shared<UpstreamClient>(silence_);
  hlsStreamHandler_ = std::make_shared<HlsStreamHandler>(upstreamClient_.get(), retryPause_);
  const bool loopbackTarget = QHostAddress(targetDeviceIp).isLoopback();
  const std::optional<QString> local = loopbackTarget ? std::optional<QString>(QStringLiteral("127.0.0.1"))
                                                      : NetworkUtils::getLocalIpAddress(targetDeviceIp);
  const QString address = local.value_or(QStringLiteral("0.0.0.0"));
  // File answers come from the server's thread and the copy of the file routes it reads;
  // every other request comes here.
  auto server = std::make_unique<ProxyHttpServer>(
      [this, alive = alive_](ProxyRequest req, std::shared_ptr<ProxyExchange> ex) {
        if (*alive)
          handle(std::move(req), std::move(ex));
      },
      [files = directFiles_](const ProxyRequest &req, ProxyExchange &ex) { answerDirectly(*files, req, ex); });
  server->start(address);
  baseUrl_ = QStringLiteral("http://%1:%2").arg(address).arg(server->port());
  // Stored last: if starting the server throws, server_ stays null and a later start can try
  // again.
  server_ = std::move(server);
  CastLogger::info(QStringLiteral("MediaProxy: started on ") + baseUrl_);
}

QCoro::Task<void> HttpMediaProxy::stop() {
  if (server_) {
    CastLogger::info(QStringLiteral("MediaProxy: stopping"));
    // The server stops before the tables are emptied, and the reset is what allows a new start.
    server_->stop();
    server_.reset();
  }
  if (upstreamClient_)
    upstreamClient_->close();
  hlsStreamHandler_.reset();
  if (altAudioPlanner_)
    altAudioPlanner_->close();
  // Requests still in flight may hold these clients: they are closed, and go with the proxy.
  baseUrl_.clear();
  routes_.clear();
  // Publishing the now empty routes replaces the table the server's thread reads.
  publishDirectFiles();
  synthetic_.clear();
  co_return;
}

// The key carries an extension derived from the path, unlike the bare tokens of remote routes.
QString HttpMediaProxy::registerFile(const QString &path) {
  const QString key = generateToken() + MediaProxyRules::registeredExtension(path);
  auto route = std::make_shared<ProxyRoute>();
  route->type = RouteType::localFile;
  route->url = path;
  routes_.insert(key, route);
  // setPatPmtPrefix applies to this key, so a prefix must be set before the next file is
  // registered.
  lastFileKey_ = key;
  publishDirectFiles();
  return baseUrl_ + QStringLiteral("/file/") + key;
}

QString HttpMediaProxy::registerRemote(RouteType type, const QString &url, const StringMap &headers, bool strip) {
  const QUrl parsed(url);
  if (parsed.scheme() != QLatin1String("http") && parsed.scheme() != QLatin1String("https"))
    throw std::invalid_argument("MediaProxy: only http(s) sources can be registered");
  const QString token = generateToken();
  auto route = std::make_shared<ProxyRoute>();
  route->type = type;
  route->url = url;
  route->headers = headers;
  route->stripDvbTables = strip;
  routes_.insert(token, route);
  return token;
}

QString HttpMediaProxy::registerMedia(const QString &url, const StringMap &headers, bool stripDvbTables) {
  return baseUrl_ + QStringLiteral("/stream/") + registerRemote(RouteType::remote, url, headers, stripDvbTables);
}

QString HttpMediaProxy::registerHlsAsStream(const QString &url, const StringMap &headers) {
  return baseUrl_ + QStringLiteral("/ts-stream/") + registerRemote(RouteType::hlsStream, url, headers, true);
}

// Plans first and registers only on success, so a failed or empty plan leaves no route behind and
// the caller gets nullopt. The planner and muxer are made on first use and reused afterwards.
QCoro::Task<std::optional<QString>> HttpMediaProxy::registerAltAudioMuxed(StringMap headers, QString url) {
  if (!altAudioPlanner_) {
    UpstreamClient *client = upstreamClient_.get();
    // Planning also works before start, with a client of its own.
    if (!client) {
      plannerClient_ = std::make_shared<UpstreamClient>(silence_);
      client = plannerClient_.get();
    }
    altAudioPlanner_ = std::make_shared<HlsAltAudioPlanner>(client);
    altAudioMuxer_ = std::make_shared<HlsAltAudioSegmentMuxer>(altAudioPlanner_.get());
  }
  const auto alive = alive_;
  // The planner was given a raw client pointer, so the coroutine holds both clients and the
  // planner until planning ends.
  const auto keep = std::make_tuple(upstreamClient_, plannerClient_, altAudioPlanner_);
  std::optional<HlsAltAudioPlan> plan;
  try {
    plan = co_await std::get<2>(keep)->plan(headers, url);
  } catch (const std::exception &e) {
    CastLogger::debug(QStringLiteral("MediaProxy.registerAltAudioMuxed: planning failed, falling back to standard "
                                     "route. Reason: %1")
                          .arg(QString::fromUtf8(e.what())));
    co_return std::nullopt;
  }
  // The flag is tested before any member is used, as the proxy may have been destroyed during the
  // wait.
  if (!*alive || !plan)
    co_return std::nullopt;
  const QString token = registerRemote(RouteType::altAudioMuxed, url, headers, true);
  routes_.value(token)->altAudioPlan = plan;
  // The token is shortened behind its path, then mid(11) cuts off the 11 characters of
  // "/alt-audio/".
  CastLogger::info(QStringLiteral("MediaProxy: registered alt-audio muxed route token=%1, segments=%2, masterUrl=%3")
                       .arg(MediaProxyRules::shortenTokens("/alt-audio/" + token).mid(11))
                       .arg(plan->segments.size())
                       .arg(MediaProxyRules::shortenUrl(url)));
  co_return baseUrl_ + QStringLiteral("/alt-audio/") + token + QStringLiteral("/master.m3u8");
}

QCoro::Task<std::optional<std::chrono::milliseconds>> HttpMediaProxy::probeHlsDuration(QString url, StringMap headers) {
  if (!hlsStreamHandler_)
    co_return std::nullopt;
  // The pair keeps the handler and the client it points to alive while the probe waits. Before
  // start and after stop there is no handler and the answer is nullopt.
  const auto keep = std::make_pair(upstreamClient_, hlsStreamHandler_);
  co_return co_await keep.second->probeDuration(url, headers);
}

QString HttpMediaProxy::storeSynthetic(const QString &text) {
  CastLogger::debug(QStringLiteral("MediaProxy: HLS playlist content:\n") + MediaProxyRules::shortenTokens(text));
  const QString token = generateToken();
  synthetic_.insert(token, std::make_shared<SyntheticContent>(SyntheticContent{text, "application/x-mpegURL"}));
  return baseUrl_ + QStringLiteral("/synthetic/") + token;
}

// Milliseconds become fractional seconds, 1500 giving 1.5; without a duration the playlist rules
// receive nullopt.
QString HttpMediaProxy::wrapInHlsPlaylist(const QString &url, std::optional<std::chrono::milliseconds> duration) {
  std::optional<double> seconds;
  if (duration)
    seconds = double(duration->count()) / 1000.0;
  return storeSynthetic(MediaProxyRules::singleSegmentPlaylist(url, seconds));
}

namespace {

// What the keyframe scans found in a local transport stream, or why they could not run.
struct LocalTsScan {
  std::optional<std::vector<KeyframeInfo>> withPts;
  std::vector<qint64> offsets;
  std::optional<std::string> failure;
};

// Runs on a worker thread and touches no proxy state. Two or more timed keyframes supply the
// offsets; with fewer, a second scan looks for offsets alone, so withPts may then hold a shorter
// list than offsets.
LocalTsScan scanLocalTs(const QString &filePath) {
  LocalTsScan scan;
  try {
    scan.withPts = TsKeyframeScanner::findKeyframeOffsetsWithPts(filePath);
    if (scan.withPts && scan.withPts->size() >= 2)
      for (const auto &k : *scan.withPts)
        scan.offsets.push_back(k.offset);
    else
      scan.offsets = TsKeyframeScanner::findKeyframeOffsets(filePath);
  } catch (const std::exception &e) {
    // The error crosses to the waiting coroutine as text and is thrown again there.
    scan.failure = e.what();
  }
  return scan;
}

} // namespace

// Falls back to one segment for the whole file when it is missing, has another extension, or
// yields too few keyframes to cut at. A failed scan throws instead.
QCoro::Task<QString> HttpMediaProxy::wrapLocalFileAsHls(QString fileUrl, QString filePath,
                                                        std::optional<double> durationSeconds) {
  const QFileInfo info(filePath);
  if (!info.exists())
    co_return wrapInHlsPlaylist(fileUrl);
  const qint64 size = info.size();
  const QString lower = filePath.toLower();
  if (!lower.endsWith(QLatin1String(".ts")) && !lower.endsWith(QLatin1String(".mts")) &&
      !lower.endsWith(QLatin1String(".m2ts"))) {
    CastLogger::info(QStringLiteral("MediaProxy: non-TS file, using single-segment HLS"));
    co_return wrapInHlsPlaylist(fileUrl);
  }
  // A large file takes seconds: the scans run on a worker, the tables stay on this thread.
  const std::shared_ptr<bool> alive = alive_;
  QFuture<LocalTsScan> job = QtConcurrent::run(&scanLocalTs, filePath);
  const LocalTsScan scan = co_await job;
  // Checked before the scan result, since every path below except the rethrow uses members.
  if (!*alive)
    throw std::runtime_error("the media proxy went away during the keyframe scan");
  if (scan.failure)
    throw std::runtime_error(*scan.failure);
  const auto &withPts = scan.withPts;
  const auto &offsets = scan.offsets;
  const auto known = [&]() -> std::optional<std::chrono::milliseconds> {
    // Written as !(x > 0) so that NaN is refused too, and the upper bound keeps the conversion to
    // qint64 in range. 12.3456 seconds becomes 12345 ms.
    if (!durationSeconds || !(*durationSeconds > 0) || *durationSeconds > 1e7)
      return std::nullopt;
    return std::chrono::milliseconds(qint64(*durationSeconds * 1000.0));
  };
  if (offsets.size() < 2) {
    CastLogger::info(QStringLiteral("MediaProxy: only %1 keyframe(s), using single-segment HLS").arg(offsets.size()));
    co_return wrapInHlsPlaylist(fileUrl, known());
  }
  const auto playlist = MediaProxyRules::keyframePlaylist(fileUrl, size, durationSeconds, withPts, offsets);
  if (!playlist)
    co_return wrapInHlsPlaylist(fileUrl, known());
  const QString url = storeSynthetic(playlist->text);
  CastLogger::info(
      QStringLiteral("MediaProxy: created HLS playlist with %1 keyframe-aligned segments (~%2s avg, ~%3s total, %4MB, "
                     "%5 keyframes found%6%7)")
          .arg(playlist->segments)
          .arg(QString::number(playlist->totalSeconds / playlist->segments, 'f', 1))
          .arg(QString::number(playlist->totalSeconds, 'f', 0))
          .arg(QString::number(double(size) / (1024.0 * 1024.0), 'f', 1))
          .arg(offsets.size())
          .arg(playlist->ptsTimed ? QStringLiteral(", PTS-based durations")
                                  : QStringLiteral(", byte-estimated durations"))
          .arg(durationSeconds ? QStringLiteral(", known duration") : QStringLiteral(", estimated")));
  co_return url;
}

// The key may name a route or a stored playlist. For a playlist, the routes its text mentions
// survive too, since the TV will still ask for them; an unknown key empties both tables.
void HttpMediaProxy::cleanupPreviousMedia(const QString &keepKey) {
  const auto route = routes_.value(keepKey);
  const auto synthetic = synthetic_.value(keepKey);
  // The entries are collected as shared pointers before the clear, which would otherwise drop
  // them.
  QList<std::pair<QString, std::shared_ptr<ProxyRoute>>> kept;
  if (synthetic)
    for (const auto &k : MediaProxyRules::keysNamedIn(synthetic->content, routes_.keys()))
      if (k != keepKey)
        kept.append({k, routes_.value(k)});
  routes_.clear();
  if (route)
    routes_.insert(keepKey, route);
  for (const auto &[k, r] : kept)
    routes_.insert(k, r);
  synthetic_.clear();
  if (synthetic)
    synthetic_.insert(keepKey, synthetic);
  publishDirectFiles();
}

void HttpMediaProxy::setPatPmtPrefix(QByteArray prefix) {
  // Copied here because the route below takes the original by move. If the last file's route is
  // gone, only this member changes.
  patPmtPrefix_ = prefix;
  if (const auto route = routes_.value(lastFileKey_)) {
    route->patPmtPrefix = std::move(prefix);
    publishDirectFiles();
  }
}

// Builds a whole new table and swaps the pointer, so the lock is held only briefly and a reader
// that copied the old pointer keeps a consistent, unchanging table. Subtitle files are left out
// and so go through handle.
void HttpMediaProxy::publishDirectFiles() {
  auto table = std::make_shared<QHash<QString, DirectFiles::File>>();
  for (const QString &key : routes_.keys()) {
    const auto route = routes_.value(key);
    if (route && route->type == RouteType::localFile && !MediaProxyRules::isSubtitleFile(route->url))
      table->insert(key, {route->url, route->patPmtPrefix});
  }
  std::lock_guard l(directFiles_->m);
  directFiles_->table = std::move(table);
}

// Starts the request and returns without waiting for it. Nobody receives the task's exceptions, so
// they must be caught inside.
void HttpMediaProxy::handle(ProxyRequest request, std::shared_ptr<ProxyExchange> response) {
  // Everything is passed as a parameter, not captured: parameters live in the coroutine frame,
  // while the lambda object is gone after this statement.
  [](HttpMediaProxy *self, std::shared_ptr<bool> alive, ProxyRequest req,
     std::shared_ptr<ProxyExchange> ex) -> QCoro::Task<void> {
    try {
      co_await self->dispatch(std::move(req), ex);
    } catch (const std::exception &e) {
      if (*alive)
        CastLogger::error(QStringLiteral("MediaProxy: request handler error: %1").arg(QString::fromUtf8(e.what())));
      // A status can be sent only while the head is unsent; later, cutting the connection is the
      // one way left to signal failure.
      if (!ex->headersSent()) {
        ex->setStatus(500);
        ex->send();
      } else {
        ex->abort();
      }
    }
  }(this, alive_, std::move(request), std::move(response));
}

} // namespace telvora::detail
