#pragma once

// Network presence: whether the machine is on Wi-Fi or Ethernet, the stream of changes
// of that answer, the local IPv4 address to announce, and the network identity (which
// local network the machine is on) with its stream of changes.
//
// All members are static and share one state for the process. The streams are made on
// first access and live until the process ends. Timers come from saat(). UI thread only.

#include "cekirdek/akis.h"
#include "platform/ag_okuyucu.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class AgBaglantiServisi {
public:
  // Quiet time after the last connectivity change before the network-type stream
  // publishes.
  static constexpr qint64 kTurBeklemeMs = 3000;
  // Delay of the identity check that each connectivity change schedules, and the
  // period of the regular check.
  static constexpr qint64 kKimlikGecikmesiMs = 1200;
  static constexpr qint64 kKimlikPeriyoduMs = 30000;

  AgBaglantiServisi() = delete;

  // True when the current connection kinds include Wi-Fi or Ethernet, and when the
  // platform cannot tell.
  static QCoro::Task<bool> wifiYaDaEthernetVarMi();

  // Broadcast stream of "Wi-Fi or Ethernet present": one value 3 s after the last of a
  // burst of connectivity changes, and only when it differs from the value published
  // before. Nothing is published before the first change; ask wifiYaDaEthernetVarMi
  // for the current state.
  static Akis<bool> agTuruDegisimleri();

  // The local IPv4 address to announce, as dotted text, or nothing.
  static QCoro::Task<std::optional<QString>> yerelIpv4();
  // "<address>|<address up to its last dot>", or nothing without an address.
  static QCoro::Task<std::optional<QString>> agKimligi();
  // Re-reads the identity; when it changed, remembers it and, with `yayinla`, logs the
  // change and publishes it on the identity stream (if that exists).
  static QCoro::Task<void> agKimligiKontrolEt(bool yayinla = true);
  // Broadcast stream of identities (nothing = no address). Its first access learns the
  // current identity silently; afterwards every connectivity change schedules a check
  // 1.2 s later and a check runs every 30 s.
  static Akis<std::optional<QString>> agKimligiDegisimleri();

  // Tests: replaces the reader (nullptr: the real one on next use) and forgets the
  // streams, their timers and the remembered values.
  static void testIcinSifirla(std::shared_ptr<AgOkuyucu> okuyucu = nullptr);
};

namespace ag_bicim {

// The address to announce from a listing of interfaces: IPv4 addresses of running,
// non-virtual, non-tunnel interfaces whose name does not begin with "p2p", in order,
// without loopback, link-local (169.254.*) and 192.168.49.* addresses; the first of a
// private network (10/8, 172.16/12, 192.168/16) or else the first; nothing when none.
std::optional<QString> yerelIpv4Sec(const std::vector<AgArayuzu> &arayuzler);

// Private-network test of a dotted address: four parts, the first two integers.
bool ozelAgMi(const QString &adres);

// The identity of an address: the address, "|", and the address up to (not including)
// its last "."; nothing for nothing.
std::optional<QString> agKimligiHesapla(const std::optional<QString> &adres);

} // namespace ag_bicim

} // namespace kavilo
