/*
 * Builds and parses the header in front of a chunk's data, copying the data on writing and only
 * viewing it on reading.
 */
#include "servisler/internet/etiketli_parca.h"

namespace kavilo::etiketli_parca {

QByteArray yaz(quint32 etiket, QByteArrayView veri) {
  QByteArray m;
  m.reserve(kBaslik + veri.size());
  m.append("MPV2", 4);
  // Highest byte first: tag 258 goes out as 00 00 01 02.
  for (int k = 3; k >= 0; --k)
    m.append(char((etiket >> (8 * k)) & 0xff));
  m.append(veri);
  return m;
}

std::optional<Parca> oku(QByteArrayView mesaj) {
  if (mesaj.size() < kBaslik || mesaj.first(4) != QByteArrayView("MPV2", 4))
    return std::nullopt;
  quint32 e = 0;
  for (int k = 4; k < 8; ++k)
    e = (e << 8) | uchar(mesaj[k]);
  return Parca{e, mesaj.sliced(kBaslik)};
}

} // namespace kavilo::etiketli_parca
