#include "platform/soket_sahibi.h"

#include "cekirdek/denetim.h"

#include <QDebug>

#include <cerrno>
#include <cstring>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace kavilo {

namespace {

// TCP_NEW_SYN_RECV of the kernel: a connection request not yet a socket.
constexpr int kNeuSynRecv = 12;

// The address as the 16 bytes of inet_diag_sockid (an IPv4 address fills the first 4,
// or the last 4 of the mapped form); false when it does not fit `aile`.
bool adresYaz(const QHostAddress &adres, int aile, __be32 hedef[4]) {
  std::memset(hedef, 0, 16);
  bool v4mu = false;
  const quint32 v4 = adres.toIPv4Address(&v4mu);
  if (aile == AF_INET) {
    if (!v4mu)
      return false;
    hedef[0] = htonl(v4);
    return true;
  }
  if (v4mu) {
    hedef[2] = htonl(0x0000ffffU);
    hedef[3] = htonl(v4);
    return true;
  }
  const Q_IPV6ADDR a = adres.toIPv6Address();
  std::memcpy(hedef, a.c, 16);
  return true;
}

// This thread's netlink socket, opened on first use and kept: a lookup costs one request
// and one answer. Each request is answered before the next is sent, so no answer of an
// earlier one can be read for a later one (a timed-out answer is drained first).
int netlinkSoketi() {
  struct Soket {
    int fd = -1;
    ~Soket() {
      if (fd >= 0)
        ::close(fd);
    }
  };
  thread_local Soket s;
  if (s.fd >= 0) {
    char at[8192];
    while (::recv(s.fd, at, sizeof(at), MSG_DONTWAIT) > 0) {
    }
    return s.fd;
  }
  s.fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (s.fd < 0) {
    birKezYaz(QStringLiteral("SoketSahibi: netlink soketi açılamadı (%1).")
                  .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return -1;
  }
  // The kernel answers at once; the bound only guards against a kernel that never does.
  timeval sure{1, 0};
  ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &sure, sizeof(sure));
  return s.fd;
}

// One exact lookup in `aile`; none when the kernel knows no such socket.
std::optional<uint> sorgula(int aile, const QHostAddress &yerel, quint16 yerelPort, const QHostAddress &uzak,
                            quint16 uzakPort) {
  struct {
    nlmsghdr baslik;
    inet_diag_req_v2 istek;
  } mesaj{};
  mesaj.baslik.nlmsg_len = sizeof(mesaj);
  mesaj.baslik.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  mesaj.baslik.nlmsg_flags = NLM_F_REQUEST; // no NLM_F_DUMP: one socket, by its hash
  mesaj.baslik.nlmsg_seq = 1;
  mesaj.istek.sdiag_family = static_cast<__u8>(aile);
  mesaj.istek.sdiag_protocol = IPPROTO_TCP;
  mesaj.istek.idiag_states = ~0U;
  mesaj.istek.id.idiag_sport = htons(yerelPort);
  mesaj.istek.id.idiag_dport = htons(uzakPort);
  mesaj.istek.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  mesaj.istek.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  if (!adresYaz(yerel, aile, mesaj.istek.id.idiag_src) || !adresYaz(uzak, aile, mesaj.istek.id.idiag_dst))
    return std::nullopt;

  const int fd = netlinkSoketi();
  if (fd < 0)
    return std::nullopt;
  sockaddr_nl cekirdek{};
  cekirdek.nl_family = AF_NETLINK;
  std::optional<uint> sonuc;
  if (::sendto(fd, &mesaj, sizeof(mesaj), 0, reinterpret_cast<sockaddr *>(&cekirdek), sizeof(cekirdek)) ==
      static_cast<ssize_t>(sizeof(mesaj))) {
    alignas(nlmsghdr) char tampon[8192];
    const ssize_t n = ::recv(fd, tampon, sizeof(tampon), 0);
    int kalan = n > 0 ? static_cast<int>(n) : 0;
    for (auto *h = reinterpret_cast<nlmsghdr *>(tampon); NLMSG_OK(h, kalan); h = NLMSG_NEXT(h, kalan)) {
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        break; // NLMSG_ERROR (no such socket) or NLMSG_DONE
      const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
      // The lookup falls back to a listener on the local end; only the exact pair counts.
      if (m->id.idiag_sport != mesaj.istek.id.idiag_sport || m->id.idiag_dport != mesaj.istek.id.idiag_dport)
        break;
      // Time-wait and half-open sockets are reported with uid 0: nobody's. A socket not
      // yet accepted (or already closed by its program) has no inode but keeps the uid of
      // the one that made it.
      if (m->idiag_state == TCP_TIME_WAIT || m->idiag_state == TCP_SYN_RECV || m->idiag_state == kNeuSynRecv)
        break;
      sonuc = m->idiag_uid;
      break;
    }
  }
  return sonuc;
}

} // namespace

std::optional<uint> soketSahibi(const QHostAddress &yerel, quint16 yerelPort, const QHostAddress &uzak,
                                quint16 uzakPort) {
  KAVILO_ASSERT(yerelPort != 0 && uzakPort != 0, return std::nullopt);
  if (std::optional<uint> uid = sorgula(AF_INET, yerel, yerelPort, uzak, uzakPort))
    return uid;
  return sorgula(AF_INET6, yerel, yerelPort, uzak, uzakPort);
}

bool acikDosyaSiniriniYukselt() {
  rlimit s{};
  if (::getrlimit(RLIMIT_NOFILE, &s) != 0)
    return false;
  if (s.rlim_cur >= s.rlim_max)
    return true;
  s.rlim_cur = s.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &s) != 0) {
    qWarning().noquote() << QStringLiteral("SoketSahibi: açık dosya sınırı yükseltilemedi (%1).")
                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  return true;
}

} // namespace kavilo
