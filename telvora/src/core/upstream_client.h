#pragma once

// The proxy's one HTTP client for origins, on the UI thread. Upstream is http(s) only;
// a loopback target only when the route itself is on that host and port, a private or
// link-local literal only when the route's host is one (redirects, at most 5, obey the
// same rule). Cookie and Authorization go only to the route's own site. Replies that
// stay silent for `silence` end; reads stop at a limit; `close()` aborts what is open.

#include "telvora/string_map.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkReply;

namespace telvora {

enum class UpstreamErrorKind {
  closed,
  refused,
  connection,
  silence,
  tooLarge,
  status
};

class UpstreamError : public std::runtime_error {
public:
  UpstreamError(UpstreamErrorKind kind, const QString &text);
  UpstreamErrorKind kind() const { return kind_; }

private:
  UpstreamErrorKind kind_;
};

class UpstreamPolicy {
public:
  // Whether `target` may be fetched for a route registered with `routeUrl`.
  static bool allowed(const QUrl &target, const QUrl &routeUrl);
  // Whether credentials of the route may go to `target` (same registrable domain).
  static bool sameSite(const QUrl &target, const QUrl &routeUrl);
  // The registrable domain of a host name by the public-suffix list (the host itself for
  // literals and public suffixes); replaceable for tests.
  using SiteOf = std::function<QString(const QString &host)>;
  static void setSiteOf(SiteOf siteOf);
  static QString siteOf(const QString &host);
};

class UpstreamClient : public QObject {
public:
  static constexpr qint64 kTextLimit = 8 * 1024 * 1024;
  static constexpr qint64 kSegmentLimit = 64 * 1024 * 1024;

  explicit UpstreamClient(std::chrono::milliseconds silence = std::chrono::seconds(30), QObject *parent = nullptr);
  ~UpstreamClient() override;

  // The whole body, whatever the status; `routeUrl` is the registration the fetch serves
  // (the URL itself when empty).
  QCoro::Task<QByteArray> fetchBytes(QString url, StringMap headers, qint64 limit, QString routeUrl = {});
  // The body as UTF-8; malformed text fails.
  QCoro::Task<QString> fetchText(QString url, StringMap headers, QString routeUrl = {});

  // A GET read chunk by chunk (UpstreamStream); `range` is sent as the Range header.
  std::unique_ptr<class UpstreamStream> openStream(const QString &url, const StringMap &headers,
                                                   const QString &routeUrl = {},
                                                   const std::optional<QString> &range = std::nullopt);

  void close();
  bool isClosed() const { return closed_; }
  // A client of its own for one TV request (same limits), so that request's fetches can be
  // closed alone; closing this one closes it too.
  std::shared_ptr<UpstreamClient> child();

private:
  QNetworkReply *open(const QString &url, const StringMap &headers, const QString &routeUrl,
                      const std::optional<QString> &range = std::nullopt);

  // Before the manager: its replies leave this set as they go.
  QSet<QNetworkReply *> open_;
  QNetworkAccessManager nam_;
  std::chrono::milliseconds silence_;
  bool closed_ = false;
  QList<std::weak_ptr<UpstreamClient>> children_;
};

} // namespace telvora
