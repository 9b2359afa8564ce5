// Arbitrary bytes as a file's head and length: the tail range, when there is one, lies
// inside the file and is not empty. The same bytes as a data-channel message: a tagged
// piece is read only from "MPV2" and 8 bytes or more, and writing it back gives the
// message again.
#include "servisler/internet/etiketli_parca.h"
#include "turev/parcali_video_bicim.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kavilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t n) {
  if (n < 8)
    return 0;
  quint64 ham = 0;
  std::memcpy(&ham, veri, 8);
  // Lengths up to 2^62, and small ones often.
  const qint64 boyut = qint64(ham & ((ham & 1) ? 0x3fffffffffffffffULL : 0xffffffULL));
  const QByteArray bas(reinterpret_cast<const char *>(veri + 8), qsizetype(n - 8));
  if (const auto k = parcali_bicim::kuyrukAraligi(bas, boyut)) {
    if (k->first < 0 || k->first >= k->second || k->second != boyut)
      __builtin_trap();
  }
  if (const auto p = etiketli_parca::oku(bas)) {
    if (bas.size() < 8 || !bas.startsWith("MPV2") || etiketli_parca::yaz(p->etiket, p->veri) != bas)
      __builtin_trap();
  } else if (bas.size() >= 8 && bas.startsWith("MPV2")) {
    __builtin_trap();
  }
  return 0;
}
