// The mask manifest over arbitrary bytes: a mask read from it keeps every texture inside
// its folder under a name the entry rule allows, its geometry inside [0.6, 1.8] and only
// free layers named serbest_N.

#include "turev/maske_manifest.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray json(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const std::optional<kavilo::Maske> m = kavilo::maskeManifestiOku(json, QStringLiteral("/m/kedi"), boyut % 2 == 0);
  if (!m)
    return 0;
  for (const QString &doku : m->parcalar)
    if (!doku.startsWith(QStringLiteral("/m/kedi/")) || !kavilo::maskeGirdiAdiGecerli(doku.mid(8)))
      std::abort();
  for (const auto &g : m->geometri)
    for (double x : g)
      if (!(x >= 0.6 && x <= 1.8))
        std::abort();
  static const QRegularExpression ad(QStringLiteral("^serbest_\\d{1,2}$"));
  for (const kavilo::SerbestKatman &s : m->serbest)
    if (!ad.match(s.ad).hasMatch())
      std::abort();
  return 0;
}
