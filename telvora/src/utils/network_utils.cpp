/*
 * Finds the IPv4 address of this machine that a given device can most likely reach, and holds
 * small helpers for address and duration text. getLocalIpAddress() lists the addresses of the
 * running interfaces, then asks the kernel which source address it would use towards the target.
 * When that gives no listed address, pickLocalAddress() goes through weaker and weaker tests: the
 * interface's own subnet, equal first three parts, a private range, and last the first candidate.
 */
#include "telvora/network_utils.h"

#include "telvora/cast_logger.h"

#include <QNetworkInterface>
#include <QUdpSocket>

namespace telvora {

namespace {
bool partIsInt(const QString &part, int *value) {
  bool ok = false;
  *value = part.toInt(&ok);
  return ok;
}

bool inPrefix(const QString &candidate, int prefixLength, const QString &target) {
  QHostAddress a(candidate), t(target);
  if (a.protocol() != QAbstractSocket::IPv4Protocol || t.protocol() != QAbstractSocket::IPv4Protocol)
    return false;
  return t.isInSubnet(a, prefixLength);
}
} // namespace

bool NetworkUtils::isPrivateAddress(const QString &text) {
  const auto parts = text.split('.');
  if (parts.size() != 4)
    return false;
  int a = 0, b = 0;
  if (!partIsInt(parts[0], &a) || !partIsInt(parts[1], &b))
    return false;
  // The 172 block spans second parts 16 to 31, so 172.20.x.x passes and 172.32.x.x does not.
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

std::optional<QString> NetworkUtils::subnetPrefix(const QString &text) {
  const auto parts = text.split('.');
  if (parts.size() != 4)
    return std::nullopt;
  return parts.mid(0, 3).join('.');
}

// Part seconds are dropped: 3,725,999 ms gives 3,725 s and "01:02:05". Hours do not wrap at a day,
// and from 100 on they take more than two digits.
QString NetworkUtils::formatDuration(std::chrono::milliseconds duration) {
  const qint64 total = duration.count() / 1000;
  const qint64 h = total / 3600, m = (total / 60) % 60, s = total % 60;
  return QString::number(h).rightJustified(2, '0') + ":" + QString::number(m).rightJustified(2, '0') + ":" +
         QString::number(s).rightJustified(2, '0');
}

QList<NetworkUtils::LocalAddress> NetworkUtils::localAddresses() {
  QList<LocalAddress> out;
  for (const auto &iface : QNetworkInterface::allInterfaces()) {
    if (!(iface.flags() & QNetworkInterface::IsUp))
      continue;
    for (const auto &entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() != QAbstractSocket::IPv4Protocol || ip.isLoopback() || ip.isLinkLocal())
        continue;
      // An unknown or zero prefix length counts as 24 bits, so that inPrefix() still has a subnet
      // to test.
      out.append({ip.toString(), entry.prefixLength() > 0 ? entry.prefixLength() : 24});
    }
  }
  return out;
}

std::optional<QString> NetworkUtils::routeSourceTowards(const QString &target) {
  const QHostAddress t(target);
  if (t.protocol() != QAbstractSocket::IPv4Protocol || t.isLoopback())
    return std::nullopt;
  // A connected UDP socket sends nothing: the kernel only picks the route and its source.
  QUdpSocket probe;
  probe.connectToHost(t, 9);
  if (!probe.waitForConnected(0) && probe.state() != QAbstractSocket::ConnectedState)
    return std::nullopt;
  const QHostAddress local = probe.localAddress();
  if (local.protocol() != QAbstractSocket::IPv4Protocol || local.isLoopback() || local.isNull())
    return std::nullopt;
  return local.toString();
}

std::optional<QString> NetworkUtils::pickLocalAddress(const QList<LocalAddress> &candidates,
                                                      const std::optional<QString> &targetDeviceIp) {
  if (candidates.isEmpty())
    return std::nullopt;
  if (targetDeviceIp) {
    for (const auto &c : candidates)
      if (inPrefix(c.address, c.prefixLength, *targetDeviceIp)) {
        CastLogger::debug("NetworkUtils: picked " + c.address + " (same subnet as " + *targetDeviceIp + ")");
        return c.address;
      }
    if (const auto prefix = subnetPrefix(*targetDeviceIp)) {
      for (const auto &c : candidates)
        if (subnetPrefix(c.address) == prefix) {
          CastLogger::debug("NetworkUtils: picked " + c.address + " (same subnet as " + *targetDeviceIp + ")");
          return c.address;
        }
      CastLogger::warning("NetworkUtils: no interface on same subnet as " + *targetDeviceIp +
                          ", falling back to private IP heuristic");
    }
  }
  for (const auto &c : candidates)
    if (isPrivateAddress(c.address)) {
      CastLogger::debug("NetworkUtils: picked " + c.address + " (private address)");
      return c.address;
    }
  CastLogger::debug("NetworkUtils: picked " + candidates.first().address + " (first available)");
  return candidates.first().address;
}

std::optional<QString> NetworkUtils::getLocalIpAddress(const std::optional<QString> &targetDeviceIp) {
  const auto candidates = localAddresses();
  if (targetDeviceIp) {
    if (const auto routed = routeSourceTowards(*targetDeviceIp)) {
      // The routed source must be one of the listed candidates; otherwise the choice falls to
      // pickLocalAddress().
      for (const auto &c : candidates)
        if (c.address == *routed) {
          CastLogger::debug("NetworkUtils: picked " + c.address + " (route towards " + *targetDeviceIp + ")");
          return c.address;
        }
    }
  }
  return pickLocalAddress(candidates, targetDeviceIp);
}

} // namespace telvora
