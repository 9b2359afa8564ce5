#pragma once

// Socket steps that the LAN sync server and client share: the address they bind,
// waiting for a connection and for the output to drain within a time of the clock in
// force (saat()), the client's opening of the sync port (connect, present the token),
// and closing a socket without losing what it still has to send.
// UI thread only.

#include <QHostAddress>

#include <qcoro/qcorotask.h>

#include <optional>

class QAbstractSocket;
class QString;
class QTcpSocket;

namespace kavilo {

class TcpCerceveOkuyucu;

// The address named by the environment variable KAVILO_LAN_ADRESI (tests run several
// instances on 127.0.0.x): the servers bind it and outgoing LAN sockets use it as their
// source. None when unset or not a literal address: the any-address then.
std::optional<QHostAddress> lanAdresi();

// An address as text, an IPv4-mapped IPv6 one in its IPv4 form ("127.0.0.2").
QString adresMetni(const QHostAddress &adres);

// Waits until `soket` (connecting) is connected: true; false when it fails. Throws
// ZamanAsimiHatasi "Bağlantı zaman aşımı" after `sureMs`.
QCoro::Task<bool> baglantiyiBekle(QTcpSocket &soket, qint64 sureMs);

// Waits until at most `esik` bytes wait to be written. False when the connection ends
// first; throws ZamanAsimiHatasi when nothing drains for `sureMs`.
QCoro::Task<bool> ciktiyiBekle(QAbstractSocket &soket, qint64 esik, qint64 sureMs);

// Connects `soket` to the sync port (34803) of `ip`, from the address lanAdresi() names
// when there is one. Throws when `ip` is not a literal address or the connection fails;
// ZamanAsimiHatasi when it does not come within `sureMs`.
QCoro::Task<void> senkronPortunaBaglan(QTcpSocket &soket, const QString &ip, qint64 sureMs);
// The same for another LAN port of `ip` (the pairing port).
QCoro::Task<void> lanPortunaBaglan(QTcpSocket &soket, QString ip, quint16 port, qint64 sureMs);

// Presents the trust token on a connected sync port ("sync_auth") and reads the answer
// through `okuyucu`: true only for "sync_approved" within `sureMs`. A refusal, a closed
// connection, a time-out or a garbled line is false.
QCoro::Task<bool> tokenOnaylat(QTcpSocket &soket, TcpCerceveOkuyucu &okuyucu, const QString &guvenToken,
                               qint64 sureMs);

// Closes `soket` once its output has left (or after 30 s, or at once when it is not
// connected) and deletes it later. Takes ownership.
void kapatVeSil(QAbstractSocket *soket);

} // namespace kavilo
