#pragma once

// The receiver- and media-namespace messages of a Chromecast session: builders that
// number their requests, and the parsers of the two status reports.

#include "telvora/cast_media.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace telvora::cast {

inline const QString senderId = QStringLiteral("sender-0");
inline const QString receiverId = QStringLiteral("receiver-0");
inline const QString defaultMediaReceiverAppId = QStringLiteral("CC1AD845");
inline const QString connectionNamespace = QStringLiteral("urn:x-cast:com.google.cast.tp.connection");
inline const QString heartbeatNamespace = QStringLiteral("urn:x-cast:com.google.cast.tp.heartbeat");
inline const QString receiverNamespace = QStringLiteral("urn:x-cast:com.google.cast.receiver");
inline const QString mediaNamespace = QStringLiteral("urn:x-cast:com.google.cast.media");

QString connectMessage();
QString pingMessage();
QString closeMessage();

// The payload as an object; nothing when it is no JSON object.
std::optional<QJsonObject> parsePayload(const QString &payload);
// A whole number that fits a media session id (no text, no fraction, no huge value).
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace telvora::cast

namespace telvora {

struct ReceiverStatus {
  QString transportId;
  QString sessionId;
  QString appId;
  double volumeLevel = 1.0;
};

class CastReceiverChannel {
public:
  QString buildLaunch(int *requestId = nullptr);
  QString buildSetVolume(double level, int *requestId = nullptr);
  // The status of the application `appId` (the default media player) when it is listed;
  // entries missing transportId, sessionId or appId make the report unreadable.
  static std::optional<ReceiverStatus> parseReceiverStatus(const QJsonObject &payload,
                                                           const QString &appId = cast::defaultMediaReceiverAppId);
  // Just the volume of a readable report.
  static std::optional<double> parseReceiverVolume(const QJsonObject &payload);

private:
  int counter_ = 0;
};

struct MediaStatus {
  qint64 mediaSessionId = 0;
  QString playerState;
  double currentTime = 0;
  std::optional<double> duration;
  double volumeLevel = 1.0;
  bool muted = false;
  std::optional<QString> idleReason;
};

class CastMediaChannel {
public:
  QString buildGetStatus(int *requestId = nullptr);
  QString buildLoad(const QString &contentId, const QString &contentType, const QList<CastMediaTrack> &tracks,
                    const QString &title, int *requestId = nullptr);
  QString buildPlay(qint64 mediaSessionId, int *requestId = nullptr);
  QString buildPause(qint64 mediaSessionId, int *requestId = nullptr);
  QString buildSeek(qint64 mediaSessionId, double seconds, int *requestId = nullptr);
  static std::optional<MediaStatus> parseMediaStatus(const QJsonObject &payload);

private:
  int next(int *requestId);
  int counter_ = 0;
};

// The detail of a receiver's error for the load failure texts: " [reason=…, …]" or "".
QString formatErrorDetail(const QJsonObject &payload);

} // namespace telvora
