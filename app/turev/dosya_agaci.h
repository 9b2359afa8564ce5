#pragma once

// The file tree work of the file operations, on descriptors: deleting a whole folder
// without following a link or entering another file system, copying a file or a
// tree (links as links) under names taken exclusively, and removing afterwards only the
// source entries that are still the ones copied. Any thread; nothing here touches a row.

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/stat.h>
#include <vector>

namespace kavilo::dosya_agaci {

// A source entry a folder copy took, as it was then: removed afterwards only while it
// is still that entry, unchanged.
struct Kopyalanan {
  QByteArray yol;
  dev_t dev{};
  ino_t ino{};
  off_t boyut{};
  struct timespec degisme {};
};

// Deletes the folder `yol` with everything below it that lies on its file system, links
// as links; a folder of another file system (a mount point) and whatever can't be
// removed stay. True when it is gone.
bool agaciSil(const QString &yol);
// Copies the regular file `kaynak` (never through a link) into `klasor` under the first
// free name of dosya_islem::adayYol: created exclusively, so nothing that exists, or
// comes meanwhile, is replaced; the copy keeps the content and times, never an exec or
// set-id bit. Its path, or none (a partial copy is removed).
std::optional<QString> klasoreKopyala(const QString &kaynak, const QString &klasor);
// Copies the tree `kaynak` into the existing empty folder `hedef` and flushes it to
// disk: the entries copied, or nothing, with `hedef` and all that was made in it removed
// again.
std::optional<std::vector<Kopyalanan>> dizinKopyala(const QString &kaynak, const QString &hedef);
// Removes the copied source entries that are still the ones copied, unchanged; a folder
// only when it is empty. Whatever came or changed meanwhile stays. The number left.
int kopyalananlariKaldir(const std::vector<Kopyalanan> &kopyalananlar);

} // namespace kavilo::dosya_agaci
