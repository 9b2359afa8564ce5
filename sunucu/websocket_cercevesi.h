#pragma once

// RFC 6455 framing of the server's side, as pure code over bytes: the reader of a
// client's frames (masked, text and binary messages in one frame or continued over
// several, ping, pong, close with its code) with a bound on a message's size, and the
// writer of the server's (unmasked, one frame each).

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace kavilo::sunucu {

namespace ws_kod {
inline constexpr quint16 kNormal = 1000;
inline constexpr quint16 kGidiyor = 1001;
inline constexpr quint16 kProtokolHatasi = 1002;
inline constexpr quint16 kKodYok = 1005; // a close without a code (never sent)
inline constexpr quint16 kGecersizVeri = 1007;
inline constexpr quint16 kKuralIhlali = 1008;
inline constexpr quint16 kCokBuyuk = 1009;
} // namespace ws_kod

enum class WsIslem : quint8 {
  Devam = 0x0,
  Metin = 0x1,
  Ikili = 0x2,
  Kapanis = 0x8,
  Ping = 0x9,
  Pong = 0xA
};

struct WsOlayi {
  enum Tur {
    Metin,
    Ikili,
    Ping,
    Pong,
    Kapanis,
    Hata
  };
  Tur tur = Metin;
  QByteArray veri; // the message, the ping's or pong's data, the close's reason
  quint16 kod = 0; // of Kapanis (kKodYok when it had none) and of Hata (the code to close with)
};

class WebSocketOkuyucu {
public:
  explicit WebSocketOkuyucu(qint64 enBuyukMesaj) : enBuyukMesaj_(enBuyukMesaj) {}

  // Takes the next bytes from the client and appends an event for each frame they
  // complete. After a Hata (the first one ends the list) or a Kapanis nothing more
  // is read.
  void ekle(QByteArrayView veri, std::vector<WsOlayi> &olaylar);
  bool bitti() const { return bitti_; }

private:
  qint64 enBuyukMesaj_;
  QByteArray tampon_;
  qsizetype okunan_ = 0;
  // The message being continued over frames.
  bool parcali_ = false;
  WsIslem parcaTuru_ = WsIslem::Metin;
  QByteArray mesaj_;
  bool bitti_ = false;
};

// One unmasked frame with FIN set.
QByteArray websocketCercevesi(WsIslem islem, QByteArrayView yuk);
// The close frame of `kod` with `neden` cut to what a control frame holds (123 bytes,
// at a character's boundary); no payload for kKodYok.
QByteArray websocketKapanisCercevesi(quint16 kod, QByteArrayView neden);

// Whether `s` is well-formed UTF-8 (no surrogates, no overlong forms, at most U+10FFFF).
bool utf8GecerliMi(QByteArrayView s);

} // namespace kavilo::sunucu
