#pragma once

// The library's entry point for a search: Chromecast receivers and DLNA renderers in one
// list for 8 s, this machine left out.

#include "telvora/device_discovery.h"

namespace telvora {

class CastService {
public:
  explicit CastService(Clock &clock = Clock::current());
  ~CastService();

  DeviceStream startDiscovery() { return manager_.startDiscovery(); }
  void stopDiscovery() { manager_.stopDiscovery(); }
  void dispose() { manager_.dispose(); }
  DiscoveryManager &manager() { return manager_; }

private:
  DiscoveryManager manager_;
};

} // namespace telvora
