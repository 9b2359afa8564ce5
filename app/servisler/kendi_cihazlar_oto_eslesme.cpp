#include "servisler/kendi_cihazlar_oto_eslesme.h"

#include "platform/tercih_deposu.h"

namespace kavilo {

bool KendiCihazlarOtoEslesme::cikarildiMi(const TercihDeposu &tercihler, const QString &cihazId) {
  if (cihazId.isEmpty())
    return false;
  return tercihler.metinListesi(QString::fromLatin1(kCikarilanlarTercihi)).value_or(QStringList()).contains(cihazId);
}

} // namespace kavilo
