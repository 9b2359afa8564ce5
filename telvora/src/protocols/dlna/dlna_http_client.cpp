/*
 * Sends SOAP actions to a renderer over HTTP and returns the decoded answer text. sendAction()
 * logs the request, lets post() make one attempt, repeats it once if the connection was lost, and
 * turns the remaining failures into exceptions. post() reports timeouts, oversized answers and
 * lost connections as flags in an Attempt, which is what lets sendAction() choose between retrying
 * and throwing. After close() no further action can be sent.
 */
#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/dlna_soap.h"

#include "utils/one_shot.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

namespace telvora {

// Accepts the value with or without quotes, so both charset=utf-8 and charset="utf-8" give utf-8.
std::optional<QString> charsetOf(const QString &contentType) {
  static const QRegularExpression re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                     QRegularExpression::CaseInsensitiveOption);
  const auto m = re.match(contentType);
  if (!m.hasMatch())
    return std::nullopt;
  return m.captured(1);
}

// Falls back to Latin-1 if no charset is named or Qt has no decoder for it. Latin-1 maps each byte
// to a character, so that path can't fail.
QString decodeBody(const QByteArray &body, const QString &contentType) {
  if (const auto charset = charsetOf(contentType)) {
    QStringDecoder decoder(charset->toLatin1().constData());
    if (decoder.isValid())
      return decoder.decode(body);
  }
  return QString::fromLatin1(body);
}

// Outcome of one request. The status, content type and body are filled in only if none of the
// three flags is set.
struct DlnaHttpClient::Attempt {
  bool timedOut = false;
  bool transportError = false;
  bool tooLarge = false;
  QString error;
  int status = 0;
  QString contentType;
  QByteArray body;
};

DlnaHttpClient::DlnaHttpClient(Clock &clock) : clock_(clock), network_(std::make_unique<QNetworkAccessManager>()) {}

// A post() still waiting holds its own copy of the flag and throws on resuming instead of using
// the destroyed client.
DlnaHttpClient::~DlnaHttpClient() {
  *alive_ = false;
  close();
}

// Safe to repeat: the first call drops network_, and later ones return at once.
void DlnaHttpClient::close() {
  if (!network_)
    return;
  for (auto *reply : network_->findChildren<QNetworkReply *>()) {
    reply->disconnect();
    reply->abort();
  }
  network_.reset();
}

namespace {

// The connection failed or was lost before the whole answer: Qt's network-layer errors,
// other than our own abort.
bool isTransportError(QNetworkReply::NetworkError e) {
  // Qt numbers its network-layer errors below 100, and proxy and content errors above.
  // RemoteHostClosedError (2) therefore counts, while ContentNotFoundError (203), raised for a
  // 404, does not.
  return e != QNetworkReply::NoError && e != QNetworkReply::OperationCanceledError && int(e) < 100;
}

} // namespace

// Makes a single attempt. It throws if the client is closed or the request fails in a way that a
// repeat isn't meant for; other outcomes are returned in the Attempt.
QCoro::Task<DlnaHttpClient::Attempt> DlnaHttpClient::post(QString controlUrl, QString soapAction, QByteArray body,
                                                          QString action) {
  Attempt out;
  if (!network_)
    throw StateError(QStringLiteral("DlnaHttpClient is closed"));
  QNetworkRequest request{QUrl(controlUrl)};
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
  request.setRawHeader("SOAPAction", soapAction.toUtf8());
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  // A fresh connection per action: renderers close theirs anyway. (Qt still resends once
  // by itself when a connection closes before the first byte of the answer.)
  request.setRawHeader("Connection", "close");
  // Becomes null if the reply is deleted along with its manager during the wait, which is checked
  // before the reply is used again.
  QPointer<QNetworkReply> reply = network_->post(request, body);
  OneShot<bool> done;
  auto data = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::readyRead, [reply, data, tooLarge] {
    // Stops one byte past the limit; the abort then finishes the reply and ends the wait.
    data->append(reply->read(maxAnswer + 1 - data->size()));
    if (data->size() > maxAnswer) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, [done]() mutable { done.complete(true); });
  auto limit = done.limit(clock_, timeLimit);
  const auto alive = alive_;
  try {
    co_await done;
  } catch (const WaitTimedOut &) {
    out.timedOut = true;
  }
  // Comes before any use of the client's members, which may be gone by now.
  if (!*alive)
    throw StateError(QStringLiteral("DlnaHttpClient is closed"));
  if (out.timedOut) {
    if (reply) {
      reply->disconnect();
      reply->abort();
      reply->deleteLater();
    }
    co_return out;
  }
  if (!reply)
    throw StateError(QStringLiteral("DlnaHttpClient is closed"));
  reply->deleteLater();
  // Checked ahead of the reply's error, since the abort for size also leaves one.
  if (*tooLarge) {
    out.tooLarge = true;
    co_return out;
  }
  // Collects bytes that were not delivered through readyRead, under the same limit.
  data->append(reply->read(maxAnswer + 1 - data->size()));
  if (data->size() > maxAnswer) {
    out.tooLarge = true;
    co_return out;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isNull()) {
    out.error = reply->errorString();
    // Finishing without either a status or an error is treated as a lost connection, so it is
    // retried too.
    out.transportError = isTransportError(reply->error()) || reply->error() == QNetworkReply::NoError;
    if (!out.transportError)
      throw ConnectionError(out.error);
    co_return out;
  }
  // A reply that ended before its announced length is a lost connection too.
  if (isTransportError(reply->error())) {
    // A status line did arrive here, but the body may be cut short, so nothing of the answer is
    // passed on.
    out.error = reply->errorString();
    out.transportError = true;
    co_return out;
  }
  Q_UNUSED(action);
  out.status = status.toInt();
  out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
  out.body = std::move(*data);
  co_return out;
}

QCoro::Task<QString> DlnaHttpClient::sendAction(QString controlUrl, QString serviceType, QString action, QString body) {
  // These three actions skip the request logging; a failure is still logged.
  const bool polled = action == QLatin1String("GetPositionInfo") || action == QLatin1String("GetTransportInfo") ||
                      action == QLatin1String("GetVolume");
  if (!polled) {
    CastLogger::debug("DLNA: SOAP " + action + " request body:\n" + body);
    if (action == QLatin1String("SetAVTransportURI")) {
      // Works on a copy for the log. The metadata is escaped inside the SOAP body, so its
      // attributes can be matched only after unescaping, and the body that is sent stays as it
      // was.
      QString plain = body;
      plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
      plain.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
      plain.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
      static const QRegularExpression info(QStringLiteral("protocolInfo=\"([^\"]*)\""));
      static const QRegularExpression length(QStringLiteral("duration=\"([^\"]*)\""));
      const auto i = info.match(plain);
      const auto d = length.match(plain);
      CastLogger::info("DLNA: DIDL özet → duration=" + (d.hasMatch() ? d.captured(1) : QStringLiteral("YOK")) +
                       " · protocolInfo=" + (i.hasMatch() ? i.captured(1) : QStringLiteral("?")));
    }
  }
  // The double quotes are part of the header value, which has the form "serviceType#action".
  const QString soapAction = "\"" + serviceType + "#" + action + "\"";
  const QByteArray bytes = body.toUtf8();
  Attempt a = co_await post(controlUrl, soapAction, bytes, action);
  // Only a lost connection is repeated; a timeout or an oversized answer is not. The renderer may
  // have acted before the connection broke, so an action can reach it twice.
  if (a.transportError) {
    CastLogger::warning("DLNA: SOAP " + action + " lost the connection (" + a.error + ") — retrying once");
    a = co_await post(controlUrl, soapAction, bytes, action);
  }
  // From here on the checks apply to the last attempt made, whether first or second.
  if (a.timedOut)
    throw ProtocolException(CastProtocol::dlna, "DLNA SOAP " + action + " timed out after " +
                                                    QString::number(timeLimit.count() / 1000) + "s");
  if (a.tooLarge)
    throw ProtocolException(CastProtocol::dlna, "DLNA SOAP " + action + " answer is larger than 1 MiB");
  if (a.transportError)
    throw ConnectionError(a.error);
  const QString text = decodeBody(a.body, a.contentType);
  // The error body goes to the debug log only; the exception carries just the status.
  if (a.status >= 400) {
    CastLogger::error("DLNA: SOAP " + action + " failed: HTTP " + QString::number(a.status));
    CastLogger::debug("DLNA: SOAP error body: " + text);
    throw ProtocolException(CastProtocol::dlna, "DLNA SOAP error: HTTP " + QString::number(a.status));
  }
  co_return text;
}

} // namespace telvora
