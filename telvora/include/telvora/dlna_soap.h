#pragma once

// The control messages of a DLNA media renderer: the SOAP bodies of the nine actions we
// send (with the DIDL-Lite metadata of a load), the few values read from the answers,
// and the client that posts an action with a time limit and one retry on a lost
// connection. No sessions or state here.

#include "telvora/clock.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace telvora {

namespace dlna {
inline const QString avTransportService = QStringLiteral("urn:schemas-upnp-org:service:AVTransport:1");
inline const QString renderingControlService = QStringLiteral("urn:schemas-upnp-org:service:RenderingControl:1");
} // namespace dlna

class DlnaSoapBuilder {
public:
  static QString buildPlay();
  static QString buildPause();
  static QString buildStop();
  static QString buildSeek(std::chrono::milliseconds position);
  static QString buildGetPositionInfo();
  static QString buildGetTransportInfo();
  // `duration` is HH:MM:SS text; `size` the file's length in bytes.
  static QString buildSetAVTransportURI(const QString &uri, const std::optional<QString> &duration,
                                        const QString &protocolInfo, const std::optional<QString> &title,
                                        std::optional<qint64> size = std::nullopt);
  static QString buildGetVolume();
  // `level` 0 … 100.
  static QString buildSetVolume(int level);

  static QString wrapSoap(const QString &serviceType, const QString &action, const QString &arguments);
  // The five XML entities, "&" first.
  static QString escapeXml(const QString &text);
  // Text fit for XML: the C0 controls other than tab, line feed and carriage return
  // dropped (XML allows no others), as are U+FFFE and U+FFFF.
  static QString xmlText(const QString &text);
};

struct PositionInfo {
  std::chrono::milliseconds position{0};
  std::chrono::milliseconds duration{0};
};

class DlnaSoapParser {
public:
  // Above this a duration counts as not given (a renderer's placeholder).
  static constexpr qint64 maxDurationSeconds = 10'000'000;

  static QString parseTransportInfo(const QString &xml);
  static PositionInfo parsePositionInfo(const QString &xml);
  // 0 … 100; 0 when missing or not an integer.
  static int parseVolume(const QString &xml);

  static std::optional<QString> extractElement(const QString &xml, const QString &name);
  static std::chrono::milliseconds parseDuration(const QString &text);
};

// Posts actions to a renderer's control URLs. Several may be in flight at once.
class DlnaHttpClient {
public:
  static constexpr std::chrono::milliseconds timeLimit{10000};
  static constexpr qint64 maxAnswer = 1024 * 1024;

  explicit DlnaHttpClient(Clock &clock = Clock::current());
  ~DlnaHttpClient();
  DlnaHttpClient(const DlnaHttpClient &) = delete;
  DlnaHttpClient &operator=(const DlnaHttpClient &) = delete;

  // The answer body. Throws ProtocolException on a time-out, an HTTP status of 400 or
  // above and an answer over 1 MiB; ConnectionError when the second attempt lost the
  // connection too; StateError after close().
  QCoro::Task<QString> sendAction(QString controlUrl, QString serviceType, QString action, QString body);
  // Aborts what is in flight; later calls fail.
  void close();

private:
  struct Attempt;
  QCoro::Task<Attempt> post(QString controlUrl, QString soapAction, QByteArray body, QString action);

  Clock &clock_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The charset of a Content-Type's value, or nothing.
std::optional<QString> charsetOf(const QString &contentType);
// Decodes by that charset; Latin-1 when none is named or it is unknown.
QString decodeBody(const QByteArray &body, const QString &contentType);

} // namespace telvora
