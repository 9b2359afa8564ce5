// Arbitrary request values: Range answers stay inside the file, virtual segment bounds
// are ordered and inside it, and seek times are zero or positive and bounded.
#include "core/media_proxy_rules.h"
#include "utils/http10_file_server.h"

#include <cstddef>
#include <cstdint>

using namespace telvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  if (boyut < 2)
    return 0;
  const qint64 uzunluk = qint64(veri[0]) * 97 + veri[1];
  const QByteArray deger(reinterpret_cast<const char *>(veri + 2), qsizetype(boyut - 2));
  if (const auto a = Http10FileServer::decide(deger, uzunluk, "video/mp2t", false)) {
    if (a->bodyLength() > 0 && (a->start < 0 || a->end >= uzunluk || a->start > a->end))
      __builtin_trap();
    if (a->status == 416 && a->sendsBody)
      __builtin_trap();
  }
  const QString metin = QString::fromUtf8(deger);
  const auto t = MediaProxyRules::parseTimeSeekRange(metin);
  if (t.count() < 0 || t.count() > qint64(1e10))
    __builtin_trap();
  const qsizetype ayrac = metin.indexOf(u'&');
  if (const auto b = MediaProxyRules::virtualSegmentBounds(metin.left(ayrac), metin.mid(ayrac + 1), uzunluk))
    if (b->start < 0 || b->start > b->end || b->end >= uzunluk)
      __builtin_trap();
  return 0;
}
