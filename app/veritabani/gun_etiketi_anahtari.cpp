/*
 * Plain string work without shared state, giving the two parts of a remote label key.
 */
#include "veritabani/gun_etiketi_anahtari.h"

#include <QStringList>

namespace kavilo {

QString klasorSonAd(const QString &yol) {
  QString y = yol;
  // With one separator left, "D:\Foto\Camera/" yields "Camera".
  y.replace(u'\\', u'/');
  const QStringList p = y.split(u'/', Qt::SkipEmptyParts);
  return p.isEmpty() ? QString() : p.last();
}

QString uzakEtiketAnahtari(const QString &cihazId, const QString &klasorAdi) {
  return QStringLiteral("uzak:") + cihazId + u'/' + klasorAdi;
}

} // namespace kavilo
