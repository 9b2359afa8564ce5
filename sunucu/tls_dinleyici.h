#pragma once

// The signalling port's listening socket and its TLS context: the certificate chain and
// key are loaded once into one SSL_CTX (TLS 1.2 or later) that every connection shares;
// accepted sockets become TlsBaglantisi objects, children of this one. Server event loop
// only.
//
// An address (an IPv6 one by its /64) holds at most kAdresBasinaBitmemis connections
// that have not registered yet (the TLS handshake, the request, the WebSocket before a
// valid `kayit`); one more is closed as soon as it is accepted, before any TLS state is
// made for it. So a flood from one address costs neither descriptors nor memory, and a
// client from any other address is served. Once many connections have ended, what the
// allocator keeps free is handed back to the system (malloc_trim).

#include "sunucu/tls_baglantisi.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>

#include <optional>

class QSocketNotifier;
class QTimer;
typedef struct ssl_ctx_st SSL_CTX;

namespace kavilo::sunucu {

class TlsDinleyici final : public QObject {
  Q_OBJECT
public:
  static constexpr int kAdresBasinaBitmemis = 64;
  // Ended connections after which freed memory is handed back, a second later (an
  // eighth of them once no unregistered connection is left).
  static constexpr int kKirpmaEsigi = 256;

  explicit TlsDinleyici(TlsOrtak ortak, QObject *ebeveyn = nullptr);
  ~TlsDinleyici() override;

  // Loads the PEM certificate chain and private key; false (logged) when either is
  // unreadable or they do not belong together.
  bool sertifikaYukle(const QString &zincirYolu, const QString &anahtarYolu);
  // Listens on `adres`:`port` (0: a free one); the bound port, or nothing (logged).
  std::optional<quint16> dinle(const QHostAddress &adres, quint16 port);

private:
  void kabulEt();
  void bitti(const QHostAddress &adres);
  void kirp();

  TlsOrtak ortak_;
  SSL_CTX *ctx_ = nullptr;
  int fd_ = -1;
  QSocketNotifier *bildirici_ = nullptr;
  bool sinirBildirildi_ = false;
  // By address key: the unregistered connections, and whether the cap was logged.
  QHash<QByteArray, int> bitmemis_;
  QSet<QByteArray> sinirdakiler_;
  int bitmemisToplam_ = 0;
  int kirpilmamis_ = 0; // ended since the last malloc_trim
  QTimer *kirpma_ = nullptr;
};

} // namespace kavilo::sunucu
