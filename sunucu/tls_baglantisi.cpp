#include "sunucu/tls_baglantisi.h"

#include <QDebug>
#include <QSocketNotifier>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace kavilo::sunucu {

namespace {

// What one turn reads from a connection before the others get theirs.
constexpr qsizetype kTurBasinaOkuma = 256 * 1024;
constexpr int kOkumaParcasi = 16 * 1024;

// SSL_get_error() reads a call's outcome only from an empty error queue. Almost every
// call leaves it empty, and looking at it costs a fraction of clearing all its slots,
// which every read and write of every frame paid before.
void _hataKuyrugunuBosalt() {
  if (ERR_peek_error() != 0)
    ERR_clear_error();
}

} // namespace

TlsBaglantisi::TlsBaglantisi(int fd, SSL *ssl, const QHostAddress &adres, quint16 port, const TlsOrtak &ortak,
                             QObject *ebeveyn)
    : WebSocketBaglantisi(ebeveyn), fd_(fd), ssl_(ssl), adres_(adres), port_(port), ortak_(ortak) {
  dagitici_ = EpollOlayDagitici::bu();
  if (dagitici_) {
    dagitici_->izle(fd_, this, okumaIzleniyor_, yazmaIzleniyor_);
  } else {
    okuma_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    yazma_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    yazma_->setEnabled(false);
    connect(okuma_, &QSocketNotifier::activated, this, &TlsBaglantisi::etkinlik);
    connect(yazma_, &QSocketNotifier::activated, this, &TlsBaglantisi::etkinlik);
  }
  sure_.setSingleShot(true);
  connect(&sure_, &QTimer::timeout, this, &TlsBaglantisi::sureDoldu);
  sure_.start(int(ortak_.istekSuresiMs));
}

TlsBaglantisi::~TlsBaglantisi() {
  kayitOldu();
  // The watch ends before the descriptor closes.
  if (dagitici_ && fd_ >= 0)
    dagitici_->birak(fd_);
  delete okuma_;
  delete yazma_;
  if (ssl_)
    SSL_free(ssl_);
  if (fd_ >= 0)
    ::close(fd_);
}

void TlsBaglantisi::kayitOldu() {
  if (bittiBildirildi_)
    return;
  bittiBildirildi_ = true;
  if (ortak_.bitti)
    ortak_.bitti(adres_);
}

void TlsBaglantisi::birKezBildir(int bit, const QString &metin) {
  if (bildirilenler_ & (1 << bit))
    return;
  bildirilenler_ |= 1 << bit;
  qInfo().noquote() << QStringLiteral("Sunucu: ") + metin + QStringLiteral(" (") + adres_.toString() + u':' +
                           QString::number(port_) + u')';
}

// ---- Events ----------------------------------------------------------------------------

void TlsBaglantisi::etkinlik() {
  if (durum_ == Durum::Kapali)
    return;
  if (tlsKapatildi_) {
    bosalt();
    return;
  }
  yazmaBekliyor_ = false;
  if (durum_ == Durum::ElSikisma) {
    _hataKuyrugunuBosalt();
    const int r = SSL_do_handshake(ssl_);
    if (r == 1) {
      durum_ = Durum::Istek;
    } else {
      const int e = SSL_get_error(ssl_, r);
      if (e == SSL_ERROR_WANT_WRITE) {
        yazmaBekliyor_ = true;
      } else if (e != SSL_ERROR_WANT_READ) {
        // Not TLS, a version or cipher we do not speak, or the peer gone.
        yokEt();
        return;
      }
      bildiricileriGuncelle();
      return;
    }
  }
  if (yazilan_ < cikis_.size())
    yaz();
  if (durum_ != Durum::Kapali && !karsiBitti_)
    oku();
  if (durum_ == Durum::Bitiyor)
    bitirIlerle();
  bildiricileriGuncelle();
}

void TlsBaglantisi::bildiricileriGuncelle() {
  if (durum_ == Durum::Kapali)
    return;
  const bool okumaIstenir = !karsiBitti_;
  const bool yazmaIstenir = yazmaBekliyor_;
  if (!okuma_) {
    if (okumaIzleniyor_ == okumaIstenir && yazmaIzleniyor_ == yazmaIstenir)
      return;
    okumaIzleniyor_ = okumaIstenir;
    yazmaIzleniyor_ = yazmaIstenir;
    if (dagitici_)
      dagitici_->izle(fd_, this, okumaIstenir, yazmaIstenir);
    return;
  }
  if (okuma_->isEnabled() != okumaIstenir)
    okuma_->setEnabled(okumaIstenir);
  if (yazma_->isEnabled() != yazmaIstenir)
    yazma_->setEnabled(yazmaIstenir);
}

void TlsBaglantisi::oku() {
  char tampon[kOkumaParcasi];
  qsizetype toplam = 0;
  while (durum_ != Durum::Kapali && !tlsKapatildi_) {
    _hataKuyrugunuBosalt();
    const int n = SSL_read(ssl_, tampon, int(sizeof tampon));
    if (n > 0) {
      toplam += n;
      gelen(tampon, n);
      // What OpenSSL holds already (read ahead) is read now. A read that took less than
      // the buffer found the socket drained: no further read just to hear EAGAIN. The
      // notifier is level-triggered, so what the kernel still holds or gets meanwhile
      // comes in the next turn, as it does past a turn's share.
      if (ssl_ && !SSL_has_pending(ssl_) && (n < int(sizeof tampon) || toplam >= kTurBasinaOkuma))
        break;
      continue;
    }
    const int e = SSL_get_error(ssl_, n);
    if (e == SSL_ERROR_WANT_READ)
      break;
    if (e == SSL_ERROR_WANT_WRITE) {
      yazmaBekliyor_ = true;
      break;
    }
    // close_notify, end of stream or an error: the peer sends nothing more. An answer
    // being made is still written; anything else ends here.
    karsiBitti_ = true;
    if (durum_ != Durum::HttpBekliyor && durum_ != Durum::Bitiyor) {
      if (yukseltildi_ && !kapanisGonderildi_)
        birKezBildir(0, QStringLiteral("bağlantı kapanış el sıkışması olmadan kesildi"));
      yokEt();
    }
    break;
  }
}

void TlsBaglantisi::gelen(const char *veri, qsizetype n) {
  switch (durum_) {
  case Durum::Istek:
    giris_.append(veri, n);
    istekIsle();
    break;
  case Durum::WebSocket:
    cerceveler(QByteArrayView(veri, n));
    break;
  default:
    // After the request, or while closing: nothing more is read.
    break;
  }
}

void TlsBaglantisi::istekIsle() {
  IstekSonucu s = istekBasiOku(giris_);
  if (s.durum == IstekDurumu::Eksik)
    return;
  sure_.stop();
  if (s.durum != IstekDurumu::Tamam) {
    const int durum = s.durum == IstekDurumu::CokBuyuk ? 431 : 400;
    birKezBildir(1, QStringLiteral("HTTP isteği reddedildi: %1").arg(durum));
    giris_.clear();
    httpYanitla(httpYaniti(durum));
    return;
  }
  const QByteArray artan = giris_.mid(s.uzunluk);
  giris_.clear();
  if (s.istek.yol() == "/" && websocketIstegiMi(s.istek)) {
    const YukseltmeSonucu y = websocketYukselt(s.istek);
    if (y.durum != 101) {
      birKezBildir(1, QStringLiteral("WebSocket el sıkışması reddedildi: %1").arg(y.durum));
      httpYanitla(y.yanit);
      return;
    }
    cikisaEkle(y.yanit);
    durum_ = Durum::WebSocket;
    yukseltildi_ = true;
    okuyucu_.emplace(ortak_.enBuyukMesaj);
    yaz();
    if (durum_ != Durum::WebSocket)
      return;
    ortak_.websocket(*this);
    if (!artan.isEmpty() && durum_ == Durum::WebSocket)
      cerceveler(artan);
    return;
  }
  durum_ = Durum::HttpBekliyor;
  ortak_.http(*this, s.istek);
}

void TlsBaglantisi::httpYanitla(const QByteArray &yanit) {
  if (durum_ == Durum::Kapali || durum_ == Durum::Bitiyor || yukseltildi_)
    return;
  sure_.stop();
  cikisaEkle(yanit);
  bitir();
  bildiricileriGuncelle();
}

// ---- WebSocket -------------------------------------------------------------------------

void TlsBaglantisi::cerceveler(QByteArrayView veri) {
  std::vector<WsOlayi> olaylar;
  okuyucu_->ekle(veri, olaylar);
  for (WsOlayi &o : olaylar) {
    if (durum_ != Durum::WebSocket)
      return;
    switch (o.tur) {
    case WsOlayi::Metin:
      // After our close, messages are not taken any more.
      if (!kapanisGonderildi_)
        metinIlet(o.veri);
      break;
    case WsOlayi::Ikili:
      if (!kapanisGonderildi_)
        emit ikiliGeldi();
      break;
    case WsOlayi::Ping:
      if (!kapanisGonderildi_) {
        cikisaCerceve(WsIslem::Pong, {o.veri});
        yaz();
      }
      break;
    case WsOlayi::Pong:
      break;
    case WsOlayi::Kapanis:
      // The peer's close: answered with its code (ours, when we began), then the end.
      if (!kapanisGonderildi_) {
        kapanisGonderildi_ = true;
        const QByteArray c = websocketKapanisCercevesi(o.kod, {});
        cikisaEkle(c);
      }
      websocketBitti();
      bitir();
      return;
    case WsOlayi::Hata:
      birKezBildir(2, QStringLiteral("WebSocket protokol hatası, kapanış kodu %1").arg(o.kod));
      if (!kapanisGonderildi_) {
        kapanisGonderildi_ = true;
        cikisaEkle(websocketKapanisCercevesi(o.kod, {}));
      }
      websocketBitti();
      bitir();
      return;
    }
  }
}

void TlsBaglantisi::metinGonder(QByteArrayView utf8) { parcaliMetinGonder({utf8}); }

void TlsBaglantisi::parcaliMetinGonder(std::initializer_list<QByteArrayView> utf8) {
  if (durum_ != Durum::WebSocket || kapanisGonderildi_)
    return;
  cikisaCerceve(WsIslem::Metin, utf8);
  yaz();
  bildiricileriGuncelle();
}

void TlsBaglantisi::kapat(quint16 kod, const QString &neden) {
  if (durum_ != Durum::WebSocket || kapanisGonderildi_)
    return;
  kapanisGonderildi_ = true;
  cikisaEkle(websocketKapanisCercevesi(kod, neden.toUtf8()));
  yaz();
  // The peer has this long to answer the close.
  if (durum_ == Durum::WebSocket)
    sure_.start(kKapanisSuresiMs);
  bildiricileriGuncelle();
}

void TlsBaglantisi::websocketBitti() {
  if (!yukseltildi_ || kapandiBildirildi_)
    return;
  kapandiBildirildi_ = true;
  emit kapandi();
}

// ---- Output ----------------------------------------------------------------------------

void TlsBaglantisi::cikisaCerceve(WsIslem islem, std::initializer_list<QByteArrayView> yuk) {
  char bas[10];
  int n = 0;
  quint64 u = 0;
  for (QByteArrayView p : yuk)
    u += quint64(p.size());
  bas[n++] = char(0x80 | quint8(islem));
  if (u < 126) {
    bas[n++] = char(u);
  } else if (u <= 0xFFFF) {
    bas[n++] = char(126);
    bas[n++] = char(u >> 8);
    bas[n++] = char(u & 0xFF);
  } else {
    bas[n++] = char(127);
    for (int i = 7; i >= 0; --i)
      bas[n++] = char((u >> (8 * i)) & 0xFF);
  }
  // Header and payload go out in one buffer: one TLS record and one write.
  if (!cikisaSigar(n + qsizetype(u)))
    return;
  cikis_.append(bas, n);
  for (QByteArrayView p : yuk)
    cikis_.append(p.data(), p.size());
}

bool TlsBaglantisi::cikisaSigar(qsizetype n) {
  if (cikis_.size() - yazilan_ + n <= kEnBuyukCikis)
    return true;
  birKezBildir(3, QStringLiteral("okunmayan çıkış sınırı aştı, bağlantı kesiliyor"));
  yokEt();
  return false;
}

void TlsBaglantisi::cikisaEkle(QByteArrayView veri) {
  if (cikisaSigar(veri.size()))
    cikis_.append(veri.data(), veri.size());
}

void TlsBaglantisi::yaz() {
  while (durum_ != Durum::Kapali && yazilan_ < cikis_.size()) {
    _hataKuyrugunuBosalt();
    const int n =
        SSL_write(ssl_, cikis_.constData() + yazilan_, int(std::min<qsizetype>(cikis_.size() - yazilan_, 1 << 20)));
    if (n > 0) {
      yazilan_ += n;
      continue;
    }
    const int e = SSL_get_error(ssl_, n);
    if (e == SSL_ERROR_WANT_WRITE) {
      yazmaBekliyor_ = true;
      return;
    }
    if (e == SSL_ERROR_WANT_READ)
      return;
    yokEt();
    return;
  }
  if (durum_ == Durum::Kapali)
    return;
  // Small buffers are kept for the next message; large ones given back.
  if (cikis_.capacity() > 64 * 1024)
    cikis_ = QByteArray();
  else
    cikis_.resize(0);
  yazilan_ = 0;
}

// ---- The end ---------------------------------------------------------------------------

void TlsBaglantisi::bitir() {
  if (durum_ == Durum::Kapali || durum_ == Durum::Bitiyor)
    return;
  durum_ = Durum::Bitiyor;
  sure_.start(kKapanisSuresiMs);
  bitirIlerle();
}

void TlsBaglantisi::bitirIlerle() {
  if (yazilan_ < cikis_.size()) {
    yaz();
    if (durum_ == Durum::Kapali || yazilan_ < cikis_.size())
      return;
  }
  if (!tlsKapatildi_) {
    _hataKuyrugunuBosalt();
    const int r = SSL_shutdown(ssl_);
    if (r < 0 && SSL_get_error(ssl_, r) == SSL_ERROR_WANT_WRITE) {
      yazmaBekliyor_ = true;
      return;
    }
    tlsKapatildi_ = true;
    yazmaBekliyor_ = false;
    ::shutdown(fd_, SHUT_WR);
    if (karsiBitti_) {
      yokEt();
      return;
    }
    // Whatever the peer still sends is read and dropped until it closes too, so that
    // its unread bytes do not turn our close into a reset that loses the answer.
    bosalt();
  }
}

void TlsBaglantisi::bosalt() {
  char tampon[kOkumaParcasi];
  for (int i = 0; i < 64; ++i) {
    const ssize_t n = ::recv(fd_, tampon, sizeof tampon, MSG_DONTWAIT);
    if (n > 0)
      continue;
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      break;
    yokEt();
    return;
  }
  bildiricileriGuncelle();
}

void TlsBaglantisi::sureDoldu() {
  switch (durum_) {
  case Durum::ElSikisma:
  case Durum::Istek:
    birKezBildir(4, QStringLiteral("TLS el sıkışması ya da istek süresinde bitmedi"));
    yokEt();
    break;
  case Durum::WebSocket:
    // Our close went unanswered.
    websocketBitti();
    yokEt();
    break;
  case Durum::Bitiyor:
    yokEt();
    break;
  default:
    break;
  }
}

void TlsBaglantisi::yokEt() {
  if (durum_ == Durum::Kapali)
    return;
  websocketBitti();
  durum_ = Durum::Kapali;
  sure_.stop();
  if (dagitici_)
    dagitici_->birak(fd_);
  if (okuma_) {
    okuma_->setEnabled(false);
    yazma_->setEnabled(false);
  }
  SSL_free(ssl_);
  ssl_ = nullptr;
  ::close(fd_);
  fd_ = -1;
  kayitOldu();
  deleteLater();
}

} // namespace kavilo::sunucu
