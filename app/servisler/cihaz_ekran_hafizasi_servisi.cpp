/*
 * Holds a process-wide set of marker keys in memory; adding a key twice changes nothing, and no
 * key is removed.
 */
#include "servisler/cihaz_ekran_hafizasi_servisi.h"

#include <QSet>

namespace kavilo {

namespace {
QSet<QString> &isaretler() {
  static QSet<QString> s;
  return s;
}
} // namespace

void CihazEkranHafizasiServisi::kaydet(const QString &anahtar) { isaretler().insert(anahtar); }
bool CihazEkranHafizasiServisi::kayitliMi(const QString &anahtar) { return isaretler().contains(anahtar); }

} // namespace kavilo
