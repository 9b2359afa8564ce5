/*
 * Judges a URL by its text alone, without resolving names: a host that is neither "localhost" nor
 * a loopback literal fails over http.
 */
#include "cekirdek/indirme_adresi.h"

#include <QHostAddress>

namespace kavilo {

bool indirmeAdresiIzinli(const QUrl &adres) {
  if (!adres.isValid() || adres.host().isEmpty())
    return false;
  const QString sema = adres.scheme().toLower();
  if (sema == u"https")
    return true;
  if (sema != u"http")
    return false;
  const QString makine = adres.host().toLower();
  return makine == u"localhost" || QHostAddress(makine).isLoopback();
}

} // namespace kavilo
