// The server's WebSocket frames: a client's frames read in any split, messages continued
// over frames, control frames between them, and the faults with the close code each gets.

#include "sunucu/websocket_cercevesi.h"

#include <gtest/gtest.h>

using namespace kavilo::sunucu;

namespace {

// A client's frame: masked with a fixed key.
QByteArray _istemci(quint8 ilkBayt, QByteArrayView yuk, bool maskeli = true) {
  QByteArray c;
  c.append(char(ilkBayt));
  const auto n = quint64(yuk.size());
  const char m = maskeli ? char(0x80) : char(0);
  // The length has three forms, the longer two in big-endian order: up to 125 it sits in the
  // second byte, up to 65535 it follows the marker 126 in two bytes, and beyond that it follows
  // 127 in eight. For 300, which is 0x012C, a masked frame has FE 01 2C after its first byte.
  if (n < 126) {
    c.append(char(m | char(n)));
  } else if (n <= 0xFFFF) {
    c.append(char(m | 126));
    c.append(char(n >> 8));
    c.append(char(n & 0xFF));
  } else {
    c.append(char(m | 127));
    for (int i = 7; i >= 0; --i)
      c.append(char((n >> (8 * i)) & 0xFF));
  }
  const unsigned char maske[4] = {0x37, 0xfa, 0x21, 0x3d};
  if (maskeli)
    c.append(reinterpret_cast<const char *>(maske), 4);
  // The mask repeats every four bytes and starts afresh with each frame.
  for (qsizetype i = 0; i < yuk.size(); ++i)
    c.append(maskeli ? char(yuk[i] ^ maske[i % 4]) : yuk[i]);
  return c;
}

// Feeds the bytes to a new reader, all at once when parca is 0, otherwise in pieces of that size
// with a shorter last one, and returns the events in order. The default limit of 1024 is what the
// oversized rows below are measured against.
std::vector<WsOlayi> _oku(const QByteArray &ham, qint64 sinir = 1024, qsizetype parca = 0) {
  WebSocketOkuyucu o(sinir);
  std::vector<WsOlayi> olaylar;
  if (parca == 0) {
    o.ekle(ham, olaylar);
  } else {
    for (qsizetype i = 0; i < ham.size(); i += parca)
      o.ekle(QByteArrayView(ham).sliced(i, std::min(parca, ham.size() - i)), olaylar);
  }
  return olaylar;
}

} // namespace

TEST(WebSocketOkuyucu, MesajlarHerBolunmedeAyni) {
  const QByteArray orta(300, 'o');     // 16-bit length
  const QByteArray buyuk(70'000, 'b'); // 64-bit length
  // In the first byte 0x80 marks the last frame of a message and the low four bits give the kind,
  // 0 being a continuation. The eleven frames make eight events.
  const QByteArray ham = _istemci(0x81, "Merhaba \xc3\xa7") + _istemci(0x82, QByteArray("\x00\x01", 2)) +
                         // "par" "ca" "lı" with a ping between the pieces
                         _istemci(0x01, "par") + _istemci(0x89, "p") + _istemci(0x00, "ca") +
                         _istemci(0x80, "l\xc4\xb1") + _istemci(0x81, orta) + _istemci(0x8A, "") +
                         _istemci(0x02, buyuk.left(10)) + _istemci(0x80, buyuk.mid(10)) +
                         _istemci(0x88, QByteArray("\x03\xe8son", 5));
  // Pieces of one byte cut every header and every multi-byte character apart.
  for (qsizetype parca : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(4096)}) {
    const std::vector<WsOlayi> o = _oku(ham, 100'000, parca);
    ASSERT_EQ(o.size(), 8u) << parca;
    EXPECT_EQ(o[0].tur, WsOlayi::Metin);
    EXPECT_EQ(o[0].veri, "Merhaba \xc3\xa7");
    EXPECT_EQ(o[1].tur, WsOlayi::Ikili);
    EXPECT_EQ(o[1].veri, QByteArray("\x00\x01", 2));
    EXPECT_EQ(o[2].tur, WsOlayi::Ping);
    EXPECT_EQ(o[2].veri, "p");
    // The ping is reported before this text although the text began first, because a message is
    // reported once its last piece is in.
    EXPECT_EQ(o[3].veri, "parcal\xc4\xb1");
    EXPECT_EQ(o[4].veri, orta);
    EXPECT_EQ(o[5].tur, WsOlayi::Pong);
    EXPECT_EQ(o[6].tur, WsOlayi::Ikili);
    EXPECT_EQ(o[6].veri, buyuk);
    EXPECT_EQ(o[7].tur, WsOlayi::Kapanis);
    // 0x03E8 is 1000; the two code bytes are not part of veri.
    EXPECT_EQ(o[7].kod, 1000);
    EXPECT_EQ(o[7].veri, "son");
  }
}

TEST(WebSocketOkuyucu, HatalarVeKodlari) {
  // 0xC1 is 0x81 with a reserved bit set, and 0x09 is a ping without its final bit. A control
  // frame may carry 125 bytes, so 126 is one too many. The two pieces "\xc3" and "\x28" are wrong
  // only together, so the text check must run on across frames. 0x03ED is 1005, a code that may
  // not be sent. The pieces of 600 bytes each fit the limit of 1024, but their sum of 1200 does
  // not.
  const struct {
    const char *ad;
    QByteArray ham;
    quint16 kod;
  } durumlar[] = {
      {"maskesiz", _istemci(0x81, "a", false), ws_kod::kProtokolHatasi},
      {"rsv1", _istemci(0xC1, "a"), ws_kod::kProtokolHatasi},
      {"bilinmeyen islem", _istemci(0x83, "a"), ws_kod::kProtokolHatasi},
      {"bolunmus ping", _istemci(0x09, "a"), ws_kod::kProtokolHatasi},
      {"uzun ping", _istemci(0x89, QByteArray(126, 'p')), ws_kod::kProtokolHatasi},
      {"baslamamis devam", _istemci(0x80, "a"), ws_kod::kProtokolHatasi},
      {"devam yerine yeni", _istemci(0x01, "a") + _istemci(0x81, "b"), ws_kod::kProtokolHatasi},
      {"bozuk utf8", _istemci(0x81, "\xc3\x28"), ws_kod::kGecersizVeri},
      {"parcalarda bozuk utf8", _istemci(0x01, "\xc3") + _istemci(0x80, "\x28"), ws_kod::kGecersizVeri},
      {"vekil kod noktasi", _istemci(0x81, "\xed\xa0\x80"), ws_kod::kGecersizVeri},
      {"bir baytlik kapanis", _istemci(0x88, "\x03"), ws_kod::kProtokolHatasi},
      {"gecersiz kapanis kodu", _istemci(0x88, QByteArray("\x03\xed", 2)), ws_kod::kProtokolHatasi},
      {"kapanis nedeni bozuk", _istemci(0x88, QByteArray("\x03\xe8\xff", 3)), ws_kod::kGecersizVeri},
      {"sinir ustu tek cerceve", _istemci(0x81, QByteArray(1025, 'a')), ws_kod::kCokBuyuk},
      {"sinir ustu parcalar", _istemci(0x01, QByteArray(600, 'a')) + _istemci(0x80, QByteArray(600, 'a')),
       ws_kod::kCokBuyuk},
  };
  for (const auto &d : durumlar) {
    const std::vector<WsOlayi> o = _oku(d.ham);
    ASSERT_FALSE(o.empty()) << d.ad;
    // Valid events may come before the fault, but nothing may follow it.
    EXPECT_EQ(o.back().tur, WsOlayi::Hata) << d.ad;
    EXPECT_EQ(o.back().kod, d.kod) << d.ad;
  }
  // An oversized frame is refused from its header alone, before its bytes arrive.
  QByteArray bas = _istemci(0x81, QByteArray(5000, 'a')).left(8);
  // A length of 5000 takes the 16-bit form, so these eight bytes are two of header, two of length
  // and four of mask, with no payload.
  const std::vector<WsOlayi> o = _oku(bas);
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o[0].kod, ws_kod::kCokBuyuk);
}

TEST(WebSocketOkuyucu, KapanistanSonraOkumaz) {
  WebSocketOkuyucu o(1024);
  std::vector<WsOlayi> olaylar;
  // The text frame arrives in the same call as the close and must still be ignored.
  o.ekle(_istemci(0x88, "") + _istemci(0x81, "sonra"), olaylar);
  ASSERT_EQ(olaylar.size(), 1u);
  EXPECT_EQ(olaylar[0].kod, ws_kod::kKodYok);
  EXPECT_TRUE(o.bitti());
  o.ekle(_istemci(0x81, "daha"), olaylar);
  EXPECT_EQ(olaylar.size(), 1u);
}

TEST(WebSocketCercevesi, SunucununCerceveleri) {
  // A server's frames are not masked, so the second byte is the bare length.
  EXPECT_EQ(websocketCercevesi(WsIslem::Metin, "hi"), QByteArray("\x81\x02hi"));
  const QByteArray orta = websocketCercevesi(WsIslem::Ikili, QByteArray(300, 'x'));
  EXPECT_EQ(orta.left(4), QByteArray("\x82\x7e\x01\x2c", 4));
  const QByteArray buyuk = websocketCercevesi(WsIslem::Metin, QByteArray(70'000, 'x'));
  // 0x11170 is 70000, written in eight bytes after the marker 127.
  EXPECT_EQ(buyuk.left(10), QByteArray("\x81\x7f\x00\x00\x00\x00\x00\x01\x11\x70", 10));
  EXPECT_EQ(buyuk.size(), 70'010);
  // A reason can only follow a code, so without a code the frame is empty.
  EXPECT_EQ(websocketKapanisCercevesi(ws_kod::kKodYok, "x"), QByteArray("\x88\x00", 2));
  // A long reason is cut to 123 bytes at a character's boundary: "ç" is two bytes.
  QByteArray neden(122, 'a');
  neden += "\xc3\xa7";
  // A control frame's 125 bytes less two for the code leave 123. The reason has 124, and a cut at
  // 123 would split the last character, so 122 remain; with the code that makes 124, or 0x7C.
  const QByteArray k = websocketKapanisCercevesi(1008, neden);
  EXPECT_EQ(k.left(4), QByteArray("\x88\x7c\x03\xf0", 4));
  EXPECT_EQ(k.size(), 2 + 2 + 122);
}

TEST(Utf8, Gecerlilik) {
  EXPECT_TRUE(utf8GecerliMi(""));
  EXPECT_TRUE(utf8GecerliMi("plain ascii that is longer than eight"));
  // The literal is split because the "e" would otherwise be read as another digit of the \x9f
  // escape. The last character is U+10FFFF, the highest there is.
  EXPECT_TRUE(utf8GecerliMi("Ay\xc5\x9f"
                            "e \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf"));
  // The first three are overlong forms of "/", the fourth is U+110000, just past the end, and the
  // last is a surrogate.
  for (const char *kotu : {"\xc0\xaf", "\xe0\x80\xaf", "\xf0\x80\x80\xaf", "\xf4\x90\x80\x80", "\xff", "\x80",
                           "abc\xe2\x82", "\xed\xbf\xbf"})
    EXPECT_FALSE(utf8GecerliMi(kotu)) << kotu;
}
