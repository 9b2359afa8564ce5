// The request head of the signalling port and the WebSocket opening handshake: what is
// taken, what waits for more bytes, and what is refused with which status.

#include "sunucu/http_istegi.h"

#include <gtest/gtest.h>

using namespace kavilo::sunucu;

namespace {

// These tests hand literal bytes to the parser of a request head and check the result, then take
// the parsed request on to the WebSocket handshake and compare the answer's bytes. The parser
// reports its verdict in durum; the tests read istek and uzunluk only after Tamam. The handshake
// tests therefore need the head to parse first. They share kYukseltme, one valid handshake, and
// the bad cases are made by replacing a piece of a copy, so its text must keep holding those
// pieces literally.
const QByteArray kYukseltme = "GET /?a=1 HTTP/1.1\r\nHost: 127.0.0.1:5\r\nUpgrade: websocket\r\n"
                              "Connection: keep-alive, Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                              "Sec-WebSocket-Version: 13\r\n\r\n";

} // namespace

TEST(HttpIstegi, IyiBicimliBasOkunur) {
  // An empty line before the request line is skipped, and the header line that ends in a bare "\n"
  // is taken like the others.
  const QByteArray ham = "\r\nGET /avatar/ab%20c?x=1 HTTP/1.1\r\nHost: h\r\nX-Bir:  iki \t\r\nx-bir: uc\n"
                         "Content-Length: 0\r\n\r\nARTAN";
  const IstekSonucu s = istekBasiOku(ham);
  ASSERT_EQ(s.durum, IstekDurumu::Tamam);
  EXPECT_EQ(s.istek.yontem, "GET");
  EXPECT_EQ(s.istek.hedef, "/avatar/ab%20c?x=1");
  EXPECT_EQ(s.istek.yol(), "/avatar/ab%20c");
  // Names match without regard to case, and repeated headers join in order with ", ". The blanks
  // and the tab around "iki" are trimmed first.
  EXPECT_EQ(s.istek.baslik("x-bir"), QByteArray("iki, uc"));
  EXPECT_EQ(s.istek.baslik("host"), QByteArray("h"));
  EXPECT_FALSE(s.istek.baslik("yok"));
  // uzunluk counts from the start of the buffer, the skipped empty line included, so the cut lands
  // exactly on the bytes after the head.
  EXPECT_EQ(ham.mid(s.uzunluk), "ARTAN");
}

TEST(HttpIstegi, EksikBekler) {
  // The last input stops one byte short of the "\n" that would end the head.
  for (const QByteArray &ham : {QByteArray(), QByteArray("GE"), QByteArray("GET / HTTP/1.1\r\nHost: h\r\n"),
                                QByteArray("GET / HTTP/1.1\r\nHost: h\r\n\r")})
    EXPECT_EQ(istekBasiOku(ham).durum, IstekDurumu::Eksik) << ham.constData();
}

TEST(HttpIstegi, BozuklarVeSinirlar) {
  const QByteArray uzunDeger(kEnBuyukIstekBasi, 'a');
  QByteArray cokBaslik = "GET / HTTP/1.1\r\nHost: h\r\n";
  // With Host already there, this makes one header more than kEnFazlaBaslik.
  for (int i = 0; i < kEnFazlaBaslik; ++i)
    cokBaslik += "X-" + QByteArray::number(i) + ": 1\r\n";
  cokBaslik += "\r\n";
  const struct {
    QByteArray ham;
    IstekDurumu beklenen;
  } durumlar[] = {
      {"GET / HTTP/1.1\r\n\r\n", IstekDurumu::Hatali}, // no Host
      {"GET / HTTP/1.0\r\n\r\n", IstekDurumu::Tamam},  // 1.0 needs none
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", IstekDurumu::Hatali},
      {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", IstekDurumu::Hatali},
      {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", IstekDurumu::Hatali},
      {"GET http://h/ HTTP/1.1\r\nHost: h\r\n\r\n", IstekDurumu::Hatali},
      {"GET /\x01 HTTP/1.1\r\nHost: h\r\n\r\n", IstekDurumu::Hatali},
      {"G(T / HTTP/1.1\r\nHost: h\r\n\r\n", IstekDurumu::Hatali},
      {"GET / HTTP/1.1\r\nHost : h\r\n\r\n", IstekDurumu::Hatali},           // space before the colon
      {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", IstekDurumu::Hatali}, // obs-fold
      {"GET / HTTP/1.1\r\nHost: h\r\nX: a\rb\r\n\r\n", IstekDurumu::Hatali},
      {"GET / HTTP/1.1\r\nHost: h\r\nnocolon\r\n\r\n", IstekDurumu::Hatali},
      {"GET / HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabcde", IstekDurumu::Hatali},
      {"GET / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", IstekDurumu::Hatali},
      {"\x16\x03\x01\x02 garbage\r\n", IstekDurumu::Hatali}, // not HTTP: refused before its end
      {"GET / HTTP/1.1\r\nHost: h\r\nX: " + uzunDeger + "\r\n\r\n", IstekDurumu::CokBuyuk},
      {"GET / HTTP/1.1\r\nHost: h\r\nX: " + uzunDeger, IstekDurumu::CokBuyuk}, // no end in sight
      {cokBaslik, IstekDurumu::CokBuyuk},
  };
  // The long rows would flood a failure message, so just their first 80 bytes are shown.
  for (const auto &d : durumlar)
    EXPECT_EQ(istekBasiOku(d.ham).durum, d.beklenen) << d.ham.left(80).constData();
}

TEST(WebSocketYukseltme, KabulAnahtariRfcOrnegi) {
  // The example of RFC 6455, 1.3.
  EXPECT_EQ(websocketKabulAnahtari("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  const IstekSonucu s = istekBasiOku(kYukseltme);
  ASSERT_EQ(s.durum, IstekDurumu::Tamam);
  EXPECT_TRUE(websocketIstegiMi(s.istek));
  const YukseltmeSonucu y = websocketYukselt(s.istek);
  EXPECT_EQ(y.durum, 101);
  // The whole answer is compared, so the order of its headers counts too.
  EXPECT_EQ(y.yanit, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

TEST(WebSocketYukseltme, BozukElSikismalari) {
  const struct {
    QByteArray eski, yeni;
    int durum;
  } durumlar[] = {
      {"Sec-WebSocket-Version: 13", "Sec-WebSocket-Version: 8", 426},
      {"Sec-WebSocket-Version: 13\r\n", "", 426},
      {"dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZSBub25j", 400},     // 13 bytes
      {"dGhlIHNhbXBsZSBub25jZQ==", "dGhlIHNhbXBsZSBub25jZ!==", 400}, // not base64
      {"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n", "", 400},
      {"keep-alive, Upgrade", "keep-alive", 400},
      {"GET /?a=1", "POST /?a=1", 400},
  };
  for (const auto &d : durumlar) {
    QByteArray ham = kYukseltme;
    // replace() does nothing when the old text is absent; such a row would get 101 and fail at the
    // status check.
    ham.replace(d.eski, d.yeni);
    const IstekSonucu s = istekBasiOku(ham);
    // The parser must take each altered head, even the POST, so that the refusal comes from the
    // handshake.
    ASSERT_EQ(s.durum, IstekDurumu::Tamam) << ham.constData();
    const YukseltmeSonucu y = websocketYukselt(s.istek);
    EXPECT_EQ(y.durum, d.durum) << ham.constData();
    EXPECT_TRUE(y.yanit.startsWith("HTTP/1.1 " + QByteArray::number(d.durum) + ' ')) << y.yanit.constData();
    if (d.durum == 426) {
      // RFC 6455 has a 426 answer name the version the server speaks, so the client can try again
      // with it.
      EXPECT_TRUE(y.yanit.contains("\r\nSec-WebSocket-Version: 13\r\n"));
    }
  }
}

TEST(HttpYaniti, BasliklarVeGovde) {
  EXPECT_EQ(httpYaniti(200, "application/json", "{}"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  // Without a body the type line is left out, but the length of 0 is still sent.
  EXPECT_EQ(httpYaniti(404), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}
