/*
 * Judges, from file states and rows its caller has gathered, whether a remote item is already
 * backed up here or lies at the target unrecorded.
 */
#include "servisler/lan/lan_yedek_bicim.h"

#include <algorithm>

namespace kavilo {

namespace {

// A remote size of 0 or less counts as unknown and fits any file.
bool boyutUyar(const Oge &uzak, const YedekDosyaDurumu &d) { return uzak.boyut <= 0 || d.boyut == uzak.boyut; }

bool kendiKopyasiMi(const Oge &satir, const YedekVarlikGirdisi &g) {
  return satir.cihazId.isEmpty() && satir.yedekleyenCihazId == g.cihazId && satir.kaynakUuid == g.uzak.uuid;
}

} // namespace

bool yedekMevcutMu(const YedekVarlikGirdisi &g) {
  if (g.kendiKopyasi && g.kendiKopyasi->var && boyutUyar(g.uzak, *g.kendiKopyasi))
    return true;
  if (!g.hedef.var)
    return false;
  // The target file belongs to another item's row, so it proves nothing about this one.
  if (g.hedefSatiri && !kendiKopyasiMi(*g.hedefSatiri, g))
    return false;
  if (!boyutUyar(g.uzak, g.hedef))
    return false;
  // Two seconds of slack: a remote date 3 s newer than the file means a changed item, 2 s does
  // not.
  if (g.uzak.tarih.isValid() && g.hedef.degisim.isValid() && g.uzak.tarih > g.hedef.degisim.addSecs(2))
    return false;
  return true;
}

bool kayitsizKopyaMi(const YedekVarlikGirdisi &g) {
  if (g.kendiKopyasi || g.hedefSatiri || !g.hedef.var)
    return false;
  // Stricter than boyutUyar(): an unknown size fits only an empty file, and dates must agree to
  // the millisecond.
  if (g.hedef.boyut != std::max<qint64>(g.uzak.boyut, 0))
    return false;
  return g.uzak.tarih.isValid() && g.hedef.degisim.isValid() &&
         g.uzak.tarih.toMSecsSinceEpoch() == g.hedef.degisim.toMSecsSinceEpoch();
}

} // namespace kavilo
