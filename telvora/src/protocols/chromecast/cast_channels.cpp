/*
 * Builds the JSON texts sent to a Chromecast receiver and to the app running on it, and turns
 * their JSON replies into checked values. Each builder for a numbered request draws the id from
 * its channel's counter and can hand it back, so that the caller can match a reply to its request.
 * The parsers take a payload that is already a JSON object and give no value when a required part
 * is absent or has the wrong type, while optional parts fall back to defaults. Sending, and the
 * choice of namespace and destination, are left to the caller.
 */
#include "telvora/cast_channels.h"

#include "utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace telvora::cast {

QString connectMessage() {
  return OrderedJson::object().add("type", "CONNECT").add("origin", OrderedJson::object()).toString();
}
QString pingMessage() { return OrderedJson::object().add("type", "PING").toString(); }
QString closeMessage() { return OrderedJson::object().add("type", "CLOSE").toString(); }

// Malformed text, empty text and a top-level array all give no value, so callers have one test to
// make before they look up keys.
std::optional<QJsonObject> parsePayload(const QString &payload) {
  QJsonParseError err;
  const auto doc = QJsonDocument::fromJson(payload.toUtf8(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    return std::nullopt;
  return doc.object();
}

std::optional<qint64> wholeNumber(const QJsonValue &value) {
  if (!value.isDouble())
    return std::nullopt;
  const double d = value.toDouble();
  // 9007199254740992 is 2^53, up to which a double holds each whole number exactly. The bound also
  // keeps the cast below within qint64. 7.0 gives 7, while 7.5 gives no value.
  if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
    return std::nullopt;
  return qint64(d);
}

} // namespace telvora::cast

namespace telvora {

namespace {
// The counter is raised before it is read: from 4, both the result and *out become 5. A null out
// suits callers that do not match the reply by id.
int takeId(int &counter, int *out) {
  ++counter;
  if (out)
    *out = counter;
  return counter;
}

double levelOf(const QJsonValue &volume) {
  // toObject() gives an empty object for anything that is not one, so a missing volume and a
  // missing level end in the same fallback of 1.0. A level outside 0 to 1, such as 1.5, is
  // replaced by 1.0 as well, not clamped.
  const QJsonValue level = volume.toObject().value("level");
  if (!level.isDouble())
    return 1.0;
  const double d = level.toDouble();
  return std::isfinite(d) && d >= 0.0 && d <= 1.0 ? d : 1.0;
}

QString plainText(const QJsonValue &v) {
  if (v.isString())
    return v.toString();
  if (v.isBool())
    return v.toBool() ? "true" : "false";
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers go through qint64 because QString::number(double) keeps six significant
    // digits: 1234567 would come out as 1.23457e+06. The 1e15 bound keeps the cast in range.
    return std::floor(d) == d && std::fabs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
  }
  if (v.isObject())
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
  if (v.isArray())
    return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
  return {};
}
} // namespace

QString CastReceiverChannel::buildLaunch(int *requestId) {
  const int id = takeId(counter_, requestId);
  return OrderedJson::object()
      .add("type", "LAUNCH")
      .add("appId", cast::defaultMediaReceiverAppId)
      .add("requestId", id)
      .toString();
}

// The level is written as given, so keeping it in range is up to the caller. The id comes from the
// same counter as the one for LAUNCH.
QString CastReceiverChannel::buildSetVolume(double level, int *requestId) {
  const int id = takeId(counter_, requestId);
  return OrderedJson::object()
      .add("type", "SET_VOLUME")
      .add("volume", OrderedJson::object().addReal("level", level))
      .add("requestId", id)
      .toString();
}

namespace {

// The status object of a receiver status that lists applications; none otherwise.
std::optional<QJsonObject> statusWithApps(const QJsonObject &payload) {
  const QJsonValue status = payload.value("status");
  // toArray() is empty for a missing or non-array value, so "no list" and "empty list" are treated
  // alike.
  if (!status.isObject() || status.toObject().value("applications").toArray().isEmpty())
    return std::nullopt;
  return status.toObject();
}

bool appWellFormed(const QJsonObject &app) {
  return app.value("transportId").isString() && app.value("sessionId").isString() && app.value("appId").isString();
}

} // namespace

// Walks the applications in order and takes the first with the wanted appId. A malformed entry met
// before the match voids the whole status, while entries after the match are not looked at.
std::optional<ReceiverStatus> CastReceiverChannel::parseReceiverStatus(const QJsonObject &payload,
                                                                       const QString &appId) {
  const std::optional<QJsonObject> status = statusWithApps(payload);
  if (!status)
    return std::nullopt;
  for (const auto &a : status->value("applications").toArray()) {
    const QJsonObject app = a.toObject();
    if (!appWellFormed(app))
      return std::nullopt;
    if (app.value("appId").toString() != appId)
      continue;
    ReceiverStatus out;
    out.transportId = app.value("transportId").toString();
    out.sessionId = app.value("sessionId").toString();
    out.appId = appId;
    // The volume is read from the status object, not from the application entry, because it
    // belongs to the receiver as a whole.
    out.volumeLevel = levelOf(status->value("volume"));
    // The transport id becomes the destination of later messages, so an empty one cannot count as
    // a running app.
    if (out.transportId.isEmpty())
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

// Needs no appId, so the volume is reported whichever application is running. Here all entries
// must be well formed, since no match ends the check early.
std::optional<double> CastReceiverChannel::parseReceiverVolume(const QJsonObject &payload) {
  const std::optional<QJsonObject> status = statusWithApps(payload);
  if (!status)
    return std::nullopt;
  const QJsonArray apps = status->value("applications").toArray();
  if (!std::all_of(apps.begin(), apps.end(), [](const QJsonValue &a) { return appWellFormed(a.toObject()); }))
    return std::nullopt;
  return levelOf(status->value("volume"));
}

int CastMediaChannel::next(int *requestId) { return takeId(counter_, requestId); }

QString CastMediaChannel::buildGetStatus(int *requestId) {
  const int id = next(requestId);
  return OrderedJson::object().add("type", "GET_STATUS").add("requestId", id).toString();
}

QString CastMediaChannel::buildLoad(const QString &contentId, const QString &contentType,
                                    const QList<CastMediaTrack> &tracks, const QString &title, int *requestId) {
  const int id = next(requestId);
  auto media = OrderedJson::object()
                   .add("contentId", contentId)
                   .add("contentType", contentType)
                   .add("streamType", "BUFFERED")
                   .add("metadata", OrderedJson::object().add("metadataType", 0).add("title", title));
  if (!tracks.isEmpty()) {
    // toJson() already yields JSON text, so the array is joined by hand and added raw. The comma
    // precedes each entry but the first: two tracks give [a,b]. Without tracks the key is left out
    // altogether.
    QByteArray list = "[";
    for (int i = 0; i < tracks.size(); ++i)
      list += (i ? "," : "") + tracks[i].toJson();
    media.addRaw("tracks", list + "]");
  }
  return OrderedJson::object()
      .add("type", "LOAD")
      .add("requestId", id)
      .add("media", media)
      .add("autoplay", true)
      .addReal("currentTime", 0.0)
      .toString();
}

QString CastMediaChannel::buildPlay(qint64 mediaSessionId, int *requestId) {
  const int id = next(requestId);
  return OrderedJson::object()
      .add("type", "PLAY")
      .add("mediaSessionId", mediaSessionId)
      .add("requestId", id)
      .toString();
}

QString CastMediaChannel::buildPause(qint64 mediaSessionId, int *requestId) {
  const int id = next(requestId);
  return OrderedJson::object()
      .add("type", "PAUSE")
      .add("mediaSessionId", mediaSessionId)
      .add("requestId", id)
      .toString();
}

// The position is in seconds, with fractions allowed; callers that hold milliseconds divide first.
QString CastMediaChannel::buildSeek(qint64 mediaSessionId, double seconds, int *requestId) {
  const int id = next(requestId);
  return OrderedJson::object()
      .add("type", "SEEK")
      .add("mediaSessionId", mediaSessionId)
      .addReal("currentTime", seconds)
      .add("requestId", id)
      .toString();
}

// Reads only the first entry of the status list. A whole-number mediaSessionId and a textual
// playerState are required, as the session cannot act on a status without them.
std::optional<MediaStatus> CastMediaChannel::parseMediaStatus(const QJsonObject &payload) {
  const QJsonArray list = payload.value("status").toArray();
  if (list.isEmpty() || !list.first().isObject())
    return std::nullopt;
  const QJsonObject e = list.first().toObject();
  const auto id = cast::wholeNumber(e.value("mediaSessionId"));
  if (!id || !e.value("playerState").isString())
    return std::nullopt;
  MediaStatus out;
  out.mediaSessionId = *id;
  out.playerState = e.value("playerState").toString();
  const QJsonValue t = e.value("currentTime");
  out.currentTime = t.isDouble() && std::isfinite(t.toDouble()) ? t.toDouble() : 0.0;
  const QJsonValue d = e.value("media").toObject().value("duration");
  // A missing or negative duration stays unset rather than becoming 0, so applyMediaStatus can
  // keep the duration it already knows. A duration of exactly 0 is passed on.
  if (d.isDouble() && std::isfinite(d.toDouble()) && d.toDouble() >= 0)
    out.duration = d.toDouble();
  out.volumeLevel = levelOf(e.value("volume"));
  const QJsonValue muted = e.value("volume").toObject().value("muted");
  out.muted = muted.isBool() && muted.toBool();
  if (e.value("idleReason").isString())
    out.idleReason = e.value("idleReason").toString();
  return out;
}

// The parts follow the fixed key order below, not the payload's: errorCode 5 and reason X give "
// [reason=X, errorCode=5]". The leading space lets the result be appended to a message, and it is
// empty when no key is present.
QString formatErrorDetail(const QJsonObject &payload) {
  QStringList parts;
  for (const char *key : {"reason", "detailedErrorCode", "errorCode", "errorMessage", "errorReason", "customData"}) {
    const QJsonValue v = payload.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
      continue;
    parts << QLatin1String(key) + "=" + plainText(v);
  }
  return parts.isEmpty() ? QString() : " [" + parts.join(", ") + "]";
}

} // namespace telvora
