#pragma once

// Who owns a TCP socket on this machine, found by its exact address pair.
//
// The kernel's socket-diagnostics interface (NETLINK_SOCK_DIAG, an inet_diag request
// without the dump flag) looks one socket up in its connection hash by source and
// destination address and port: the cost does not grow with the number of sockets the
// machine holds. IPv4 ends are asked as AF_INET first and then in their mapped form as
// AF_INET6, so a socket of a dual-stack listener is found too. A socket that no
// process holds any more (time-wait, an orphan after close) and a half-open one (its
// handshake not yet complete) have no owner; one accepted by the kernel but not yet by
// its program has that program's. Any thread; each thread keeps one netlink socket.

#include <QHostAddress>

#include <optional>

namespace kavilo {

// The uid owning the socket whose local end is `yerel`:`yerelPort` and remote end
// `uzak`:`uzakPort`; none when there is no such socket or it has no owner.
std::optional<uint> soketSahibi(const QHostAddress &yerel, quint16 yerelPort, const QHostAddress &uzak,
                                quint16 uzakPort);

// Raises this process's soft limit of open files to its hard limit (never beyond it);
// false with one log line when the limit cannot be changed.
bool acikDosyaSiniriniYukselt();

} // namespace kavilo
