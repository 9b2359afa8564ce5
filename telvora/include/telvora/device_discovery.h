#pragma once

// Device discovery: one provider per receiver kind, each publishing the whole list of what
// it found so far in the current search, and the manager that merges them for 8 s.

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"
#include "telvora/clock.h"

#include <QList>
#include <QSet>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace telvora {

using DeviceList = QList<CastDevice>;
using DeviceStream = std::shared_ptr<Broadcast<DeviceList>>;

class DeviceDiscoveryProvider {
public:
  virtual ~DeviceDiscoveryProvider() = default;
  virtual CastProtocol protocol() const = 0;
  virtual DeviceStream startDiscovery(std::chrono::milliseconds timeout) = 0;
  virtual void stopDiscovery() = 0;
  virtual void dispose() { stopDiscovery(); }
};

// Closes a stream and lets go of it once what was queued for its listeners is delivered.
void retireStream(DeviceStream &stream);

class DiscoveryManager {
public:
  static constexpr std::chrono::milliseconds searchTime{8000};

  explicit DiscoveryManager(std::vector<std::shared_ptr<DeviceDiscoveryProvider>> providers,
                            Clock &clock = Clock::current());
  ~DiscoveryManager();

  // Ends any earlier search (its stream ends at once) and starts a new one.
  DeviceStream startDiscovery();
  void stopDiscovery();
  void dispose();

  // Where each start learns this machine's addresses, which the merge leaves out (by
  // default every non-loopback IPv4 address of its interfaces).
  void setOwnAddresses(std::function<QSet<QString>()> source) { ownAddresses_ = std::move(source); }
  const std::vector<std::shared_ptr<DeviceDiscoveryProvider>> &providers() const { return providers_; }

private:
  void merge();

  std::vector<std::shared_ptr<DeviceDiscoveryProvider>> providers_;
  Clock &clock_;
  std::vector<Subscription> subscriptions_;
  std::vector<DeviceDiscoveryProvider *> active_;
  std::vector<DeviceStream> providerStreams_;
  DeviceStream result_;
  std::unique_ptr<ClockTimer> timer_;
  std::map<int, DeviceList> results_;
  std::vector<int> reportOrder_;
  QSet<QString> localAddresses_;
  std::function<QSet<QString>()> ownAddresses_;
};

} // namespace telvora
