/*
 * Turns the bytes a client sends into message, ping, pong, close and error events, and builds the
 * frames that go back. The reader appends input to tampon_, and okunan_ marks how much of it has
 * been consumed; the loop takes whole frames off that point and stops at the first incomplete one,
 * which waits for the next call. Fragments of a continued message gather in mesaj_ until the frame
 * with FIN. A protocol error or a close sets bitti_, after which input is ignored. The two frame
 * writers keep no state.
 */
#include "sunucu/websocket_cercevesi.h"

#include <cstring>

namespace kavilo::sunucu {

namespace {

// Buffer room kept between messages.
constexpr qsizetype kAyrilanSinir = 64 * 1024;

// The four-byte mask is repeated into one 64-bit word so that eight bytes are unmasked per step;
// maske[0] takes the lowest byte, where a little-endian load puts p[i]. memcpy is used because the
// payload may start at any alignment.
void _maskeyiKaldir(char *p, qsizetype n, const unsigned char maske[4]) {
  quint64 genis = 0;
  for (int i = 0; i < 8; ++i)
    genis |= quint64(maske[i % 4]) << (8 * i);
  qsizetype i = 0;
  for (; i + 8 <= n; i += 8) {
    quint64 w;
    std::memcpy(&w, p + i, 8);
    w ^= genis;
    std::memcpy(p + i, &w, 8);
  }
  // The wide loop leaves i at a multiple of 8, so i % 4 is still in step with the mask for the
  // last zero to seven bytes.
  for (; i < n; ++i)
    p[i] = char(p[i] ^ maske[i % 4]);
}

// 1004 to 1006 may not appear in a close frame, so the range has a gap there; 1012 to 2999 is
// refused as well, while 3000 to 4999 is open to libraries and applications.
bool _kapanisKoduGecerli(quint16 kod) {
  if (kod >= 3000 && kod <= 4999)
    return true;
  return (kod >= 1000 && kod <= 1003) || (kod >= 1007 && kod <= 1011);
}

} // namespace

bool utf8GecerliMi(QByteArrayView s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    // ASCII runs eight at a time.
    while (i + 8 <= n) {
      quint64 w;
      std::memcpy(&w, p + i, 8);
      // A byte of 0x80 or above has its top bit set, so one test finds any non-ASCII byte among
      // the eight; the slower path below then goes up to it byte by byte.
      if (w & 0x8080808080808080ULL)
        break;
      i += 8;
    }
    if (i >= n)
      break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int ek = 0;
    // Only the second byte's range depends on the first. After E0 it starts at A0 and after F0 at
    // 90, which shuts out overlong forms; after ED it ends at 9F, which shuts out surrogates;
    // after F4 it ends at 8F, the limit of U+10FFFF.
    unsigned char alt = 0x80, ust = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      ek = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      ek = 2;
      if (c == 0xE0)
        alt = 0xA0;
      else if (c == 0xED)
        ust = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      ek = 3;
      if (c == 0xF0)
        alt = 0x90;
      else if (c == 0xF4)
        ust = 0x8F;
    } else {
      return false;
    }
    // i + ek is the index of the sequence's last byte. For the two bytes E2 82, ek is 2 and n is
    // 2, so the cut-off character is refused before anything past the end is read.
    if (i + ek >= n)
      return false;
    if (p[i + 1] < alt || p[i + 1] > ust)
      return false;
    for (int k = 2; k <= ek; ++k)
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
    i += ek + 1;
  }
  return true;
}

void WebSocketOkuyucu::ekle(QByteArrayView veri, std::vector<WsOlayi> &olaylar) {
  if (bitti_)
    return;
  // Clearing tampon_ invalidates the pointers b and yuk, so each caller returns right after this.
  const auto hata = [&](quint16 kod) {
    bitti_ = true;
    tampon_.clear();
    mesaj_.clear();
    olaylar.push_back({WsOlayi::Hata, {}, kod});
  };
  tampon_.append(veri.data(), veri.size());
  while (!bitti_) {
    const qsizetype kalan = tampon_.size() - okunan_;
    if (kalan < 2)
      break;
    const auto *b = reinterpret_cast<const unsigned char *>(tampon_.constData() + okunan_);
    const bool fin = b[0] & 0x80;
    const int rsv = b[0] & 0x70;
    const auto islem = WsIslem(b[0] & 0x0F);
    const bool maskeli = b[1] & 0x80;
    quint64 uzunluk = b[1] & 0x7F;
    qsizetype bas = 2;
    if (rsv != 0 || !maskeli) {
      // No extension was agreed, and a client masks every frame.
      hata(ws_kod::kProtokolHatasi);
      return;
    }
    const bool kontrol = (b[0] & 0x08) != 0;
    switch (islem) {
    case WsIslem::Devam:
    case WsIslem::Metin:
    case WsIslem::Ikili:
    case WsIslem::Kapanis:
    case WsIslem::Ping:
    case WsIslem::Pong:
      break;
    default:
      hata(ws_kod::kProtokolHatasi);
      return;
    }
    if (kontrol && (!fin || uzunluk > 125)) {
      hata(ws_kod::kProtokolHatasi);
      return;
    }
    // 126 and 127 announce a length in the next two or eight bytes, high byte first: 01 00 gives
    // 256. With those bytes not yet here the loop stops, and the header is parsed afresh on the
    // next call.
    if (uzunluk == 126) {
      if (kalan < 4)
        break;
      uzunluk = (quint64(b[2]) << 8) | b[3];
      bas = 4;
    } else if (uzunluk == 127) {
      if (kalan < 10)
        break;
      uzunluk = 0;
      for (int i = 0; i < 8; ++i)
        uzunluk = (uzunluk << 8) | b[2 + i];
      bas = 10;
      if (uzunluk >> 63) {
        hata(ws_kod::kProtokolHatasi);
        return;
      }
    }
    if (!kontrol) {
      if (islem == WsIslem::Devam ? !parcali_ : parcali_) {
        // A continuation with nothing begun, or a new message inside one.
        hata(ws_kod::kProtokolHatasi);
        return;
      }
      // Refused as soon as the header shows it, before its bytes arrive.
      if (quint64(mesaj_.size()) + uzunluk > quint64(enBuyukMesaj_)) {
        hata(ws_kod::kCokBuyuk);
        return;
      }
    }
    // The sum cannot overflow: a control frame's length is at most 125 and a data frame's was just
    // held to enBuyukMesaj_. okunan_ has not moved yet, so an incomplete frame is left untouched,
    // still masked.
    if (quint64(kalan) < quint64(bas) + 4 + uzunluk)
      break;
    unsigned char maske[4];
    std::memcpy(maske, b + bas, 4);
    char *yuk = tampon_.data() + okunan_ + bas + 4;
    const auto n = qsizetype(uzunluk);
    _maskeyiKaldir(yuk, n, maske);
    okunan_ += bas + 4 + n;
    // Control frames are handled before the fragment state is touched, so a ping between two parts
    // of a message leaves mesaj_ and parcali_ as they were.
    if (kontrol) {
      WsOlayi o;
      o.veri = QByteArray(yuk, n);
      if (islem == WsIslem::Ping) {
        o.tur = WsOlayi::Ping;
      } else if (islem == WsIslem::Pong) {
        o.tur = WsOlayi::Pong;
      } else {
        o.tur = WsOlayi::Kapanis;
        o.kod = ws_kod::kKodYok;
        // The code takes two bytes, so a close payload is either empty or at least two long.
        if (n == 1) {
          hata(ws_kod::kProtokolHatasi);
          return;
        }
        if (n >= 2) {
          o.kod = quint16((quint8(yuk[0]) << 8) | quint8(yuk[1]));
          o.veri = QByteArray(yuk + 2, n - 2);
          if (!_kapanisKoduGecerli(o.kod)) {
            hata(ws_kod::kProtokolHatasi);
            return;
          }
          if (!utf8GecerliMi(o.veri)) {
            hata(ws_kod::kGecersizVeri);
            return;
          }
        }
        bitti_ = true;
      }
      olaylar.push_back(std::move(o));
      continue;
    }
    if (!parcali_ && fin) {
      // The common case: a whole message in one frame.
      WsOlayi o{islem == WsIslem::Metin ? WsOlayi::Metin : WsOlayi::Ikili, QByteArray(yuk, n), 0};
      if (o.tur == WsOlayi::Metin && !utf8GecerliMi(o.veri)) {
        hata(ws_kod::kGecersizVeri);
        return;
      }
      olaylar.push_back(std::move(o));
      continue;
    }
    // Devam was refused above when nothing was begun, so islem is Metin or Ikili here and gives
    // the whole message its type; the later parts carry only Devam.
    if (!parcali_) {
      parcali_ = true;
      parcaTuru_ = islem;
    }
    mesaj_.append(yuk, n);
    if (fin) {
      parcali_ = false;
      WsOlayi o{parcaTuru_ == WsIslem::Metin ? WsOlayi::Metin : WsOlayi::Ikili, std::move(mesaj_), 0};
      mesaj_ = QByteArray();
      // Text is checked only once whole, because a character may be split between two fragments.
      if (o.tur == WsOlayi::Metin && !utf8GecerliMi(o.veri)) {
        hata(ws_kod::kGecersizVeri);
        return;
      }
      olaylar.push_back(std::move(o));
    }
  }
  // What was read is dropped from the front once it is most of the buffer; the room a
  // large message took is given back, not kept by every connection that sent one.
  if (okunan_ > 0 && okunan_ == tampon_.size()) {
    if (tampon_.capacity() > kAyrilanSinir)
      tampon_ = QByteArray();
    else
      tampon_.resize(0);
    okunan_ = 0;
  } else if (okunan_ >= kAyrilanSinir) {
    tampon_.remove(0, okunan_);
    okunan_ = 0;
  }
}

QByteArray websocketCercevesi(WsIslem islem, QByteArrayView yuk) {
  QByteArray c;
  const auto n = quint64(yuk.size());
  // The longest header is ten bytes: two, plus eight of extended length.
  c.reserve(qsizetype(10 + n));
  c.append(char(0x80 | quint8(islem)));
  // The shortest length form that fits is used: 300 is written as 126, 1, 44, and 65536 is the
  // first to take the eight-byte form.
  if (n < 126) {
    c.append(char(n));
  } else if (n <= 0xFFFF) {
    c.append(char(126));
    c.append(char(n >> 8));
    c.append(char(n & 0xFF));
  } else {
    c.append(char(127));
    for (int i = 7; i >= 0; --i)
      c.append(char((n >> (8 * i)) & 0xFF));
  }
  c.append(yuk.data(), yuk.size());
  return c;
}

QByteArray websocketKapanisCercevesi(quint16 kod, QByteArrayView neden) {
  if (kod == ws_kod::kKodYok)
    return websocketCercevesi(WsIslem::Kapanis, {});
  // Cut to 123 bytes without splitting a character.
  qsizetype n = std::min<qsizetype>(neden.size(), 123);
  // neden[n] is the first byte left out; if it continues a character, the cut moves back to that
  // character's first byte. With a two-byte character at 122 and 123, n goes from 123 to 122 and
  // the character is dropped whole.
  if (n < neden.size())
    while (n > 0 && (quint8(neden[n]) & 0xC0) == 0x80)
      --n;
  QByteArray yuk;
  yuk.append(char(kod >> 8));
  yuk.append(char(kod & 0xFF));
  yuk.append(neden.data(), n);
  return websocketCercevesi(WsIslem::Kapanis, yuk);
}

} // namespace kavilo::sunucu
