/*
 * Fetches from origins under a policy that is applied to the first URL and again to each redirect.
 * open() builds every request and tracks its reply in open_; fetchBytes() waits for a whole body,
 * fetchText() decodes one, and openStream() hands the reply to a stream. Failures surface as
 * UpstreamError with a kind. Closing a client sets closed_, closes its living children and aborts
 * its tracked replies, after which open() throws.
 */
#include "core/upstream_client.h"

#include "core/upstream_stream.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <libpsl.h>

namespace telvora {

namespace {

// The kind's number is the index, so the texts must stay in the order of the enum.
QString &upstreamErrorText(UpstreamErrorKind kind) {
  static QString texts[] = {QStringLiteral("Client is closed"),        QStringLiteral("upstream not allowed"),
                            QStringLiteral("connection failed"),       QStringLiteral("upstream silent"),
                            QStringLiteral("upstream body too large"), QStringLiteral("upstream status")};
  return texts[int(kind)];
}

bool isHttpScheme(const QUrl &u) { return u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https"); }

int portOf(const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

// Loopback, RFC 1918, link-local, CGNAT, unspecified and their IPv6 kin.
bool isInternalLiteral(const QHostAddress &a) {
  // A host name does not parse as an address and arrives here null; only literals go on to the
  // ranges.
  if (a.isNull())
    return false;
  if (a.isLoopback() || a.isLinkLocal() || a.isSiteLocal() || a.isUniqueLocalUnicast() || a == QHostAddress::AnyIPv4 ||
      a == QHostAddress::AnyIPv6)
    return true;
  bool v4 = false;
  const quint32 ip = a.toIPv4Address(&v4);
  if (!v4)
    return false;
  return (ip >> 24) == 10 || (ip >> 20) == (172u << 4 | 1) || (ip >> 16) == (192u << 8 | 168) ||
         (ip >> 16) == (169u << 8 | 254) || (ip >> 22) == (100u << 2 | 1) || (ip >> 24) == 0 || (ip >> 24) == 127;
}

bool isLoopbackHost(const QString &host) {
  return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
         host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive) || QHostAddress(host).isLoopback();
}

UpstreamPolicy::SiteOf &installedSiteOf() {
  static UpstreamPolicy::SiteOf siteOf;
  return siteOf;
}

} // namespace

UpstreamError::UpstreamError(UpstreamErrorKind kind, const QString &text)
    : std::runtime_error((text.isEmpty() ? upstreamErrorText(kind) : text).toStdString()), kind_(kind) {}

bool UpstreamPolicy::allowed(const QUrl &target, const QUrl &routeUrl) {
  if (!isHttpScheme(target) || target.host().isEmpty())
    return false;
  const QString host = target.host();
  if (isLoopbackHost(host))
    return isLoopbackHost(routeUrl.host()) && routeUrl.host().compare(host, Qt::CaseInsensitive) == 0 &&
           portOf(routeUrl) == portOf(target);
  const QHostAddress literal(host);
  if (isInternalLiteral(literal))
    return isInternalLiteral(QHostAddress(routeUrl.host()));
  return true;
}

void UpstreamPolicy::setSiteOf(SiteOf siteOf) { installedSiteOf() = std::move(siteOf); }

QString UpstreamPolicy::siteOf(const QString &host) {
  const QString lower = host.toLower();
  if (!QHostAddress(lower).isNull())
    return lower;
  if (installedSiteOf())
    return installedSiteOf()(lower);
  // Loaded on first use and kept for the life of the process; psl_latest() is tried only when
  // libpsl carries no built-in list.
  static const psl_ctx_t *const list = [] {
    const psl_ctx_t *builtin = psl_builtin();
    return builtin ? builtin : psl_latest(nullptr);
  }();
  if (list) {
    const QByteArray ascii = QUrl::toAce(lower);
    // The result points into `ascii`, which must therefore live until the copy is made.
    if (const char *site = psl_registrable_domain(list, ascii.constData()))
      return QString::fromLatin1(site);
    return lower; // a public suffix itself
  }
  // Without the public-suffix list: the last two labels.
  const QStringList labels = lower.split(u'.', Qt::SkipEmptyParts);
  // cdn.video.example.com becomes example.com.
  return labels.size() <= 2 ? lower : labels.mid(labels.size() - 2).join(u'.');
}

bool UpstreamPolicy::sameSite(const QUrl &target, const QUrl &routeUrl) {
  return !target.host().isEmpty() && siteOf(target.host()) == siteOf(routeUrl.host());
}

UpstreamClient::UpstreamClient(std::chrono::milliseconds silence, QObject *parent)
    : QObject(parent), nam_(nullptr), silence_(silence) {
  // Under this policy a redirect waits until redirectAllowed is emitted, which open() does after
  // checking the new URL.
  nam_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

UpstreamClient::~UpstreamClient() { close(); }

void UpstreamClient::close() {
  // Set before the aborts, since code resumed by an abort may look at closed_ or call open().
  closed_ = true;
  const auto children = std::exchange(children_, {});
  for (const auto &w : children)
    if (const auto c = w.lock())
      c->close();
  // abort() emits finished, and what that runs may change open_; the loop walks a copy.
  const auto replies = open_;
  for (auto *r : replies)
    r->abort();
}

std::shared_ptr<UpstreamClient> UpstreamClient::child() {
  auto c = std::make_shared<UpstreamClient>(silence_);
  // A child made after the close starts out closed, so its fetches fail like the parent's.
  if (closed_)
    c->close();
  // The caller owns the child and this list holds weak references; dropping dead ones here keeps
  // it from growing with each request.
  children_.removeIf([](const std::weak_ptr<UpstreamClient> &w) { return w.expired(); });
  children_.append(c);
  return c;
}

QNetworkReply *UpstreamClient::open(const QString &url, const StringMap &headers, const QString &routeUrl,
                                    const std::optional<QString> &range) {
  if (closed_)
    throw UpstreamError(UpstreamErrorKind::closed, {});
  const QUrl target(url);
  // Without a route the target vouches for itself, so a private or loopback URL passes.
  const QUrl route(routeUrl.isEmpty() ? url : routeUrl);
  if (!UpstreamPolicy::allowed(target, route))
    throw UpstreamError(UpstreamErrorKind::refused, {});
  QNetworkRequest req(target);
  req.setMaximumRedirectsAllowed(5);
  const bool credentials = UpstreamPolicy::sameSite(target, route);
  for (const auto &[name, value] : headers.entries()) {
    const bool secret = name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0 ||
                        name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0;
    if (!secret || credentials)
      req.setRawHeader(name.toUtf8(), value.toUtf8());
  }
  // Set after the loop, so it replaces a Range among `headers`.
  if (range)
    req.setRawHeader("Range", range->toUtf8());
  QNetworkReply *reply = nam_.get(req);
  open_.insert(reply);
  connect(reply, &QNetworkReply::redirected, reply, [reply, route](const QUrl &to) {
    if (UpstreamPolicy::allowed(to, route)) {
      emit reply->redirectAllowed();
    } else {
      // abort() reports only a cancelled operation; this mark, set before it emits finished, lets
      // fetchBytes() and UpstreamStream tell a refusal apart.
      reply->setProperty("telvoraRefused", true);
      reply->abort();
    }
  });
  connect(reply, &QObject::destroyed, this, [this, reply] { open_.remove(reply); });
  return reply;
}

std::unique_ptr<UpstreamStream> UpstreamClient::openStream(const QString &url, const StringMap &headers,
                                                           const QString &routeUrl,
                                                           const std::optional<QString> &range) {
  return std::make_unique<UpstreamStream>(open(url, headers, routeUrl, range), silence_, this);
}

QCoro::Task<QByteArray> UpstreamClient::fetchBytes(QString url, StringMap headers, qint64 limit, QString routeUrl) {
  QPointer<QNetworkReply> reply = open(url, headers, routeUrl);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(reply.data(),
                                                                  [](QNetworkReply *r) { r->deleteLater(); });
  // Written before each abort below, because the reply's own error would be the same for silence
  // and for size.
  std::optional<UpstreamErrorKind> cause;
  QTimer quiet;
  quiet.setSingleShot(true);
  quiet.setInterval(silence_);
  connect(&quiet, &QTimer::timeout, reply, [&] {
    cause = UpstreamErrorKind::silence;
    reply->abort();
  });
  connect(reply, &QNetworkReply::readyRead, &quiet, [&] {
    // Each arrival restarts the timer, so the limit is on the gap between bytes: with 30 s, a body
    // may take minutes if it keeps coming.
    quiet.start();
    // Nothing is read before the end, so the bytes available are the whole body so far.
    if (reply->bytesAvailable() > limit) {
      cause = UpstreamErrorKind::tooLarge;
      reply->abort();
    }
  });
  quiet.start();
  if (!reply->isFinished())
    co_await qCoro(reply.data(), &QNetworkReply::finished);
  const bool wasClosed = closed_;
  if (!reply)
    throw UpstreamError(UpstreamErrorKind::closed, {});
  if (cause)
    throw UpstreamError(*cause, {});
  if (wasClosed)
    throw UpstreamError(UpstreamErrorKind::closed, {});
  // A redirect refused or left unfollowed (another scheme, a host the route may not reach).
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // A 3xx without Location, such as 304, is an ordinary answer and passes.
  if (reply->property("telvoraRefused").toBool() || (status >= 300 && status < 400 && reply->hasRawHeader("Location")))
    throw UpstreamError(UpstreamErrorKind::refused, {});
  // Qt sets an error for a 404 too; having a status means the origin answered, and its body is
  // still returned. The next test catches answers cut off after their status.
  if (reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
    throw UpstreamError(UpstreamErrorKind::connection, reply->errorString());
  if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::RemoteHostClosedError)
    throw UpstreamError(UpstreamErrorKind::connection, reply->errorString());
  QByteArray body = reply->readAll();
  // Counted again, as the last bytes may not have passed the readyRead check.
  if (body.size() > limit)
    throw UpstreamError(UpstreamErrorKind::tooLarge, {});
  bool known = false;
  const qint64 length = reply->rawHeader("Content-Length").toLongLong(&known);
  // Qt unpacks encoded bodies, so their size says nothing about Content-Length. For a plain one,
  // 1000 bytes of 4096 fail here.
  if (known && body.size() < length && !reply->hasRawHeader("Content-Encoding"))
    throw UpstreamError(UpstreamErrorKind::connection,
                        QStringLiteral("body ended at %1 of %2 bytes").arg(body.size()).arg(length));
  co_return body;
}

QCoro::Task<QString> UpstreamClient::fetchText(QString url, StringMap headers, QString routeUrl) {
  const QByteArray body = co_await fetchBytes(std::move(url), std::move(headers), kTextLimit, std::move(routeUrl));
  QStringDecoder decoder(QStringDecoder::Utf8);
  // Decoding happens on conversion to QString; with `auto` here, hasError() would be asked too
  // early.
  QString text = decoder(body);
  if (decoder.hasError())
    throw UpstreamError(UpstreamErrorKind::connection, QStringLiteral("malformed UTF-8 in upstream text"));
  co_return text;
}

} // namespace telvora
