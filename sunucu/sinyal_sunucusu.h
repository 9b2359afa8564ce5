#pragma once

// The signalling server: one TLS port that answers GET "/sunucular" and "/avatar/<kullaniciId>"
// (an account's profile photo, the full one else the small one) over HTTPS, 404 for any
// other request, and takes the devices' WebSocket connections on "/" (our own transport
// on OpenSSL, tls_dinleyici.h). Its state sits in the store and the online map, nothing
// else is shared between connections. Server event loop only.

#include "sunucu/cevrimici_harita.h"
#include "sunucu/sunucu_oturumu.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace kavilo::sunucu {

class SunucuDeposu;
class SifreHavuzu;
class KimlikSaglayici;
class UdpUcu;
class YerelStunHafizasi;
class YerelNatCiftSiniri;
class PushGonderici;
class PushHafizasi;
class TlsBaglantisi;
class TlsDinleyici;
struct HttpIstegi;
struct SunucuBaglami;

struct SunucuAyarlari {
  QHostAddress adres = QHostAddress::LocalHost;
  quint16 port = 0;
  QString sertifikaYolu; // PEM certificate chain
  QString anahtarYolu;   // PEM private key
  QString veriYolu;      // the store's SQLite file
  // What GET /sunucular lists; empty: this server's own URL alone.
  QStringList sunucular;
  OturumAyarlari oturum;
  // Threads of the password work; 0: one per core.
  int sifreIsSayisi = 0;
  // The UDP port of the NAT test on `adres` (0: a free one; none: no UDP port).
  std::optional<quint16> udpPort = 8081;
  // The identity provider of sign-in with an ID token: its issuer URL and this
  // program's client id there; without both, none.
  QString oidcSaglayici;
  QString oidcIstemci;
  // Tests only: pushes are appended to this file as JSON lines instead of going to no
  // provider.
  QString pushKayitDosyasi;
  // What GET /surum answers (read at each request, at most 64 KiB); empty: 404.
  QString surumDosyasi;
};

class SinyalSunucusu final : public QObject {
  Q_OBJECT
public:
  explicit SinyalSunucusu(SunucuAyarlari ayarlar, QObject *ebeveyn = nullptr);
  ~SinyalSunucusu() override;

  // Loads the certificate and key, opens the store and listens. The bound port, or
  // nothing (logged).
  std::optional<quint16> baslat();
  // "wss://<address>:<port>" once listening.
  QString url() const;
  // The bound UDP port, or nothing when it could not be bound (logged; the rest runs).
  std::optional<quint16> udpPort() const;

private:
  void yeniWebSocket(TlsBaglantisi &baglanti);
  void httpIstegi(TlsBaglantisi &baglanti, const HttpIstegi &istek);

  SunucuAyarlari ayarlar_;
  std::unique_ptr<SunucuDeposu> depo_;
  YerelCevrimiciHarita harita_;
  std::unique_ptr<SifreHavuzu> sifreler_;
  std::unique_ptr<YerelStunHafizasi> stun_;
  std::unique_ptr<YerelNatCiftSiniri> natCiftleri_;
  std::unique_ptr<KimlikSaglayici> kimlikSaglayici_;
  std::unique_ptr<UdpUcu> udp_;
  std::unique_ptr<PushGonderici> push_;
  std::unique_ptr<PushHafizasi> pushHafizasi_;
  std::unique_ptr<SunucuBaglami> baglam_;
  std::unique_ptr<TlsDinleyici> dinleyici_;
  QThreadPool avatarHavuzu_; // photo answers: 2 threads
  quint16 port_ = 0;
};

} // namespace kavilo::sunucu
