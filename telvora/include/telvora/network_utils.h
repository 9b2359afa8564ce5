#pragma once

// The local IPv4 address that faces a TV, and the HH:MM:SS text of a duration.

#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace telvora {

class NetworkUtils {
public:
  // One IPv4 address of this machine with its prefix length.
  struct LocalAddress {
    QString address;
    int prefixLength = 24;
  };

  // The address to give a TV (or, without a target, this machine's address on the LAN):
  // the kernel's own route choice towards the target first, then the interface whose
  // subnet holds the target, then the pure choice below.
  static std::optional<QString> getLocalIpAddress(const std::optional<QString> &targetDeviceIp = std::nullopt);

  // The choice over a list (in the operating system's order), without the kernel:
  // a true prefix match with the target, then the same first three parts, then the first
  // private address, then the first.
  static std::optional<QString> pickLocalAddress(const QList<LocalAddress> &candidates,
                                                 const std::optional<QString> &targetDeviceIp);
  // The address of `candidates` the kernel would send from towards `target`, when it is
  // one of them.
  static std::optional<QString> routeSourceTowards(const QString &target);

  // Every non-loopback, non-link-local IPv4 address of this machine, in order.
  static QList<LocalAddress> localAddresses();

  static bool isPrivateAddress(const QString &text);
  static std::optional<QString> subnetPrefix(const QString &text);
  static QString formatDuration(std::chrono::milliseconds duration);
};

} // namespace telvora
