#include "sunucu/tls_dinleyici.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavilo::sunucu {

namespace {

void _kaydet(const QString &metin) { qWarning().noquote() << QStringLiteral("Sunucu: ") + metin; }

// Connections taken in one turn of the loop.
constexpr int kTurBasinaKabul = 64;

// A key that asks for a passphrase is refused, never prompted for on a terminal.
int _parolaYok(char *, int, int, void *) { return 0; }

bool _okunurMu(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly);
}

// What connections of one address count under: an IPv4 address (also IPv4-mapped) whole,
// an IPv6 one by its /64, which one subscriber usually holds whole.
QByteArray _adresAnahtari(const QHostAddress &adres) {
  bool v4 = false;
  const quint32 a4 = adres.toIPv4Address(&v4);
  if (v4)
    return QByteArray::number(a4);
  const Q_IPV6ADDR a6 = adres.toIPv6Address();
  return QByteArray(reinterpret_cast<const char *>(a6.c), 8).toHex();
}

} // namespace

TlsDinleyici::TlsDinleyici(TlsOrtak ortak, QObject *ebeveyn) : QObject(ebeveyn), ortak_(std::move(ortak)) {
  ortak_.bitti = [this](const QHostAddress &adres) { bitti(adres); };
  kirpma_ = new QTimer(this);
  kirpma_->setSingleShot(true);
  kirpma_->setInterval(1000);
  connect(kirpma_, &QTimer::timeout, this, &TlsDinleyici::kirp);
}

void TlsDinleyici::bitti(const QHostAddress &adres) {
  const QByteArray k = _adresAnahtari(adres);
  auto it = bitmemis_.find(k);
  if (it != bitmemis_.end() && --*it <= 0) {
    bitmemis_.erase(it);
    sinirdakiler_.remove(k);
  }
  --bitmemisToplam_;
  ++kirpilmamis_;
  if (!kirpma_->isActive() &&
      (kirpilmamis_ >= kKirpmaEsigi || (bitmemisToplam_ == 0 && kirpilmamis_ >= kKirpmaEsigi / 8)))
    kirpma_->start();
}

void TlsDinleyici::kirp() {
  kirpilmamis_ = 0;
  // The TLS state and buffers of a burst of connections lie freed in the heap; without
  // this the process keeps them mapped after the burst.
  ::malloc_trim(0);
}

TlsDinleyici::~TlsDinleyici() {
  // The connections use the context and ortak_: they go first.
  qDeleteAll(findChildren<TlsBaglantisi *>(Qt::FindDirectChildrenOnly));
  delete bildirici_;
  if (fd_ >= 0)
    ::close(fd_);
  if (ctx_)
    SSL_CTX_free(ctx_);
}

bool TlsDinleyici::sertifikaYukle(const QString &zincirYolu, const QString &anahtarYolu) {
  if (!_okunurMu(zincirYolu) || !_okunurMu(anahtarYolu)) {
    _kaydet(QStringLiteral("sertifika ya da anahtar okunamadı."));
    return false;
  }
  SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    _kaydet(QStringLiteral("TLS bağlamı kurulamadı."));
    return false;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A peer that ends TCP without close_notify is simply gone (the WebSocket frames tell
  // a cut message apart), not answered with an alert.
  SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION |
                               SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Output may be written in parts and from a buffer that grew in between. Records are
  // read ahead, a whole socket's worth at once (a record's header and body would be two
  // reads otherwise); what OpenSSL holds is drained before the connection waits again.
  // The record buffers of a connection that waits are freed until it is ready again.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
  SSL_CTX_set_read_ahead(ctx, 1);
  // Clients present no certificate.
  SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_default_passwd_cb(ctx, _parolaYok);
  const QByteArray zincir = QFile::encodeName(zincirYolu);
  const QByteArray anahtar = QFile::encodeName(anahtarYolu);
  if (SSL_CTX_use_certificate_chain_file(ctx, zincir.constData()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, anahtar.constData(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    SSL_CTX_free(ctx);
    _kaydet(QStringLiteral("sertifika ya da anahtar çözülemedi."));
    return false;
  }
  if (ctx_)
    SSL_CTX_free(ctx_);
  ctx_ = ctx;
  return true;
}

std::optional<quint16> TlsDinleyici::dinle(const QHostAddress &adres, quint16 port) {
  const auto hata = [&](const char *adim) -> std::optional<quint16> {
    _kaydet(QStringLiteral("dinlenemedi: ") + adres.toString() + u':' + QString::number(port) + QStringLiteral(" (") +
            QLatin1String(adim) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)) + u')');
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
    return std::nullopt;
  };
  if (!ctx_ || fd_ >= 0)
    return std::nullopt;
  // OpenSSL writes with write(): a peer that has gone would end the process with SIGPIPE
  // instead of failing the one write (Qt's own sockets send with MSG_NOSIGNAL).
  struct sigaction eski {};
  if (::sigaction(SIGPIPE, nullptr, &eski) == 0 && eski.sa_handler == SIG_DFL)
    ::signal(SIGPIPE, SIG_IGN);
  sockaddr_storage ss{};
  socklen_t uzunluk = 0;
  bool cift = adres == QHostAddress(QHostAddress::Any);
  if (adres.protocol() == QAbstractSocket::IPv4Protocol) {
    auto *a = reinterpret_cast<sockaddr_in *>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(adres.toIPv4Address());
    uzunluk = sizeof(sockaddr_in);
  } else {
    auto *a = reinterpret_cast<sockaddr_in6 *>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    const Q_IPV6ADDR v6 = cift ? QHostAddress(QHostAddress::AnyIPv6).toIPv6Address() : adres.toIPv6Address();
    std::memcpy(&a->sin6_addr, &v6, sizeof v6);
    a->sin6_scope_id = adres.scopeId().toUInt();
    uzunluk = sizeof(sockaddr_in6);
  }
  fd_ = ::socket(ss.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return hata("socket");
  const int bir = 1, sifir = 0;
  ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &bir, sizeof bir);
  if (ss.ss_family == AF_INET6)
    ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, cift ? &sifir : &bir, sizeof bir);
  // Frames are small and answered one by one: no holding a write back for the peer's
  // acknowledgement. Accepted connections take the option from the listening socket.
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &bir, sizeof bir);
  if (::bind(fd_, reinterpret_cast<sockaddr *>(&ss), uzunluk) != 0)
    return hata("bind");
  if (::listen(fd_, SOMAXCONN) != 0)
    return hata("listen");
  sockaddr_storage bagli{};
  socklen_t bagliUzunluk = sizeof bagli;
  if (::getsockname(fd_, reinterpret_cast<sockaddr *>(&bagli), &bagliUzunluk) != 0)
    return hata("getsockname");
  const quint16 bagliPort = bagli.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in *>(&bagli)->sin_port)
                                                       : ntohs(reinterpret_cast<sockaddr_in6 *>(&bagli)->sin6_port);
  bildirici_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(bildirici_, &QSocketNotifier::activated, this, &TlsDinleyici::kabulEt);
  return bagliPort;
}

void TlsDinleyici::kabulEt() {
  for (int i = 0; i < kTurBasinaKabul; ++i) {
    sockaddr_storage ss{};
    socklen_t uzunluk = sizeof ss;
    const int fd = ::accept4(fd_, reinterpret_cast<sockaddr *>(&ss), &uzunluk, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: the waiting connections stay queued; listening resumes
        // shortly instead of spinning on them.
        if (!sinirBildirildi_)
          _kaydet(QStringLiteral("bağlantı kabul edilemedi: ") + QString::fromLocal8Bit(std::strerror(errno)));
        sinirBildirildi_ = true;
        bildirici_->setEnabled(false);
        QTimer::singleShot(200, this, [this] { bildirici_->setEnabled(true); });
      }
      return;
    }
    const QHostAddress adres(reinterpret_cast<const sockaddr *>(&ss));
    const QByteArray anahtar = _adresAnahtari(adres);
    int &bitmemis = bitmemis_[anahtar];
    if (bitmemis >= kAdresBasinaBitmemis) {
      // Ended with a reset: the kernel keeps no closed state for a flood either.
      const linger sifirla{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &sifirla, sizeof sifirla);
      ::close(fd);
      if (!sinirdakiler_.contains(anahtar)) {
        sinirdakiler_.insert(anahtar);
        _kaydet(QStringLiteral("kayıtsız bağlantı sınırı dolu, yenileri kapatılıyor (") + adres.toString() + u')');
      }
      continue;
    }
    // A peer that vanished without a FIN (its network gone) is found by the kernel's
    // probes after a minute and a half of silence, and its connection ends.
    const int acik = 1, bos = 60, aralik = 10, deneme = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &acik, sizeof acik);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &bos, sizeof bos);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &aralik, sizeof aralik);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &deneme, sizeof deneme);
    SSL *ssl = SSL_new(ctx_);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
      if (ssl)
        SSL_free(ssl);
      ::close(fd);
      if (bitmemis == 0)
        bitmemis_.remove(anahtar);
      continue;
    }
    SSL_set_accept_state(ssl);
    ++bitmemis;
    ++bitmemisToplam_;
    const quint16 port = ss.ss_family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port)
                                                 : ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port);
    new TlsBaglantisi(fd, ssl, adres, port, ortak_, this);
  }
}

} // namespace kavilo::sunucu
