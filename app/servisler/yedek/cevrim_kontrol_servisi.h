#pragma once

// Reachability of paired devices: whether a device can be reached now, directly over
// the LAN (a TCP connection to its last address on the sync port) or else through an
// internet data channel. Answers are cached briefly, and simultaneous questions about
// one device share one check. All members are static; the cache and the queries in
// flight live for the process. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class Veritabani;
class VeriKanali;

class CevrimKontrolServisi {
public:
  // The LAN sync port, which the LAN attempt connects to.
  static constexpr quint16 kLanSenkronPortu = 34803;
  static constexpr qint64 kTcpZamanAsimiMs = 2000;
  // How long a cached answer holds: a true one, a false one.
  static constexpr qint64 kOlumluOmurMs = 10000;
  static constexpr qint64 kOlumsuzOmurMs = 15000;

  CevrimKontrolServisi() = delete;

  // True when the device `cihazId` is reachable now. A question asked while one for
  // the same device runs gets that one's answer. Raises only an error of the device
  // look-up, to every caller that waited for it; an unknown device is not reachable.
  static QCoro::Task<bool> sor(Veritabani &vt, QString cihazId);

  // One TCP connection attempt at the literal address `ip` on `port` within
  // kTcpZamanAsimiMs, closed at once; true when it opened. Nothing cached.
  static QCoro::Task<bool> tcpDene(QString ip, quint16 port);

  // Forgets the cached answer of `cihazId`, so that the next question checks again.
  static void unut(const QString &cihazId);

  // The port of the LAN attempt (tests listen on a port of their own).
  static void lanPortuAyarla(quint16 port);
  // Tests: forgets the cache and puts the port back. Queries in flight run on.
  static void testIcinSifirla();
};

// The bytes the channel holds unsent; when the request fails, the amount the channel
// reported last; 0 without a channel.
QCoro::Task<qint64> kanalTamponu(VeriKanali *kanal);

} // namespace kavilo
