// The whole-drive index of the browser benchmark, apart from the database's types (both
// name a type "GunEtiketi").

#include "indeks/fs_indeks_servisi.h"

using namespace Qt::StringLiterals;

namespace kavilo::bench {

// A fresh index in memory that knows `klasorler`: no scan starts when the browser opens.
void tazeFsIndeksi(const QStringList &klasorler) {
  FsIndeksServisi &fs = FsIndeksServisi::instance();
  fs.testIcinSifirla();
  for (const QString &k : klasorler)
    fs.klasorOzetleri.insert(k, KlasorOzeti{3, 3000});
  fs.tarih = QDateTime::currentDateTime();
}

// The index's file list: `yollar`, newest last.
void fsKayitlariKoy(const QStringList &yollar) {
  FsIndeksServisi &fs = FsIndeksServisi::instance();
  fs.testIcinSifirla();
  fs.dosyalar.reserve(yollar.size());
  qint64 ms = 0;
  for (const QString &y : yollar)
    fs.dosyalar.append(DosyaKaydi{y, 4096, ++ms});
  fs.klasorOzetleri.insert(u"/veri"_s, KlasorOzeti{1, 1});
  fs.tarih = QDateTime::currentDateTime();
}

} // namespace kavilo::bench
