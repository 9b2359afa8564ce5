#pragma once

// Chromecast receivers over mDNS/DNS-SD. The library has no mDNS client of its own: the
// application installs a lookup (over avahi-daemon); without one a search finds no
// Chromecast and reports no error.

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"
#include "telvora/device_discovery.h"
#include "telvora/string_map.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace telvora {

struct MdnsServiceInfo {
  QString name; // the full instance name (…._googlecast._tcp.local)
  QString address;
  int port = 0;
  StringMap txt;

  // "fn" when present and not empty; else the name before its first "._" (at position 1
  // or later); else the whole name.
  QString friendlyName() const;
  // "id", else "deviceid", else empty.
  QString deviceId() const;
  // id: deviceId(), or "cast:" + the instance name when there is none.
  CastDevice toChromecastDevice() const;

  // TXT strings by the record rule: lines trimmed, "key=value" split at the first "=",
  // lines without a key skipped, a later key replacing an earlier one; values cleaned.
  static StringMap parseTxt(const QStringList &strings);
};

class MdnsDiscovery {
public:
  // A running lookup: what it resolves, once per instance; destroying it ends the lookup.
  class Browse {
  public:
    virtual ~Browse() = default;
    virtual Broadcast<MdnsServiceInfo> &services() = 0;
  };
  // Starts a lookup of `serviceType`; throws std::runtime_error when it cannot start.
  using Lookup = std::function<std::unique_ptr<Browse>(const QString &serviceType)>;

  static void setLookup(Lookup lookup);
  static bool hasLookup();
  // The installed lookup; when there is none or it fails to start, one error line and a
  // stream that ends without an event.
  static std::unique_ptr<Browse> discover(const QString &serviceType);
};

class ChromecastDiscoveryProvider : public DeviceDiscoveryProvider {
public:
  using Lookup = std::function<std::unique_ptr<MdnsDiscovery::Browse>(const QString &serviceType)>;

  explicit ChromecastDiscoveryProvider(Clock &clock = Clock::current(), Lookup lookup = {});
  ~ChromecastDiscoveryProvider() override;

  CastProtocol protocol() const override { return CastProtocol::chromecast; }
  DeviceStream startDiscovery(std::chrono::milliseconds timeout) override;
  void stopDiscovery() override;

private:
  void found(const MdnsServiceInfo &info);

  Clock &clock_;
  Lookup lookup_;
  std::unique_ptr<MdnsDiscovery::Browse> browse_;
  Subscription subscription_;
  DeviceStream output_;
  std::unique_ptr<ClockTimer> timer_;
  QList<CastDevice> devices_;
};

} // namespace telvora
