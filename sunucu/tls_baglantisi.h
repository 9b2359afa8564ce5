#pragma once

// One TCP connection of the signalling port on OpenSSL: the TLS handshake, one HTTP/1.1
// request, and then either an answer and the end of the connection or, for a WebSocket
// upgrade, the WebSocket that the session uses. Non-blocking on the server's loop
// (watched by its epoll dispatcher directly; by socket notifiers on any other loop);
// deletes itself once its socket is closed.
//
// Time-outs: the TLS handshake and the request head within `istekSuresiMs`; a closing
// handshake the peer does not answer, and a peer that does not end the connection after
// the last answer, within a few seconds.

#include "sunucu/epoll_olay_dagitici.h"
#include "sunucu/http_istegi.h"
#include "sunucu/websocket_baglantisi.h"
#include "sunucu/websocket_cercevesi.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QSocketNotifier;
typedef struct ssl_st SSL;

namespace kavilo::sunucu {

class TlsBaglantisi;

// What every connection of one listener shares; outlives them.
struct TlsOrtak {
  qint64 istekSuresiMs = 10'000;
  qint64 enBuyukMesaj = 4 * 1024 * 1024;
  // A request that is no WebSocket upgrade: the handler answers with httpYanitla(),
  // at once or later.
  std::function<void(TlsBaglantisi &, const HttpIstegi &)> http;
  // A WebSocket that has just opened; frames that follow are signalled after it returns.
  std::function<void(TlsBaglantisi &)> websocket;
  // Once per connection, when it stops counting as unfinished (its peer registered, or
  // its socket closed); the listener's own (tls_dinleyici.h).
  std::function<void(const QHostAddress &)> bitti;
};

class TlsBaglantisi final : public WebSocketBaglantisi, private TaniticiIzleyici {
  Q_OBJECT
public:
  // Output a slow reader may leave unread before it is cut off.
  static constexpr qsizetype kEnBuyukCikis = 64 * 1024 * 1024;
  static constexpr int kKapanisSuresiMs = 5000;

  // Takes over `fd` (non-blocking, accepted) and `ssl` (in server mode on it).
  TlsBaglantisi(int fd, SSL *ssl, const QHostAddress &adres, quint16 port, const TlsOrtak &ortak, QObject *ebeveyn);
  ~TlsBaglantisi() override;

  void metinGonder(QByteArrayView utf8) override;
  void parcaliMetinGonder(std::initializer_list<QByteArrayView> utf8) override;
  void kapat(quint16 kod, const QString &neden) override;
  QHostAddress uzakAdres() const override { return adres_; }
  quint16 uzakPort() const override { return port_; }
  void kayitOldu() override;

  // The answer to the request handed to TlsOrtak::http (a whole response from
  // httpYaniti()); the connection ends after it.
  void httpYanitla(const QByteArray &yanit);

private:
  enum class Durum {
    ElSikisma,
    Istek,
    HttpBekliyor,
    WebSocket,
    Bitiyor,
    Kapali
  };

  void etkinlik();
  void hazir(quint32) override { etkinlik(); }
  void oku();
  void gelen(const char *veri, qsizetype n);
  void istekIsle();
  void cerceveler(QByteArrayView veri);
  void cikisaCerceve(WsIslem islem, std::initializer_list<QByteArrayView> yuk);
  // Whether `n` more bytes stay within kEnBuyukCikis; past it the connection is cut off.
  bool cikisaSigar(qsizetype n);
  void cikisaEkle(QByteArrayView veri);
  void yaz();
  // Writes what is left, then close_notify and the end of our half; waits for the peer's.
  void bitir();
  void bitirIlerle();
  void bosalt();
  void sureDoldu();
  // Closes the socket now.
  void yokEt();
  void websocketBitti();
  void bildiricileriGuncelle();
  void birKezBildir(int bit, const QString &metin);

  int fd_;
  SSL *ssl_;
  QHostAddress adres_;
  quint16 port_;
  const TlsOrtak &ortak_;
  // The server's dispatcher, which watches the socket itself; else the two notifiers.
  QPointer<EpollOlayDagitici> dagitici_;
  bool okumaIzleniyor_ = true;
  bool yazmaIzleniyor_ = false;
  QSocketNotifier *okuma_ = nullptr;
  QSocketNotifier *yazma_ = nullptr;
  QTimer sure_;
  Durum durum_ = Durum::ElSikisma;
  QByteArray giris_; // the request head so far
  std::optional<WebSocketOkuyucu> okuyucu_;
  QByteArray cikis_;
  qsizetype yazilan_ = 0;
  bool yazmaBekliyor_ = false; // OpenSSL waits for the socket to take output
  bool karsiBitti_ = false;    // the peer ended its half
  bool yukseltildi_ = false;
  bool kapanisGonderildi_ = false;
  bool kapandiBildirildi_ = false;
  bool tlsKapatildi_ = false;
  bool bittiBildirildi_ = false;
  int bildirilenler_ = 0;
};

} // namespace kavilo::sunucu
