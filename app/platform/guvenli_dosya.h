#pragma once

// Reading and writing small files in folders that other programs or peers fill (the
// sync folder, the shared temporary folder): never through a link, never blocked by a
// FIFO, never over another file by accident.
//
// - duzDosyaOku: a regular file only, opened with O_NOFOLLOW|O_NONBLOCK (a link, a FIFO,
//   a device or a folder is refused without being read), at most `sinir` bytes.
// - yerineYaz: the bytes go to a hidden temporary in the target's folder, which is then
//   renamed over the target's name: a link planted at the name is replaced, never
//   followed (the atomic write of atomik_dosya follows it). Not synced to disk: for
//   copies that are written again from their source.
// - yeniDosyaYaz: the bytes under the first free name among `ad`, "ad (1)" … "ad (n)"
//   (before the ending), each taken with O_CREAT|O_EXCL|O_NOFOLLOW.
// - yerlestirerekKopyala: a copy through a hidden temporary in the folder, synced, then
//   placed under the first free such name with renameat2(RENAME_NOREPLACE) (a hard link
//   where the file system refuses the flag), so nothing there is ever replaced.
// - geciciyeKopyala + GeciciKopya::yerlestir: the same copy in two steps, for many files
//   at once: the copies are written first (their write-back to disk started), then each
//   is synced and placed, so the waits for the disk overlap instead of adding up.
// - yerlestirerekTasi: the same placing for a file moved in: its content synced first,
//   then renamed under the first free name (copied that way across file systems).
// - klasoruEsitle: a folder synced, so the names placed in it are on disk.
//
// Any thread; no shared state.

#include <QByteArray>
#include <QString>

#include <optional>

namespace kavilo {

struct DosyaOkumasi {
  enum class Durum {
    tamam,
    yok,       // nothing at the path
    duzDegil,  // a link, a folder, a FIFO, a device: refused unread
    buyuk,     // over the limit
    hata,      // the read failed (an I/O error, no permission)
  };
  Durum durum = Durum::hata;
  QByteArray veri;
  qint64 degisimNs = 0; // modification time in nanoseconds since the epoch
  int kod = 0;          // errno of a failure
};

DosyaOkumasi duzDosyaOku(const QString &yol, qint64 sinir);

// The size and modification time (ns) of a regular file at `yol`, not following a
// link; nothing for anything else.
struct DosyaDurumu {
  qint64 boyut = 0;
  qint64 degisimNs = 0;
};
std::optional<DosyaDurumu> duzDosyaDurumu(const QString &yol);

// Writes `veri` as `yol` (see above), with the modification time `degisimNs` when given.
// False with the reason in `hata` on failure; the target is then as it was.
bool yerineYaz(const QString &yol, const QByteArray &veri, std::optional<qint64> degisimNs = std::nullopt,
               QString *hata = nullptr);

// Writes `veri` in `klasor` under the first free name of `ad`; its path, or nothing
// (every name up to `enFazla` taken, or an error, with the reason in `hata`).
std::optional<QString> yeniDosyaYaz(const QString &klasor, const QString &ad, const QByteArray &veri, int enFazla,
                                    QString *hata = nullptr);

// Copies the regular file `kaynak` into `klasor` under the first free name of `ad`
// (numbered up to `enFazla`); the copy's path, or nothing with the reason in `hata`.
// `numaraBicimi`: how a number is put before the ending, "%1 (%2)%3" by default
// (stem, number, ending).
std::optional<QString> yerlestirerekKopyala(const QString &kaynak, const QString &klasor, const QString &ad,
                                            int enFazla, QString *hata = nullptr,
                                            const QString &numaraBicimi = QStringLiteral("%1 (%2)%3"),
                                            int ilkNumara = 1);

// A copy in a hidden temporary of its folder, not yet synced nor placed; dropped
// unplaced, the temporary goes. Move-only.
class GeciciKopya {
public:
  GeciciKopya() = default;
  GeciciKopya(GeciciKopya &&o) noexcept;
  GeciciKopya &operator=(GeciciKopya &&o) noexcept;
  GeciciKopya(const GeciciKopya &) = delete;
  GeciciKopya &operator=(const GeciciKopya &) = delete;
  ~GeciciKopya();

  bool gecerli() const { return fd_ >= 0; }
  // Syncs the copy to disk, then gives it the first free name of `ad` in `klasor` as
  // yerlestirerekKopyala does; the path, or nothing with the reason in `hata` (the
  // temporary then goes). The copy is spent either way. The folder is not synced.
  std::optional<QString> yerlestir(const QString &klasor, const QString &ad, int enFazla, QString *hata = nullptr,
                                   const QString &numaraBicimi = QStringLiteral("%1 (%2)%3"), int ilkNumara = 1);

private:
  friend GeciciKopya geciciyeKopyala(const QString &kaynak, const QString &klasor, const QString &ad, QString *hata);
  void birak();
  int fd_ = -1;
  QByteArray yol_;
};

// Copies the regular file `kaynak` into a hidden temporary in `klasor` (named after
// `ad`) with the mode 0644, and starts writing it to disk without waiting; an invalid
// copy with the reason in `hata` on failure.
GeciciKopya geciciyeKopyala(const QString &kaynak, const QString &klasor, const QString &ad, QString *hata = nullptr);

// Moves the regular file `kaynak` (not a link) into `klasor` under the first free name of
// `ad`, numbered as yerlestirerekKopyala does, with the mode `kip`: its content is synced
// to disk before it takes the name, so whatever has the name holds the whole file. On
// another file system it is copied so and the source removed. The new path, or nothing
// with the reason in `hata` (the source then stays where it was). The folder is not
// synced: klasoruEsitle does that.
std::optional<QString> yerlestirerekTasi(const QString &kaynak, const QString &klasor, const QString &ad,
                                         int enFazla, int kip, QString *hata = nullptr,
                                         const QString &numaraBicimi = QStringLiteral("%1 (%2)%3"),
                                         int ilkNumara = 1);

// Syncs the folder `klasor` (its entries, not the files); false when it cannot.
bool klasoruEsitle(const QString &klasor);

// The n-th name of `ad` (n = 0: `ad` itself): the stem, the number put by `bicim`, the
// ending (split at the last dot, a leading dot not counting).
QString numaraliAd(const QString &ad, int n, const QString &bicim = QStringLiteral("%1 (%2)%3"));

} // namespace kavilo
