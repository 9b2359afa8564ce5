#pragma once

// The media proxy on libmicrohttpd: registrations, the playlists it writes itself, the
// dispatcher and the five routes. Lives on the UI thread; each session owns one.

#include "core/hls_alt_audio_planner.h"
#include "core/hls_stream_handler.h"
#include "core/proxy_http_server.h"
#include "core/upstream_client.h"
#include "telvora/media_proxy.h"
#include "utils/hls_alt_audio_plan.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace telvora::detail {

enum class RouteType {
  remote,
  localFile,
  hlsStream,
  altAudioMuxed
};
QString routeTypeName(RouteType type);

struct ProxyRoute {
  RouteType type = RouteType::remote;
  QString url;
  StringMap headers;
  std::optional<HlsAltAudioPlan> altAudioPlan;
  bool stripDvbTables = true;
  // The PAT and PMT read from this very file, for its virtual segments.
  QByteArray patPmtPrefix;
  // The upstream URLs this route's playlists named (oldest dropped past the cap).
  QSet<QString> allowed;
  QStringList allowedOrder;

  static constexpr qsizetype kAllowedCap = 65536;
  void allow(const QString &url);
};

struct SyntheticContent {
  QString content;
  QString contentType;
};

// An ordered table of shared entries: a request in flight keeps its entry through a
// clean-up or a stop.
template <typename T>
class OrderedTable {
public:
  void insert(const QString &key, std::shared_ptr<T> value) {
    if (!map_.contains(key))
      keys_ << key;
    map_.insert(key, std::move(value));
  }
  std::shared_ptr<T> value(const QString &key) const { return map_.value(key); }
  const QStringList &keys() const { return keys_; }
  void clear() {
    map_.clear();
    keys_.clear();
  }
  qsizetype size() const { return keys_.size(); }

private:
  QHash<QString, std::shared_ptr<T>> map_;
  QStringList keys_;
};

class HttpMediaProxy : public MediaProxy {
public:
  // `silence` ends an upstream reply that sends nothing; `retryPause` spaces a segment's attempts.
  explicit HttpMediaProxy(std::chrono::milliseconds silence = std::chrono::seconds(30),
                          std::chrono::milliseconds retryPause = std::chrono::milliseconds(300));
  ~HttpMediaProxy() override;

  QCoro::Task<void> start(QString targetDeviceIp) override;
  QCoro::Task<void> stop() override;
  QString registerFile(const QString &path) override;
  QString registerMedia(const QString &url, const StringMap &headers, bool stripDvbTables = true) override;
  QString registerHlsAsStream(const QString &url, const StringMap &headers = {}) override;
  QCoro::Task<std::optional<QString>> registerAltAudioMuxed(StringMap headers, QString url) override;
  QCoro::Task<std::optional<std::chrono::milliseconds>> probeHlsDuration(QString url, StringMap headers = {}) override;
  QString wrapInHlsPlaylist(const QString &url,
                            std::optional<std::chrono::milliseconds> duration = std::nullopt) override;
  QCoro::Task<QString> wrapLocalFileAsHls(QString fileUrl, QString filePath,
                                          std::optional<double> durationSeconds) override;
  void cleanupPreviousMedia(const QString &keepKey) override;
  QByteArray patPmtPrefix() const override { return patPmtPrefix_; }
  void setPatPmtPrefix(QByteArray prefix) override;

  QString baseUrl() const { return baseUrl_; }
  QStringList routeKeys() const { return routes_.keys(); }
  QStringList syntheticKeys() const { return synthetic_.keys(); }

  // Called with the offset when a TV asks a /ts-stream/ for a time; UI thread only.
  static std::function<void(std::chrono::milliseconds)> &onTimeSeek();
  static QString generateToken();

private:
  // The local files (not subtitles) the server's thread answers by itself, by key, each with
  // its segments' PAT/PMT prefix: a copy the UI thread makes afresh whenever the routes or
  // a prefix change, read under the lock.
  struct DirectFiles {
    struct File {
      QString path;
      QByteArray patPmtPrefix;
    };
    mutable std::mutex m;
    std::shared_ptr<const QHash<QString, File>> table;
  };
  void publishDirectFiles();
  static void answerDirectly(const DirectFiles &files, const ProxyRequest &request, ProxyExchange &response);

  QString storeSynthetic(const QString &text);
  QString registerRemote(RouteType type, const QString &url, const StringMap &headers, bool strip);
  void handle(ProxyRequest request, std::shared_ptr<ProxyExchange> response);
  QCoro::Task<void> dispatch(ProxyRequest request, std::shared_ptr<ProxyExchange> response);
  void setCors(ProxyExchange &response, const ProxyRequest &request) const;
  QCoro::Task<void> handleFile(ProxyRequest request, std::shared_ptr<ProxyExchange> response, QString key);
  QCoro::Task<void> handleStream(ProxyRequest request, std::shared_ptr<ProxyExchange> response, QString token);
  QCoro::Task<void> handleHlsStream(ProxyRequest request, std::shared_ptr<ProxyExchange> response, QString token);
  QCoro::Task<void> handleAltAudio(ProxyRequest request, std::shared_ptr<ProxyExchange> response);
  void handleSynthetic(const ProxyRequest &request, ProxyExchange &response, const QString &token);

  std::chrono::milliseconds silence_;
  std::chrono::milliseconds retryPause_;
  std::unique_ptr<ProxyHttpServer> server_;
  // Shared: a request in flight keeps what it uses (a local copy) through stop and the
  // proxy's end; closed clients make those requests end soon.
  std::shared_ptr<UpstreamClient> upstreamClient_;
  std::shared_ptr<HlsStreamHandler> hlsStreamHandler_;
  std::shared_ptr<UpstreamClient> plannerClient_;
  std::shared_ptr<HlsAltAudioPlanner> altAudioPlanner_;
  std::shared_ptr<HlsAltAudioSegmentMuxer> altAudioMuxer_;
  QString baseUrl_;
  OrderedTable<ProxyRoute> routes_;
  std::shared_ptr<DirectFiles> directFiles_ = std::make_shared<DirectFiles>();
  OrderedTable<SyntheticContent> synthetic_;
  QByteArray patPmtPrefix_;
  QString lastFileKey_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace telvora::detail
