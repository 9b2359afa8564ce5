// Arbitrary bytes as a file length, a "Range" header and a request path with its query:
// every Range answer lies inside the file (or is the whole file, or 416 for a file that
// has bytes) and its Content-Range agrees with it; the decoded route names a key exactly
// when it is a keyed route, and the key is one path segment.
#include "servisler/lan/lan_medya_bicim.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace kavilo::lan_medya;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t n) {
  if (n < 8)
    return 0;
  quint64 ham = 0;
  std::memcpy(&ham, veri, 8);
  // Lengths up to 2^40, and the small ones often.
  const qint64 boyut = qint64(ham & ((ham & 1) ? 0xffffffffffULL : 0x7ffULL));
  const QByteArray geri(reinterpret_cast<const char *>(veri + 8), qsizetype(n - 8));
  const qsizetype bol = geri.indexOf('\n');
  const QString range = QString::fromUtf8(bol < 0 ? geri : geri.left(bol));

  const AralikYaniti y = aralikCoz(range, boyut);
  const QString ca = icerikAraligi(y, boyut);
  switch (y.durum) {
  case 200:
    if (y.bas != 0 || y.son != boyut - 1 || !ca.isEmpty())
      __builtin_trap();
    break;
  case 206:
    if (boyut <= 0 || y.bas < 0 || y.bas > y.son || y.son >= boyut ||
        ca != QStringLiteral("bytes %1-%2/%3").arg(y.bas).arg(y.son).arg(boyut))
      __builtin_trap();
    break;
  case 416:
    if (boyut <= 0 || ca != QStringLiteral("bytes */%1").arg(boyut))
      __builtin_trap();
    break;
  default:
    __builtin_trap();
  }
  if (aralikCoz(std::nullopt, boyut).durum != 200)
    __builtin_trap();

  if (bol >= 0) {
    const QString yol = QString::fromUtf8(geri.mid(bol + 1));
    const QHash<QString, QString> sorgu{{QStringLiteral("n"), range}, {QStringLiteral("i"), yol}};
    const Istek s = istekCoz(yol, sorgu);
    if (s.n < 0 || s.i < 0 || ((s.rota == Rota::bilinmeyen) != s.anahtar.isEmpty() && s.rota != Rota::avatar))
      __builtin_trap();
    if (!s.anahtar.isEmpty() && s.anahtar.contains(u'/'))
      __builtin_trap();
  }

  return 0;
}
