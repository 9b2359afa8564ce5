// The remote-thumbnail folder and the small writes into it.
#include "servisler/lan/thumbnail_arsivi.h"

#include "platform/uygulama_klasorleri.h"
#include "servisler/lan/lan_dosya_indirme.h"

#include <QFile>

#include <cstdio>

namespace kavilo {

bool geciciyleYaz(const QString &yol, const QByteArray &veri) {
  const QString gecici = indirmeGeciciYolu(yol);
  QFile::remove(gecici);
  QFile f(gecici);
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(veri) != veri.size()) {
    f.close();
    QFile::remove(gecici);
    return false;
  }
  f.close();
  if (std::rename(QFile::encodeName(gecici).constData(), QFile::encodeName(yol).constData()) != 0) {
    QFile::remove(gecici);
    return false;
  }
  return true;
}

QString uzakThumbnailKlasoru() { return klasorler::destek() + QStringLiteral("/thumbs/uzak"); }

} // namespace kavilo
