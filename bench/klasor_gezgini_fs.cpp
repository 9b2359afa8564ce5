// The whole-drive index of the browser benchmark, apart from the database's types (both
// name a type "GunEtiketi").

#include "indeks/fs_indeks_servisi.h"

namespace kavilo::bench {

// A fresh index in memory that knows `klasorler`: no scan starts when the browser opens.
void tazeFsIndeksi(const QStringList &klasorler) {
  FsIndeksServisi &fs = FsIndeksServisi::instance();
  fs.testIcinSifirla();
  for (const QString &k : klasorler)
    fs.klasorOzetleri.insert(k, KlasorOzeti{3, 3000});
  fs.tarih = QDateTime::currentDateTime();
}

} // namespace kavilo::bench
