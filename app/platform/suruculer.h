#pragma once

// The drives of the machine as the file browser shows them, and the lexical path rules
// it keys folders by. Paths use '/' only, are normalised without resolving any link and
// compare case-sensitively; the volume root of a path is the longest mount point that
// holds it. The drive list comes through one interface (`SurucuKaynagi`): the real one
// reads the mounted volumes, tests put a fake in its place. UI thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavilo {

// One mounted volume as the system reports it.
struct BagliBirim {
  QString kok;       // mount point
  QString etiket;    // volume label, may be empty
  QString tur;       // file-system type ("ext4", "tmpfs", ...)
  QString aygit;     // the device behind it ("/dev/sda1", "proc", ...)
  bool hazir = true; // mounted and answering
  qint64 bos = 0;    // bytes available to the user
  qint64 toplam = 0; // bytes in all
};

// A drive of the browser's root.
struct Surucu {
  QString kok;    // canonical mount point
  QString baslik; // the label, else the last segment of the mount point, else "/"
  QString etiket; // the volume label, may be empty
  qint64 bos = 0;
  qint64 toplam = 0;
  bool operator==(const Surucu &) const = default;
};

class SurucuKaynagi {
public:
  virtual ~SurucuKaynagi() = default;
  virtual QList<BagliBirim> birimler() = 0;
};

// The source in use: the mounted volumes unless a test set another one (null: back to
// the real one). The caller keeps ownership of what it sets.
SurucuKaynagi &surucuKaynagi();
void surucuKaynagiAyarla(SurucuKaynagi *kaynak);

// The drives among `birimler`: only ready, real ones (no pseudo, memory or image file
// system, no second mount of a device already listed), "/" always first, then the mount
// points in text order.
QList<Surucu> suruculeriSec(const QList<BagliBirim> &birimler);
// `suruculeriSec` over the source in use.
QList<Surucu> suruculer();

// The lexical normal form of a path: repeated separators and "." segments gone, ".."
// resolved, no trailing separator except on "/"; nothing is resolved on disk.
QString kanonikYol(const QString &yol);
// The same over a native path's bytes, so that names that are not valid text survive.
QByteArray kanonikYerel(const QByteArray &yol);
// The longest of `kokler` (canonical mount points) that equals or holds `yol`; "/" for
// another absolute path, "" for a relative one.
QString volumKokBul(const QString &yol, const QStringList &kokler);
// The parent folder of a canonical path ("/" is its own parent; "" for a bare name).
QString ustKlasor(const QString &yol);

} // namespace kavilo
