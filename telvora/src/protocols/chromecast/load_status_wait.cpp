/*
 * Judges the Cast messages that arrive while a LOAD request is outstanding and decides whether it
 * failed, succeeded or is still open. Each message passes through a chain of filters, and a filter
 * that rejects it returns the step as built so far. Two pieces of state tie messages to the
 * attempt: the request id it was sent with and the media session id learned from the reply
 * carrying that id. A third, the session of an earlier attempt, is used to discard leftovers.
 */
#include "telvora/load_status_wait.h"

#include "telvora/cast_logger.h"

#include <QJsonDocument>

namespace telvora {

namespace {
QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Renders a request id for log lines only. A missing id and an explicit null both print as null,
// while a whole number prints plainly, so 7 gives "7".
QString ridText(const QJsonValue &v) {
  if (v.isUndefined() || v.isNull())
    return QStringLiteral("null");
  if (auto n = cast::wholeNumber(v))
    return QString::number(*n);
  return v.isString() ? v.toString() : QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson());
}
} // namespace

LoadStatusWait::Step LoadStatusWait::onMessage(const QString &nameSpace, const QString &payloadText) {
  Step step;
  if (nameSpace != cast::mediaNamespace)
    return step;
  const auto payload = cast::parsePayload(payloadText);
  if (!payload)
    return step;
  const QJsonValue typeValue = payload->value("type");
  const QString type = typeValue.isString() ? typeValue.toString() : QString();
  const QJsonValue ridValue = payload->value("requestId");
  const bool ridPresent = !ridValue.isUndefined() && !ridValue.isNull();
  const auto rid = cast::wholeNumber(ridValue);
  // False when the id is missing or not a whole number, since rid is then empty.
  const bool ridIsOurs = rid && *rid == requestId_;

  static const QStringList errorTypes = {"LOAD_FAILED", "LOAD_CANCELLED", "INVALID_PLAYER_STATE", "INVALID_REQUEST",
                                         "ERROR"};
  if (errorTypes.contains(type)) {
    // An error without an id is taken as ours, because nothing ties it to another request. With
    // requestId_ 7, an error carrying 7 or no id fails the load, and one carrying 5 is skipped.
    if (ridPresent && !ridIsOurs) {
      CastLogger::debug("Chromecast: ignoring stale " + type + " (requestId=" + ridText(ridValue) +
                        ", expected=" + QString::number(requestId_) + ")");
      return step;
    }
    CastLogger::error("Chromecast: receiver returned " + type + " during LOAD — payload: " + compact(*payload));
    step.verdict = Verdict::failed;
    step.failure = "Receiver returned " + type + formatErrorDetail(*payload);
    return step;
  }
  if (type != "MEDIA_STATUS")
    return step;

  const auto status = CastMediaChannel::parseMediaStatus(*payload);
  if (!status) {
    CastLogger::debug("Chromecast: MEDIA_STATUS with no status entries — payload: " + compact(*payload));
    return step;
  }
  CastLogger::debug(
      "Chromecast: MEDIA_STATUS playerState=" + status->playerState + " idleReason=" +
      status->idleReason.value_or("-") + " currentTime=" + QString::number(status->currentTime, 'f', 2) +
      "s duration=" + (status->duration ? QString::number(*status->duration, 'f', 2) : QStringLiteral("-")) +
      "s volume=" + QString::number(status->volumeLevel, 'f', 2) + " muted=" + (status->muted ? "true" : "false"));
  const qint64 id = status->mediaSessionId;
  // Must run before the attribution below, or a leftover session could be recorded as ours.
  if (prior_ && *prior_ == id) {
    CastLogger::debug("Chromecast: ignoring stale MEDIA_STATUS (mediaSessionId=" + QString::number(id) +
                      " matches priorMediaSessionId — leftover from previous attempt)");
    return step;
  }
  // Only the first reply to our request sets the session; later ones leave it unchanged.
  if (ridIsOurs && !attributed_)
    attributed_ = id;
  const bool idleError = status->playerState == "IDLE" && status->idleReason == QStringLiteral("ERROR");
  // An idle error counts against this load only if it answers our request or names our session.
  // With attributed_ at 12, an error for 12 without a request id fails the load, while one for 9
  // only puts 9 into deprecate.
  if (idleError && !ridIsOurs && (!attributed_ || *attributed_ != id)) {
    step.deprecate = id;
    CastLogger::info("Chromecast: ignoring unattributed IDLE/ERROR from mediaSessionId=" + QString::number(id) +
                     " (requestId=" + ridText(ridValue) + ", expected=" + QString::number(requestId_) +
                     ", ours=" + (attributed_ ? QString::number(*attributed_) : QStringLiteral("unknown")) +
                     ") — stale corpse of a previous attempt, continuing to wait");
    return step;
  }
  // From here on the status is handed to the caller whatever the verdict; messages filtered out
  // above leave apply untouched.
  step.apply = status;
  if (idleError) {
    CastLogger::error("Chromecast: receiver entered IDLE with idleReason=ERROR — full payload: " + compact(*payload));
    step.verdict = Verdict::failed;
    step.failure = "Receiver rejected media (IDLE/ERROR)" + formatErrorDetail(*payload);
    return step;
  }
  if (status->playerState == "IDLE") {
    CastLogger::debug("Chromecast: MEDIA_STATUS IDLE without error reason (idleReason=" +
                      status->idleReason.value_or("-") + ") — continuing to wait");
    return step;
  }
  // Any state other than IDLE completes the load, even if the message carries no request id.
  step.verdict = Verdict::completed;
  return step;
}

} // namespace telvora
