// The embedded-preview rules over arbitrary bytes: the ID3 tag length of the first ten,
// the picture scan over the whole with both bounds, and the entry choices over names cut
// from the bytes at line feeds. Every range and index must lie inside its input.

#include "turev/gomulu_onizleme_bicim.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  using namespace kavilo::gomulu;
  const QByteArray bayt(reinterpret_cast<const char *>(veri), qsizetype(boyut));

  if (const auto boy = id3EtiketBoyu(bayt);
      boy && (*boy < id3BaslikBoyu || *boy > (qint64(0xff) << 21) * 2 + id3BaslikBoyu))
    std::abort();
  for (int pay : {3, 4}) {
    if (const auto a = resimTara(bayt, pay); a && (a->bas < 0 || a->bas > a->son || a->son > bayt.size()))
      std::abort();
  }

  const QStringList adlar = QString::fromUtf8(bayt).split(u'\n');
  for (const auto &secim : {zipOnizlemeSec(adlar), apkIkonuSec(adlar), albumKapagiSec(adlar, adlar.value(0))})
    if (secim && (*secim < 0 || *secim >= adlar.size()))
      std::abort();
  return 0;
}
