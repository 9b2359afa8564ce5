// The whole-drive index as the browser's tests set it, in a file of its own: the index
// and the database each name a type "GunEtiketi".

#include "indeks/fs_indeks_servisi.h"

#include <QDateTime>
#include <QHash>

#include <optional>

namespace kavilo::test {

void fsIndeksKoy(const QHash<QString, qint64> &boyutlar, std::optional<QDateTime> tarih) {
  FsIndeksServisi &fs = FsIndeksServisi::instance();
  fs.testIcinSifirla();
  for (auto it = boyutlar.constBegin(); it != boyutlar.constEnd(); ++it)
    fs.klasorOzetleri.insert(it.key(), KlasorOzeti{1, it.value()});
  fs.tarih = tarih;
  fs.degisimSayaci.ayarla(fs.degisimSayaci.deger() + 1);
}

void fsDosyalarKoy(const QList<std::pair<QString, qint64>> &yolVeZaman) {
  FsIndeksServisi &fs = FsIndeksServisi::instance();
  fs.dosyalar.clear();
  for (const auto &[yol, ms] : yolVeZaman)
    fs.dosyalar.append(DosyaKaydi{yol, 1, ms});
  fs.degisimSayaci.ayarla(fs.degisimSayaci.deger() + 1);
}

QString fsIndeksDosyasi() { return FsIndeksServisi::instance().dosyaYolu(); }

void fsTaraniyorKoy(bool t) {
  FsIndeksServisi::instance().tariyor = t;
  FsIndeksServisi::instance().degisimSayaci.ayarla(FsIndeksServisi::instance().degisimSayaci.deger() + 1);
}

} // namespace kavilo::test
