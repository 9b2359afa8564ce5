// 7-Zip's technical listing over arbitrary bytes: every entry has a clean path (no
// leading or trailing "/", no "\"), no negative size, and the tree completion adds only
// folders that are ancestors of what was listed, each once. The extraction plan asks for
// no name that climbs, is absolute or holds a line break.

#include "turev/arsiv_bicim.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const QList<kavilo::ArsivGirdisi> liste = kavilo::yediZipSltCoz(girdi);
  for (const kavilo::ArsivGirdisi &g : liste)
    if (g.yol.isEmpty() || g.yol.startsWith(u'/') || g.yol.endsWith(u'/') || g.yol.contains(u'\\') || g.boyut < 0)
      std::abort();
  const QList<kavilo::ArsivGirdisi> agac = kavilo::arsivAgaciniTamamla(liste);
  if (agac.size() < liste.size() || agac.mid(0, liste.size()) != liste)
    std::abort();
  QSet<QString> eklenen;
  for (qsizetype i = liste.size(); i < agac.size(); ++i) {
    const kavilo::ArsivGirdisi &g = agac[i];
    if (!g.klasorMu || g.boyut != 0 || eklenen.contains(g.yol))
      std::abort();
    eklenen.insert(g.yol);
  }
  const kavilo::ArsivCikarmaPlani plan = kavilo::yediZipCikarmaPlani(girdi, std::nullopt);
  for (const QString &ad : plan.dosyalar)
    if (!kavilo::arsivAdiYazilabilir(ad) || ad.contains(u'\n') || ad.contains(u'\r'))
      std::abort();
  return 0;
}
