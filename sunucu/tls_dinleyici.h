#pragma once

// The signalling port's listening socket and its TLS context: the certificate chain and
// key are loaded once into one SSL_CTX (TLS 1.2 or later) that every connection shares;
// accepted sockets become TlsBaglantisi objects, children of this one. Server event loop
// only.

#include "sunucu/tls_baglantisi.h"

#include <QHostAddress>
#include <QObject>

#include <optional>

class QSocketNotifier;
typedef struct ssl_ctx_st SSL_CTX;

namespace kavilo::sunucu {

class TlsDinleyici final : public QObject {
  Q_OBJECT
public:
  explicit TlsDinleyici(TlsOrtak ortak, QObject *ebeveyn = nullptr);
  ~TlsDinleyici() override;

  // Loads the PEM certificate chain and private key; false (logged) when either is
  // unreadable or they do not belong together.
  bool sertifikaYukle(const QString &zincirYolu, const QString &anahtarYolu);
  // Listens on `adres`:`port` (0: a free one); the bound port, or nothing (logged).
  std::optional<quint16> dinle(const QHostAddress &adres, quint16 port);

private:
  void kabulEt();

  TlsOrtak ortak_;
  SSL_CTX *ctx_ = nullptr;
  int fd_ = -1;
  QSocketNotifier *bildirici_ = nullptr;
  bool sinirBildirildi_ = false;
};

} // namespace kavilo::sunucu
