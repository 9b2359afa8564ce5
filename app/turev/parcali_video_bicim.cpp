/*
 * Works out which tail of a video file to fetch early, by walking the MP4 boxes in the file's
 * first bytes up to the media data.
 */
#include "turev/parcali_video_bicim.h"

#include <algorithm>

namespace kavilo::parcali_bicim {

namespace {
quint64 buyukSonlu(const QByteArray &b, qint64 i, int n) {
  quint64 v = 0;
  for (int k = 0; k < n; ++k)
    v = (v << 8) | uchar(b[i + k]);
  return v;
}
} // namespace

std::optional<QPair<qint64, qint64>> kuyrukAraligi(const QByteArray &bas, qint64 boyut) {
  const qint64 n = bas.size();
  if (n >= 12 && bas.mid(4, 4) == "ftyp") {
    qint64 i = 0;
    while (i >= 0 && i + 8 <= n) {
      quint64 kutu = buyukSonlu(bas, i, 4);
      const QByteArray tur = bas.mid(i + 4, 4);
      if (kutu == 1) {
        if (i + 16 > n)
          return std::nullopt;
        kutu = buyukSonlu(bas, i + 8, 8);
      } else if (kutu == 0) {
        kutu = quint64(std::max<qint64>(0, boyut - i));
      }
      // A 64-bit size of 0 would otherwise leave i where it is and loop forever.
      if (tur == "moov" || kutu < 8)
        return std::nullopt;
      // No sum may overflow: a size past the file ends the walk where the file ends.
      const quint64 kalan = boyut > i ? quint64(boyut - i) : 0;
      if (tur == "mdat") {
        if (kutu >= kalan)
          return std::nullopt;
        // With 32 bytes of ftyp and an mdat of 1000 in a 5000-byte file, m is 1032 and the tail is
        // [1032, 5000).
        const qint64 m = i + qint64(kutu);
        if (boyut - m <= 50'331'648)
          return QPair<qint64, qint64>{m, boyut};
        return QPair<qint64, qint64>{boyut - 8'388'608, boyut};
      }
      if (kutu >= kalan)
        return std::nullopt;
      // kutu is below kalan here, so i stays inside the file.
      i += qint64(kutu);
    }
    return std::nullopt;
  }
  if (boyut <= 2'097'152)
    return std::nullopt;
  return QPair<qint64, qint64>{boyut - 1'048'576, boyut};
}

} // namespace kavilo::parcali_bicim
