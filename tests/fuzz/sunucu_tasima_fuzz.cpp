// Arbitrary bytes as a request head and as a client's WebSocket stream, split at a point
// the first byte picks: a head that is read has its length inside the bytes and only
// the two HTTP versions; a WebSocket upgrade answers 101, 400 or 426; the frame reader
// gives the same events however its input is split, messages within the bound and text
// as UTF-8, and nothing after a fault or a close.
#include "sunucu/http_istegi.h"
#include "sunucu/websocket_cercevesi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavilo::sunucu;

namespace {

void _denetle(bool kosul) {
  if (!kosul)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t n) {
  if (n < 1)
    return 0;
  const QByteArray ham(reinterpret_cast<const char *>(veri + 1), qsizetype(n - 1));
  const IstekSonucu s = istekBasiOku(ham);
  if (s.durum == IstekDurumu::Tamam) {
    _denetle(s.uzunluk > 0 && s.uzunluk <= ham.size());
    _denetle(s.istek.surum == "HTTP/1.1" || s.istek.surum == "HTTP/1.0");
    _denetle(int(s.istek.basliklar.size()) <= kEnFazlaBaslik);
    if (websocketIstegiMi(s.istek)) {
      const int d = websocketYukselt(s.istek).durum;
      _denetle(d == 101 || d == 400 || d == 426);
    }
  }

  constexpr qint64 kSinir = 4096;
  const qsizetype bol = qsizetype(veri[0]) % (ham.size() + 1);
  std::vector<WsOlayi> butun, parcali;
  WebSocketOkuyucu a(kSinir), b(kSinir);
  a.ekle(ham, butun);
  b.ekle(QByteArrayView(ham).first(bol), parcali);
  b.ekle(QByteArrayView(ham).sliced(bol), parcali);
  _denetle(butun.size() == parcali.size());
  for (std::size_t i = 0; i < butun.size(); ++i) {
    _denetle(butun[i].tur == parcali[i].tur && butun[i].veri == parcali[i].veri && butun[i].kod == parcali[i].kod);
    if (butun[i].tur == WsOlayi::Metin || butun[i].tur == WsOlayi::Ikili)
      _denetle(butun[i].veri.size() <= kSinir);
    if (butun[i].tur == WsOlayi::Metin)
      _denetle(utf8GecerliMi(butun[i].veri));
    if (butun[i].tur == WsOlayi::Hata || butun[i].tur == WsOlayi::Kapanis)
      _denetle(i + 1 == butun.size());
  }
  return 0;
}
