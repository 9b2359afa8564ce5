/*
 * Thin forwarding functions over the one `FsIndeksServisi` instance, whose state is read at the
 * moment of each call.
 */
#include "ekranlar/klasor_gezgini_fs.h"

#include "indeks/fs_indeks_servisi.h"

namespace kavilo::gezgin {

std::function<std::optional<qint64>(const QString &)> fsOzetOkuyucu() {
  // Later index changes reach only a newly made reader. An unknown folder gives nullopt, which is
  // not the same as size 0.
  return [ozetler = FsIndeksServisi::instance().klasorOzetleri](const QString &yol) -> std::optional<qint64> {
    const auto it = ozetler.constFind(yol);
    if (it == ozetler.constEnd())
      return std::nullopt;
    return it->boyut;
  };
}

bool fsTaraniyor() { return FsIndeksServisi::instance().tariyor; }

bool fsOzetYok() { return FsIndeksServisi::instance().klasorOzetleri.isEmpty(); }

std::optional<QDateTime> fsSonTarama() { return FsIndeksServisi::instance().tarih; }

Abonelik fsDinle(QObject *baglam, std::function<void()> f) {
  // The counter's value is dropped; listeners read the state again.
  return FsIndeksServisi::instance().degisimSayaci.dinle(baglam, [f = std::move(f)](int) { f(); });
}

QCoro::Task<void> fsYukle() { return FsIndeksServisi::instance().yukle(); }

QCoro::Task<void> fsTara(QStringList kokler) { return FsIndeksServisi::instance().tara(std::move(kokler)); }

} // namespace kavilo::gezgin
