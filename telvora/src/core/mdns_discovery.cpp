/*
 * Finds cast devices on the local network by browsing an mDNS service type and turning reported
 * services into CastDevice objects. The lookup that does the browsing is installed once for the
 * whole process; if there is none, or it fails to start, discover() logs the reason and returns a
 * browse that has already ended. ChromecastDiscoveryProvider listens to a browse, drops unusable
 * and repeated services, and publishes the full list after each new device. Timeout, restart and
 * destruction all end a run through stopDiscovery().
 */
#include "telvora/mdns_discovery.h"

#include "telvora/cast_logger.h"

namespace telvora {

namespace {
MdnsDiscovery::Lookup &installedLookup() {
  static MdnsDiscovery::Lookup lookup;
  return lookup;
}

// A lookup that could not start: its stream ends without an event.
class EndedBrowse : public MdnsDiscovery::Browse {
public:
  EndedBrowse() { stream_.close(); }
  Broadcast<MdnsServiceInfo> &services() override { return stream_; }

private:
  Broadcast<MdnsServiceInfo> stream_;
};
} // namespace

// Prefers a non-empty "fn" entry, else the instance part of the service name:
// "Den._googlecast._tcp.local" gives "Den". A name that begins with "._" is returned whole.
QString MdnsServiceInfo::friendlyName() const {
  if (const auto fn = txt.value("fn"); fn && !fn->isEmpty())
    return *fn;
  const qsizetype at = name.indexOf("._");
  return at >= 1 ? name.left(at) : name;
}

QString MdnsServiceInfo::deviceId() const {
  if (const auto id = txt.value("id"))
    return *id;
  if (const auto id = txt.value("deviceid"))
    return *id;
  return {};
}

CastDevice MdnsServiceInfo::toChromecastDevice() const {
  QString id = deviceId();
  // found() tells devices apart by id, so a service without one gets an id made from its name.
  if (id.isEmpty())
    id = "cast:" + name;
  StringMap meta = txt;
  return CastDevice(id, cleanNetworkText(friendlyName()), CastProtocol::chromecast, QHostAddress(address), port, meta);
}

StringMap MdnsServiceInfo::parseTxt(const QStringList &strings) {
  StringMap out;
  for (const auto &s : strings)
    for (const auto &raw : s.split('\n')) {
      const QString line = raw.trimmed();
      // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". Entries with no "="
      // or an empty key are skipped.
      const qsizetype eq = line.indexOf('=');
      if (line.isEmpty() || eq <= 0)
        continue;
      out.insert(cleanNetworkText(line.left(eq)), cleanNetworkText(line.mid(eq + 1)));
    }
  return out;
}

void MdnsDiscovery::setLookup(Lookup lookup) { installedLookup() = std::move(lookup); }
bool MdnsDiscovery::hasLookup() { return static_cast<bool>(installedLookup()); }

std::unique_ptr<MdnsDiscovery::Browse> MdnsDiscovery::discover(const QString &serviceType) {
  CastLogger::info("mDNS: starting discovery for " + serviceType);
  try {
    // Thrown inside the try so that a missing client, a null browse and a throwing lookup all end
    // in the same ended stream.
    if (!installedLookup())
      throw std::runtime_error("no mDNS client is installed");
    auto browse = installedLookup()(serviceType);
    if (!browse)
      throw std::runtime_error("the mDNS client did not start");
    CastLogger::debug(QStringLiteral("mDNS: client started, querying PTR records"));
    return browse;
  } catch (const std::exception &e) {
    CastLogger::error(QStringLiteral("mDNS discovery failed to start: ") + e.what());
    return std::make_unique<EndedBrowse>();
  }
}

ChromecastDiscoveryProvider::ChromecastDiscoveryProvider(Clock &clock, Lookup lookup)
    : clock_(clock), lookup_(lookup ? std::move(lookup) : Lookup(&MdnsDiscovery::discover)) {}

ChromecastDiscoveryProvider::~ChromecastDiscoveryProvider() { stopDiscovery(); }

DeviceStream ChromecastDiscoveryProvider::startDiscovery(std::chrono::milliseconds timeout) {
  stopDiscovery();
  devices_.clear();
  output_ = std::make_shared<Broadcast<DeviceList>>();
  // The caller gets its own reference, since output_ may be retired before this function returns,
  // as when the lookup has already ended.
  DeviceStream out = output_;
  CastLogger::info(QStringLiteral("Chromecast: starting mDNS discovery"));
  browse_ = lookup_(QStringLiteral("_googlecast._tcp.local"));
  if (browse_) {
    subscription_ = browse_->services().listen([this](const MdnsServiceInfo &info) { found(info); },
                                               [this](const QString &error) {
                                                 CastLogger::error("Chromecast: discovery error: " + error);
                                                 if (output_ && !output_->isClosed())
                                                   output_->error(error);
                                               },
                                               [this] { retireStream(output_); });
    // A lookup that ended before anyone listened.
    if (browse_->services().isClosed())
      retireStream(output_);
  }
  timer_ = clock_.startTimer(timeout, false, [this] { stopDiscovery(); });
  return out;
}

void ChromecastDiscoveryProvider::found(const MdnsServiceInfo &info) {
  const CastDevice d = info.toChromecastDevice();
  // Only IPv4 services with a valid port are listed.
  if (QHostAddress(info.address).protocol() != QAbstractSocket::IPv4Protocol || info.port <= 0 || info.port > 65535)
    return;
  // The first sighting wins; later reports with the same id change nothing.
  for (const auto &known : devices_)
    if (known.id() == d.id())
      return;
  CastLogger::info("Chromecast: found \"" + d.name() + "\" at " + d.addressText() + ":" + QString::number(d.port()));
  devices_.append(d);
  if (output_ && !output_->isClosed())
    output_->publish(devices_);
}

// Also called with nothing running. The subscription is cancelled before the browse it listens to
// is destroyed, and the output is retired last.
void ChromecastDiscoveryProvider::stopDiscovery() {
  timer_.reset();
  subscription_.cancel();
  browse_.reset();
  retireStream(output_);
}

} // namespace telvora
