#pragma once

// DLNA media renderers: the SSDP search, the device description and the provider that
// fetches the description of every renderer that answers. What arrives from the network
// is bounded: datagrams of at most 8 KiB, descriptions of at most 256 KiB within 5 s
// (status 200, no redirects), one fetch per device at a time and 16 at once, 256 devices
// per search; a LOCATION is fetched only over http from a numeric IPv4 address that is
// the sender's or lies in the subnet of the interface the answer came in on.

#include "telvora/cast_device.h"
#include "telvora/device_discovery.h"

#include <QHostAddress>
#include <QSet>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QUdpSocket;
class QNetworkAccessManager;

namespace telvora {

struct SsdpResponse {
  std::optional<QString> location;
  std::optional<QString> usn;
};

class SsdpMessage {
public:
  static constexpr int maxDatagram = 8192;
  static QByteArray mSearch(const QString &searchTarget);
  static SsdpResponse parseResponse(const QString &text);
  static std::optional<QString> extractUuid(const std::optional<QString> &usn);
};

class DlnaDeviceDescription {
public:
  DlnaDeviceDescription(QString friendlyName, std::optional<QString> manufacturer, std::optional<QString> modelName,
                        QString udn, std::optional<QString> avTransportControlUrl,
                        std::optional<QString> renderingControlUrl, std::optional<QString> connectionManagerControlUrl,
                        QString location);

  // Element values with the XML entities and character references resolved (no DTD);
  // control URLs kept only over http(s) on the description's own host.
  static DlnaDeviceDescription parse(const QString &xml, const QString &location);
  // id: the UDN, else `fallbackId` (the USN's device part), else "dlna:" + address + ":"
  // + port. Throws std::invalid_argument when the location's host is no IP address.
  CastDevice toCastDevice(const std::optional<QString> &fallbackId = std::nullopt) const;

  QString friendlyName;
  std::optional<QString> manufacturer;
  std::optional<QString> modelName;
  QString udn;
  std::optional<QString> avTransportControlUrl;
  std::optional<QString> renderingControlUrl;
  std::optional<QString> connectionManagerControlUrl;
  QString location;
};

// The five entities and numeric references of XML text.
QString unescapeXml(const QString &text);

class DlnaDiscoveryProvider : public DeviceDiscoveryProvider {
public:
  static constexpr qint64 maxDescription = 256 * 1024;
  static constexpr std::chrono::milliseconds fetchLimit{5000};
  static constexpr int maxParallelFetches = 16;
  static constexpr int maxDevices = 256;

  // Fetches a description (throws std::runtime_error on failure).
  using Fetch = std::function<QCoro::Task<QString>(QUrl url)>;

  explicit DlnaDiscoveryProvider(Clock &clock = Clock::current(), Fetch fetch = {});
  ~DlnaDiscoveryProvider() override;

  CastProtocol protocol() const override { return CastProtocol::dlna; }
  DeviceStream startDiscovery(std::chrono::milliseconds timeout) override;
  void stopDiscovery() override;

  // Sends M-SEARCH to `target` instead of 239.255.255.250:1900 (tests).
  void setSearchTarget(QHostAddress address, quint16 port) {
    searchAddress_ = std::move(address);
    searchPort_ = port;
  }
  // Whether a LOCATION from `sender`, arriving on interface `interfaceIndex`, may be
  // fetched; the reason in `why` when not.
  static bool mayFetch(const QUrl &location, const QHostAddress &sender, int interfaceIndex, QString *why);
  int fetchesInFlight() const { return int(inFlight_.size()); }

  // The bounded fetch: 5 s, 256 KiB, status 200 only, no redirects.
  static QCoro::Task<QString> boundedFetch(QNetworkAccessManager &manager, QUrl url, Clock &clock);

private:
  void readDatagrams();
  bool sendSearch();
  QCoro::Task<void> handle(QString devicePart, QUrl location, quint64 generation);

  Clock &clock_;
  Fetch fetch_;
  std::unique_ptr<QNetworkAccessManager> network_;
  std::unique_ptr<QUdpSocket> socket_;
  DeviceStream output_;
  std::unique_ptr<ClockTimer> resendTimer_;
  std::unique_ptr<ClockTimer> endTimer_;
  QList<std::pair<QString, CastDevice>> devices_;
  QSet<QString> inFlight_;
  QSet<QString> seen_;
  quint64 generation_ = 0;
  QHostAddress searchAddress_{QStringLiteral("239.255.255.250")};
  quint16 searchPort_ = 1900;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace telvora
