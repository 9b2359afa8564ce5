#pragma once

// The per-session HTTP server from which a TV fetches what it plays, and the transformers
// that turn a media item into a URL on it. Sessions make the library's own server by
// default; MediaProxy::setFactory puts another in its place.

#include "telvora/cast_media.h"
#include "telvora/string_map.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace telvora {

class MediaProxy {
public:
  virtual ~MediaProxy() = default;

  // Binds the local address on the TV's subnet; a second call does nothing.
  virtual QCoro::Task<void> start(QString targetDeviceIp) = 0;
  virtual QCoro::Task<void> stop() = 0;

  virtual QString registerFile(const QString &path) = 0;
  virtual QString registerMedia(const QString &url, const StringMap &headers, bool stripDvbTables = true) = 0;
  virtual QString registerHlsAsStream(const QString &url, const StringMap &headers = {}) = 0;
  // Nothing when the stream has no separate audio rendition or cannot be planned.
  virtual QCoro::Task<std::optional<QString>> registerAltAudioMuxed(StringMap headers, QString url) = 0;
  virtual QCoro::Task<std::optional<std::chrono::milliseconds>> probeHlsDuration(QString url,
                                                                                 StringMap headers = {}) = 0;
  virtual QString wrapInHlsPlaylist(const QString &url,
                                    std::optional<std::chrono::milliseconds> duration = std::nullopt) = 0;
  // Scans the file for keyframes on a worker thread; completes on the caller's thread.
  virtual QCoro::Task<QString> wrapLocalFileAsHls(QString fileUrl, QString filePath,
                                                  std::optional<double> durationSeconds) = 0;
  // Drops every registration that does not belong to the route key about to be loaded.
  virtual void cleanupPreviousMedia(const QString &keepKey) = 0;

  // The PAT and PMT packets of the local transport stream being cast.
  virtual QByteArray patPmtPrefix() const = 0;
  virtual void setPatPmtPrefix(QByteArray prefix) = 0;

  using Factory = std::function<std::unique_ptr<MediaProxy>()>;
  // The factory sessions take by default: the installed one, else the library's server.
  static Factory defaultFactory();
  static void setFactory(Factory factory);
};

// A media item as a URL on the proxy and the type the TV sees there.
struct TransformedMedia {
  QString url;
  CastMediaType effectiveType = CastMediaType::mp4;
};

class MediaTransformer {
public:
  virtual ~MediaTransformer() = default;
  virtual QCoro::Task<TransformedMedia> transform(CastMedia media, MediaProxy &proxy) = 0;
};

} // namespace telvora
