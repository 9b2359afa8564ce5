/*
 * Turns received bytes into a checked request head, decides whether it asks for WebSocket, and
 * builds the answer bytes. No state is kept between calls: istekBasiOku parses the buffer from its
 * start each time, so it can be called again with a longer buffer while it reports Eksik. A Tamam
 * head holds lower-case field names and trimmed values, which baslik and the handshake functions
 * rely on. websocketYukselt draws on those lookups, then on websocketKabulAnahtari for the 101
 * answer or httpYaniti for a refusal.
 */
#include "sunucu/http_istegi.h"

#include <openssl/evp.h>

namespace kavilo::sunucu {

namespace {

// tchar of RFC 9110.
bool _belirtecKarakteri(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
  case '!':
  case '#':
  case '$':
  case '%':
  case '&':
  case '\'':
  case '*':
  case '+':
  case '-':
  case '.':
  case '^':
  case '_':
  case '`':
  case '|':
  case '~':
    return true;
  default:
    return false;
  }
}

// An empty view is refused explicitly, since the loop alone would accept it.
bool _belirtecMi(QByteArrayView s) {
  if (s.isEmpty())
    return false;
  for (char c : s)
    if (!_belirtecKarakteri(c))
      return false;
  return true;
}

bool _bosluk(char c) { return c == ' ' || c == '\t'; }

// Narrows the view without copying, so the result still points into the caller's bytes.
QByteArrayView _kirp(QByteArrayView s) {
  while (!s.isEmpty() && _bosluk(s.front()))
    s = s.sliced(1);
  while (!s.isEmpty() && _bosluk(s.back()))
    s.chop(1);
  return s;
}

// A field value: visible characters, spaces, tabs and obs-text; no other control.
bool _degerGecerli(QByteArrayView s) {
  for (char c : s) {
    // Where char is signed, bytes from 0x80 up are negative and would be taken for controls
    // without this cast.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f)
      return false;
  }
  return true;
}

// Whether the comma-separated list `liste` holds `belirtec` (case-insensitive).
bool _listedeMi(QByteArrayView liste, QByteArrayView belirtec) {
  qsizetype bas = 0;
  // The last element sets son to the size, so bas becomes size + 1 and ends the loop. In
  // "keep-alive, Upgrade" the comma is at 10, and the second element " Upgrade" is trimmed before
  // it is compared. Whole elements must match: "websocket2" is not "websocket".
  while (bas <= liste.size()) {
    qsizetype son = liste.indexOf(',', bas);
    if (son < 0)
      son = liste.size();
    if (_kirp(liste.sliced(bas, son - bas)).compare(belirtec, Qt::CaseInsensitive) == 0)
      return true;
    bas = son + 1;
  }
  return false;
}

const char *_durumMetni(int durum) {
  switch (durum) {
  case 101:
    return "Switching Protocols";
  case 200:
    return "OK";
  case 400:
    return "Bad Request";
  case 404:
    return "Not Found";
  case 426:
    return "Upgrade Required";
  case 431:
    return "Request Header Fields Too Large";
  case 500:
    return "Internal Server Error";
  case 503:
    return "Service Unavailable";
  default:
    return "Unknown";
  }
}

} // namespace

// Names are compared exactly, so `ad` in upper case finds nothing. An absent field gives nullopt,
// a field with an empty value gives an empty array.
std::optional<QByteArray> HttpIstegi::baslik(QByteArrayView ad) const {
  std::optional<QByteArray> deger;
  for (const auto &[a, d] : basliklar) {
    if (a != ad)
      continue;
    if (deger)
      *deger += ", " + d;
    else
      deger = d;
  }
  return deger;
}

QByteArray HttpIstegi::yol() const {
  const qsizetype soru = hedef.indexOf('?');
  return soru < 0 ? hedef : hedef.left(soru);
}

IstekSonucu istekBasiOku(QByteArrayView tampon) {
  IstekSonucu s;
  // Empty lines before the request line are skipped (RFC 9112, 2.2).
  qsizetype bas = 0;
  while (bas < tampon.size() && (tampon[bas] == '\r' || tampon[bas] == '\n'))
    ++bas;
  // Up to eight bytes of CR and LF pass, such as four CRLF pairs; the ninth makes the request
  // malformed.
  if (bas > 8) {
    s.durum = IstekDurumu::Hatali;
    return s;
  }
  // Lines end in CRLF; a bare LF is taken too, a CR anywhere else is not.
  std::vector<QByteArrayView> satirlar;
  qsizetype konum = bas;
  bool bitti = false;
  while (konum < tampon.size()) {
    const qsizetype lf = tampon.indexOf('\n', konum);
    if (lf < 0)
      break;
    QByteArrayView satir = tampon.sliced(konum, lf - konum);
    if (!satir.isEmpty() && satir.back() == '\r')
      satir.chop(1);
    konum = lf + 1;
    // The limit counts from bas, so skipped empty lines do not use it up. Breaking here leaves
    // bitti false, and as the buffer reaches at least to konum, the size test below yields
    // CokBuyuk.
    if (konum > kEnBuyukIstekBasi + bas)
      break;
    if (satir.isEmpty()) {
      bitti = true;
      break;
    }
    satirlar.push_back(satir);
    // The extra one is the request line: 65 lines pass, the 66th is too many.
    if (int(satirlar.size()) > kEnFazlaBaslik + 1) {
      s.durum = IstekDurumu::CokBuyuk;
      return s;
    }
  }
  if (!bitti) {
    s.durum = tampon.size() - bas > kEnBuyukIstekBasi ? IstekDurumu::CokBuyuk : IstekDurumu::Eksik;
    // A request line that can not become one is refused at once.
    if (s.durum == IstekDurumu::Eksik && !satirlar.empty()) {
      // Only a line whose LF has arrived is judged here. "HELLO\r\n" has no space and fails now
      // instead of waiting for more bytes.
      const QByteArrayView ilk = satirlar.front();
      const qsizetype bosluk = ilk.indexOf(' ');
      if (bosluk <= 0 || !_belirtecMi(ilk.first(bosluk)))
        s.durum = IstekDurumu::Hatali;
    }
    return s;
  }
  // From here each early return means malformed; s.istek may then be partly filled, and only Tamam
  // makes it usable.
  s.durum = IstekDurumu::Hatali;
  if (satirlar.empty())
    return s;
  // request-line = method SP request-target SP HTTP-version
  const QByteArrayView ilk = satirlar.front();
  // Exactly two spaces are required. "GET /a HTTP/1.1" gives b1 = 3 and b2 = 6, so the target is
  // the two bytes from 4.
  const qsizetype b1 = ilk.indexOf(' ');
  const qsizetype b2 = b1 < 0 ? -1 : ilk.indexOf(' ', b1 + 1);
  if (b1 <= 0 || b2 < 0 || ilk.indexOf(' ', b2 + 1) >= 0)
    return s;
  const QByteArrayView yontem = ilk.first(b1);
  const QByteArrayView hedef = ilk.sliced(b1 + 1, b2 - b1 - 1);
  const QByteArrayView surum = ilk.sliced(b2 + 1);
  if (!_belirtecMi(yontem) || hedef.isEmpty() || hedef.front() != '/' || (surum != "HTTP/1.1" && surum != "HTTP/1.0"))
    return s;
  // Only 0x21 to 0x7e may appear in the target, which also keeps out a stray CR.
  for (char c : hedef) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f)
      return s;
  }
  // The views point into tampon; these copies let the result outlive it.
  s.istek.yontem = yontem.toByteArray();
  s.istek.hedef = hedef.toByteArray();
  s.istek.surum = surum.toByteArray();
  for (std::size_t i = 1; i < satirlar.size(); ++i) {
    const QByteArrayView satir = satirlar[i];
    // No folded lines (obs-fold), no space before the colon.
    const qsizetype iki = satir.indexOf(':');
    // The token test on the name refuses both a leading space, as in a folded line, and a space
    // before the colon.
    if (iki <= 0 || !_belirtecMi(satir.first(iki)))
      return s;
    const QByteArrayView deger = _kirp(satir.sliced(iki + 1));
    if (!_degerGecerli(deger))
      return s;
    s.istek.basliklar.emplace_back(satir.first(iki).toByteArray().toLower(), deger.toByteArray());
  }
  // HTTP/1.1 names its host once; no body is taken (no coding, no length but 0).
  int hostlar = 0, uzunluklar = 0;
  for (const auto &[a, d] : s.istek.basliklar) {
    if (a == "host")
      ++hostlar;
    else if (a == "transfer-encoding")
      return s;
    else if (a == "content-length") {
      // The text must be exactly "0", so "00" is refused, and so are two fields that both say 0.
      ++uzunluklar;
      if (d != "0")
        return s;
    }
  }
  // HTTP/1.0 may leave Host out, but neither version may repeat it.
  if (hostlar > 1 || uzunluklar > 1 || (s.istek.surum == "HTTP/1.1" && hostlar != 1))
    return s;
  s.durum = IstekDurumu::Tamam;
  // Counted from the start of tampon, skipped empty lines and the closing blank line included:
  // "\r\nGET / HTTP/1.0\r\n\r\n" gives 20.
  s.uzunluk = konum;
  return s;
}

bool websocketIstegiMi(const HttpIstegi &istek) {
  const std::optional<QByteArray> yukselt = istek.baslik("upgrade");
  return yukselt && _listedeMi(*yukselt, "websocket");
}

// Hashes the key as its base64 text, not decoded, followed by the GUID. The 20 bytes of SHA-1
// become 28 base64 characters; a failed digest gives an empty array.
QByteArray websocketKabulAnahtari(QByteArrayView anahtar) {
  static constexpr char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  QByteArray girdi = anahtar.toByteArray();
  girdi.append(kGuid);
  unsigned char ozet[EVP_MAX_MD_SIZE];
  unsigned int uzunluk = 0;
  if (EVP_Digest(girdi.constData(), std::size_t(girdi.size()), ozet, &uzunluk, EVP_sha1(), nullptr) != 1)
    return {};
  return QByteArray(reinterpret_cast<const char *>(ozet), int(uzunluk)).toBase64();
}

YukseltmeSonucu websocketYukselt(const HttpIstegi &istek) {
  YukseltmeSonucu s;
  const std::optional<QByteArray> baglanti = istek.baslik("connection");
  const std::optional<QByteArray> surum = istek.baslik("sec-websocket-version");
  const std::optional<QByteArray> anahtar = istek.baslik("sec-websocket-key");
  // s.durum starts as 400, so the refusals with that status only fill in the answer.
  if (istek.yontem != "GET" || istek.surum != "HTTP/1.1" || !websocketIstegiMi(istek) || !baglanti ||
      !_listedeMi(*baglanti, "upgrade")) {
    s.yanit = httpYaniti(400);
    return s;
  }
  // Tested before the key, so a client of another version learns the supported one whatever its
  // key looks like. A repeated field reads "13, 13" and is refused too.
  if (!surum || _kirp(*surum) != "13") {
    s.durum = 426;
    s.yanit = httpYaniti(426, {}, {}, "Sec-WebSocket-Version: 13\r\n");
    return s;
  }
  // The key: 16 bytes in base64, exactly.
  const auto cozulen =
      QByteArray::fromBase64Encoding(anahtar.value_or(QByteArray()), QByteArray::AbortOnBase64DecodingErrors);
  // Sixteen bytes encode to 24 characters with padding. The length test also refuses an unpadded
  // 22-character form that decodes to 16 bytes, and a repeated key, which baslik joins into a
  // longer text.
  if (!anahtar || anahtar->size() != 24 || !cozulen || cozulen.decoded.size() != 16) {
    s.yanit = httpYaniti(400);
    return s;
  }
  s.durum = 101;
  // Written out by hand because httpYaniti would add Content-Length and "Connection: close", while
  // this connection has to stay open.
  s.yanit = QByteArrayLiteral("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: ") +
            websocketKabulAnahtari(*anahtar) + QByteArrayLiteral("\r\n\r\n");
  return s;
}

QByteArray httpYaniti(int durum, QByteArrayView icerikTuru, QByteArrayView govde, QByteArrayView ekBasliklar) {
  QByteArray y;
  y.reserve(160 + govde.size());
  y += "HTTP/1.1 " + QByteArray::number(durum) + ' ' + _durumMetni(durum) + "\r\n";
  if (!icerikTuru.isEmpty())
    y += "Content-Type: " + icerikTuru.toByteArray() + "\r\n";
  // Written for an empty body too, as 0.
  y += "Content-Length: " + QByteArray::number(govde.size()) + "\r\nConnection: close\r\n";
  y += ekBasliklar.toByteArray();
  // This blank line ends the head. Extra header text lacking its own CRLF would use it up, and the
  // body would run into the header fields.
  y += "\r\n";
  y += govde.toByteArray();
  return y;
}

} // namespace kavilo::sunucu
