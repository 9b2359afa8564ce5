/*
 * Builds the discovery manager with a Chromecast and a DLNA provider, all three on the same clock.
 */
#include "telvora/cast_service.h"

#include "telvora/dlna_discovery.h"
#include "telvora/mdns_discovery.h"

namespace telvora {

CastService::CastService(Clock &clock)
    : manager_({std::make_shared<ChromecastDiscoveryProvider>(clock), std::make_shared<DlnaDiscoveryProvider>(clock)},
               clock) {}

CastService::~CastService() = default;

} // namespace telvora
