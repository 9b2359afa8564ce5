#include "platform/atomik_dosya.h"

#include <QSaveFile>

namespace kavilo {

bool atomikYaz(const QString &yol, const QByteArray &veri, bool sadeceKullanici, QString *hata) {
  QSaveFile f(yol);
  if (!f.open(QIODevice::WriteOnly)) {
    if (hata)
      *hata = f.errorString();
    return false;
  }
  if (sadeceKullanici)
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (f.write(veri) != veri.size()) {
    if (hata)
      *hata = f.errorString();
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    if (hata)
      *hata = f.errorString();
    return false;
  }
  return true;
}

} // namespace kavilo
