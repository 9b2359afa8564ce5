/*
 * Finds DLNA renderers by sending SSDP searches over UDP and fetching the description of each one
 * that answers. startDiscovery() opens the socket and timers, readDatagrams() filters the answers,
 * and handle() fetches, parses and publishes the growing device list. A generation counter
 * separates one search from the next, so a fetch begun under an earlier search can't add to the
 * current list. Coroutines can outlive the provider, so they hold a shared alive flag and test it
 * after waiting. Limits on datagram size, device count, parallel fetches, description size and
 * time bound what the network can cause.
 */
#include "telvora/dlna_discovery.h"

#include "telvora/cast_logger.h"
#include "utils/one_shot.h"

#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QUdpSocket>

namespace telvora {

namespace {
const QString mediaRenderer = QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1");
} // namespace

DlnaDiscoveryProvider::DlnaDiscoveryProvider(Clock &clock, Fetch fetch) : clock_(clock), fetch_(std::move(fetch)) {}

// The flag is cleared before stopDiscovery() aborts the replies, so a handle() resumed by an abort
// sees that the provider is going away.
DlnaDiscoveryProvider::~DlnaDiscoveryProvider() {
  *alive_ = false;
  stopDiscovery();
}

// Decides whether a location taken from a datagram may be requested. It accepts plain http to an
// IPv4 address that is either the sender itself or on a subnet of the receiving interface. On
// refusal the reason goes to why, which may be null.
bool DlnaDiscoveryProvider::mayFetch(const QUrl &location, const QHostAddress &sender, int interfaceIndex,
                                     QString *why) {
  auto no = [why](const QString &reason) {
    if (why)
      *why = reason;
    return false;
  };
  if (location.scheme() != "http")
    return no(QStringLiteral("not an http URL"));
  const QHostAddress host(location.host());
  // A host name fails to parse as an address and is refused here, so no DNS lookup is made for it.
  if (host.protocol() != QAbstractSocket::IPv4Protocol)
    return no(QStringLiteral("its host is a name, not an IPv4 address"));
  if (host.isLoopback() || host.isNull() || host == QHostAddress::AnyIPv4 || host.isMulticast() || host.isBroadcast())
    return no(QStringLiteral("its address is not a LAN host's"));
  QHostAddress from = sender;
  if (from.protocol() == QAbstractSocket::IPv6Protocol) {
    bool ok = false;
    const quint32 v4 = from.toIPv4Address(&ok);
    if (ok)
      from = QHostAddress(v4);
  }
  if (host == from)
    return true;
  const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(interfaceIndex);
  for (const auto &entry : iface.addressEntries())
    if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback() &&
        host.isInSubnet(entry.ip(), entry.prefixLength()))
      return true;
  return no(QStringLiteral("it is neither the sender nor on the subnet the answer came in on"));
}

// Ends any running search first, then begins with empty results. Failures to bind or send are
// reported through the returned stream, not thrown.
DeviceStream DlnaDiscoveryProvider::startDiscovery(std::chrono::milliseconds timeout) {
  stopDiscovery();
  devices_.clear();
  seen_.clear();
  ++generation_;
  output_ = std::make_shared<Broadcast<DeviceList>>();
  // A separate handle, so the stream can still be returned after output_ has been retired.
  DeviceStream out = output_;

  CastLogger::info(QStringLiteral("DLNA: binding UDP socket for SSDP discovery"));
  socket_ = std::make_unique<QUdpSocket>();
  if (!socket_->bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::ShareAddress)) {
    CastLogger::error("DLNA: discovery failed: " + socket_->errorString());
    output_->error(socket_->errorString());
    retireStream(output_);
    socket_.reset();
    return out;
  }
  // A TTL of 1 keeps the search on the local network segment.
  socket_->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  socket_->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
  QObject::connect(socket_.get(), &QUdpSocket::readyRead, [this] { readDatagrams(); });

  CastLogger::info(QStringLiteral("DLNA: sending M-SEARCH to 239.255.255.250:1900"));
  if (!sendSearch()) {
    const QString error = socket_->errorString();
    CastLogger::error("DLNA: discovery failed: " + error);
    output_->error(error);
    retireStream(output_);
    return out;
  }
  // UDP may lose a datagram, so the search is repeated after half a second. Devices that answer
  // both are filtered out in readDatagrams().
  resendTimer_ = clock_.startTimer(std::chrono::milliseconds(500), false, [this] {
    if (socket_)
      sendSearch();
  });
  endTimer_ = clock_.startTimer(timeout, false, [this] {
    CastLogger::info(QStringLiteral("DLNA: discovery timeout reached, closing"));
    retireStream(output_);
  });
  return out;
}

// Sends one datagram if the address is not multicast. Otherwise it sends through each usable
// interface and succeeds if at least one send did.
bool DlnaDiscoveryProvider::sendSearch() {
  const QByteArray request = SsdpMessage::mSearch(mediaRenderer);
  if (!searchAddress_.isMulticast())
    return socket_->writeDatagram(request, searchAddress_, searchPort_) == request.size();
  // Out of every multicast interface: without a default route a plain send has none.
  bool sent = false;
  for (const auto &iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::CanMulticast) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    bool hasIpv4 = false;
    for (const auto &e : iface.addressEntries())
      hasIpv4 = hasIpv4 || e.ip().protocol() == QAbstractSocket::IPv4Protocol;
    if (!hasIpv4)
      continue;
    socket_->setMulticastInterface(iface);
    // The write stands before "|| sent" on purpose: the other way round, the first success would
    // short-circuit and skip the remaining interfaces.
    sent = socket_->writeDatagram(request, searchAddress_, searchPort_) == request.size() || sent;
  }
  return sent;
}

void DlnaDiscoveryProvider::readDatagrams() {
  while (socket_ && socket_->hasPendingDatagrams()) {
    // Asks for one byte over the limit, so an oversized datagram shows itself by its length
    // instead of passing as a truncated one.
    const QNetworkDatagram d = socket_->receiveDatagram(SsdpMessage::maxDatagram + 1);
    if (d.data().size() > SsdpMessage::maxDatagram || d.data().isEmpty())
      continue;
    const SsdpResponse r = SsdpMessage::parseResponse(QString::fromLatin1(d.data()));
    const auto part = SsdpMessage::extractUuid(r.usn);
    if (!r.location || !part || part->isEmpty())
      continue;
    const QString devicePart = cleanNetworkText(*part);
    bool known = false;
    for (const auto &[k, v] : devices_)
      known = known || k == devicePart;
    // A device may answer several times; one already listed or being fetched is not fetched again.
    if (known || inFlight_.contains(devicePart))
      continue;
    const QUrl location(*r.location);
    QString why;
    if (!mayFetch(location, d.senderAddress(), d.interfaceIndex(), &why)) {
      CastLogger::warning("DLNA: not fetching the description of " + devicePart + " at " +
                          cleanNetworkText(*r.location) + ": " + why);
      continue;
    }
    // Caps the distinct devices per search. One already in seen_ may still be tried again, for
    // instance after a failed fetch.
    if (!seen_.contains(devicePart) && seen_.size() >= maxDevices)
      continue;
    // The answer is dropped, not queued. As the device isn't in seen_ yet at this point, a later
    // answer can still start its fetch.
    if (inFlight_.size() >= maxParallelFetches)
      continue;
    seen_.insert(devicePart);
    // Entered before the call, because handle() removes the entry when its fetch ends.
    inFlight_.insert(devicePart);
    CastLogger::debug("DLNA: SSDP response from " + devicePart + ", fetching description at " + location.toString());
    handle(devicePart, location, generation_);
  }
}

// Takes its arguments by value because the coroutine frame outlives the loop iteration that
// started it.
QCoro::Task<void> DlnaDiscoveryProvider::handle(QString devicePart, QUrl location, quint64 generation) {
  const auto alive = alive_;
  try {
    if (!network_)
      network_ = std::make_unique<QNetworkAccessManager>();
    QString xml;
    if (fetch_) {
      xml = co_await fetch_(location);
    } else {
      xml = co_await boundedFetch(*network_, location, clock_);
    }
    // No member may be touched before this test, since the provider may have been destroyed during
    // the wait.
    if (!*alive)
      co_return;
    inFlight_.remove(devicePart);
    if (generation != generation_)
      co_return;
    const CastDevice device = DlnaDeviceDescription::parse(xml, location.toString()).toCastDevice(devicePart);
    CastLogger::info("DLNA: found device \"" + device.name() + "\" at " + device.addressText() + ":" +
                     QString::number(device.port()));
    bool replaced = false;
    // Replacing in place keeps one entry per device and leaves the order of the list stable.
    for (auto &[k, v] : devices_)
      if (k == devicePart) {
        v = device;
        replaced = true;
      }
    if (!replaced)
      devices_.append({devicePart, device});
    if (output_ && !output_->isClosed()) {
      // Subscribers get the whole list each time, not only the new device.
      DeviceList list;
      for (const auto &[k, v] : devices_)
        list.append(v);
      output_->publish(list);
    }
  } catch (const std::exception &e) {
    // One device that fails to load or parse is logged and does not end the search.
    if (!*alive || generation != generation_)
      co_return;
    inFlight_.remove(devicePart);
    CastLogger::warning("DLNA: failed to fetch description for " + devicePart + " at " + location.toString() + ": " +
                        QString::fromUtf8(e.what()));
  }
}

QCoro::Task<QString> DlnaDiscoveryProvider::boundedFetch(QNetworkAccessManager &manager, QUrl url, Clock &clock) {
  QNetworkRequest request(url);
  // Redirects aren't followed, so the request stays with the host that mayFetch() accepted. A 3xx
  // answer ends below as an HTTP status error.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QPointer<QNetworkReply> reply = manager.get(request);
  OneShot<bool> done;
  // Shared with the signal handlers, which may still exist after this coroutine's frame is gone.
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::readyRead, [reply, body, tooLarge] {
    // Reads at most one byte past the limit, which is enough to detect an oversized body without
    // buffering it.
    body->append(reply->read(maxDescription + 1 - body->size()));
    if (body->size() > maxDescription) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, [done]() mutable { done.complete(true); });
  auto limit = done.limit(clock, fetchLimit);
  try {
    co_await done;
  } catch (const WaitTimedOut &) {
    if (reply) {
      // Disconnected first, so the abort doesn't trigger the handlers above.
      reply->disconnect();
      reply->abort();
      reply->deleteLater();
    }
    throw std::runtime_error("no answer within 5 s");
  }
  if (!reply)
    throw std::runtime_error("the request was dropped");
  reply->deleteLater();
  // Tested before the reply's error, because the abort for size sets an error of its own.
  if (*tooLarge)
    throw std::runtime_error("the description is larger than 256 KiB");
  // Qt also reports an error for statuses such as 404, so the transport message is used only if no
  // status arrived.
  if (reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull())
    throw std::runtime_error(reply->errorString().toStdString());
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status != 200)
    throw std::runtime_error("HTTP status " + std::to_string(status));
  body->append(reply->read(maxDescription + 1 - body->size()));
  if (body->size() > maxDescription)
    throw std::runtime_error("the description is larger than 256 KiB");
  co_return QString::fromUtf8(*body);
}

// Can be called with no search running. Timers go first, so their callbacks can't reach a socket
// that is being torn down.
void DlnaDiscoveryProvider::stopDiscovery() {
  resendTimer_.reset();
  endTimer_.reset();
  if (socket_) {
    socket_->disconnect();
    socket_->close();
    socket_.reset();
  }
  // Fetches still running end with the manager; their results belong to no search.
  ++generation_;
  inFlight_.clear();
  if (network_) {
    // The generation has already moved on, so a handle() resumed by these aborts discards its
    // result.
    for (auto *reply : network_->findChildren<QNetworkReply *>())
      reply->abort();
    network_.reset();
  }
  retireStream(output_);
}

} // namespace telvora
