/*
 * Runs the discovery providers side by side and publishes one merged device list. Each provider's
 * latest list is kept in results_; every new one triggers merge, which drops duplicates and this
 * machine's own addresses. A search ends by its timer, by stopDiscovery or by the start of the
 * next search, and each way closes the stream handed out.
 */
#include "telvora/device_discovery.h"

#include "telvora/cast_logger.h"
#include "telvora/network_utils.h"

namespace telvora {

void retireStream(DeviceStream &stream) {
  if (!stream)
    return;
  stream->close();
  // The end was queued before this: the stream lives until it is delivered.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [s = std::move(stream)] {}, Qt::QueuedConnection);
  stream.reset();
}

DiscoveryManager::DiscoveryManager(std::vector<std::shared_ptr<DeviceDiscoveryProvider>> providers, Clock &clock)
    : providers_(std::move(providers)), clock_(clock) {}

DiscoveryManager::~DiscoveryManager() { stopDiscovery(); }

DeviceStream DiscoveryManager::startDiscovery() {
  stopDiscovery();
  result_ = std::make_shared<Broadcast<DeviceList>>();
  results_.clear();
  reportOrder_.clear();
  if (ownAddresses_) {
    localAddresses_ = ownAddresses_();
  } else {
    localAddresses_.clear();
    for (const auto &a : NetworkUtils::localAddresses())
      localAddresses_.insert(a.address);
  }

  // Providers of other protocols, such as AirPlay, are left out; the index into providers_ stays
  // the key for results_.
  std::vector<std::pair<int, DeviceDiscoveryProvider *>> taken;
  for (int i = 0; i < int(providers_.size()); ++i)
    if (providers_[i]->protocol() == CastProtocol::chromecast || providers_[i]->protocol() == CastProtocol::dlna)
      taken.emplace_back(i, providers_[i].get());
  CastLogger::info("Discovery: starting with " + QString::number(taken.size()) +
                   " provider(s), timeout=" + QString::number(searchTime.count() / 1000) + "s");
  for (const auto &[i, p] : taken) {
    active_.push_back(p);
    DeviceStream s = p->startDiscovery(searchTime);
    providerStreams_.push_back(s);
    const int at = i;
    const CastProtocol protocol = p->protocol();
    subscriptions_.push_back(s->listen(
        [this, at](const DeviceList &list) {
          if (!results_.count(at))
            reportOrder_.push_back(at);
          // A list replaces the provider's earlier one, so a device missing from it disappears
          // from the merged result.
          results_[at] = list;
          merge();
        },
        [protocol](const QString &error) {
          CastLogger::warning("Discovery: provider " + castProtocolText(protocol) + " error: " + error);
        }));
  }
  timer_ = clock_.startTimer(searchTime, false, [this] { stopDiscovery(); });
  // Copied before retireStream empties result_, so the caller gets a stream even when no provider
  // was taken.
  DeviceStream out = result_;
  if (taken.empty()) {
    timer_.reset();
    retireStream(result_);
  }
  return out;
}

// Providers are walked in the order of their first report, so for a duplicate id the entry of the
// one that reported first wins.
void DiscoveryManager::merge() {
  QSet<QString> met;
  DeviceList kept;
  for (const int at : reportOrder_)
    for (const auto &d : results_[at]) {
      if (met.contains(d.id()))
        continue;
      // Marked before the address check: an id filtered out as this machine stays out for later
      // providers too.
      met.insert(d.id());
      if (localAddresses_.contains(d.addressText())) {
        CastLogger::debug("Filtering self-device: " + d.name() + " (" + d.addressText() + ")");
        continue;
      }
      kept.append(d);
    }
  if (result_ && !result_->isClosed())
    result_->publish(kept);
}

void DiscoveryManager::stopDiscovery() {
  if (!active_.empty())
    CastLogger::info(QStringLiteral("Discovery: stopping"));
  timer_.reset();
  // Dropped before the providers stop, so nothing they send while stopping reaches merge.
  subscriptions_.clear();
  for (auto *p : active_)
    p->stopDiscovery();
  active_.clear();
  providerStreams_.clear();
  retireStream(result_);
}

void DiscoveryManager::dispose() {
  stopDiscovery();
  for (auto &p : providers_)
    p->dispose();
}

} // namespace telvora
