#pragma once

// The HTTP/1.1 the signalling port speaks, as pure functions over bytes: the head of a
// request (its line and header fields, bounded in size and count), the WebSocket
// opening handshake on it, and the answers written back. Requests carry no body here.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <utility>
#include <vector>

namespace kavilo::sunucu {

// Bounds of a request head: its bytes (request line and header fields with their line
// ends) and the count of its header fields.
inline constexpr qsizetype kEnBuyukIstekBasi = 16 * 1024;
inline constexpr int kEnFazlaBaslik = 64;

struct HttpIstegi {
  QByteArray yontem; // "GET"
  QByteArray hedef;  // "/avatar/x?y" as sent
  QByteArray surum;  // "HTTP/1.1"
  // The header fields in order, names in lower case, values without surrounding spaces.
  std::vector<std::pair<QByteArray, QByteArray>> basliklar;

  // The value of the field `ad` (lower case); several of one name joined by ", ".
  std::optional<QByteArray> baslik(QByteArrayView ad) const;
  // The target's path without its query.
  QByteArray yol() const;
};

enum class IstekDurumu {
  Eksik,   // the head has not ended yet
  Tamam,   // a well-formed head
  Hatali,  // malformed: 400
  CokBuyuk // over the bounds: 431
};

struct IstekSonucu {
  IstekDurumu durum = IstekDurumu::Eksik;
  HttpIstegi istek;      // when Tamam
  qsizetype uzunluk = 0; // bytes of the head, when Tamam
};

// Reads the head of a request from the start of `tampon` (what has arrived so far).
IstekSonucu istekBasiOku(QByteArrayView tampon);

// Whether `istek` asks for the WebSocket protocol (an Upgrade field naming "websocket").
bool websocketIstegiMi(const HttpIstegi &istek);

// The answer to a WebSocket opening request: 101 with its Sec-WebSocket-Accept, 426 for
// another protocol version, 400 for anything else malformed.
struct YukseltmeSonucu {
  int durum = 400;
  QByteArray yanit; // the whole answer to write
};
YukseltmeSonucu websocketYukselt(const HttpIstegi &istek);

// Sec-WebSocket-Accept of a Sec-WebSocket-Key.
QByteArray websocketKabulAnahtari(QByteArrayView anahtar);

// A whole answer that ends the connection: status line, Content-Type (when a body has
// one), Content-Length, "Connection: close" and any extra header lines (each ending in
// CRLF), then the body.
QByteArray httpYaniti(int durum, QByteArrayView icerikTuru = {}, QByteArrayView govde = {},
                      QByteArrayView ekBasliklar = {});

} // namespace kavilo::sunucu
