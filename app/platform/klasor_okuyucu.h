#pragma once

// Reads the direct entries of one folder for the file browser. Names are bytes: each
// entry keeps its native path beside the text `QFile::decodeName` makes of it, so two
// names that differ only in bytes that are not valid text stay two entries. A link is
// listed as what it points at (a link to a folder is a folder, entered as a path of its
// own; nothing walks it) and a dangling one is left out. An error of the listing keeps
// the entries read before it together with the reason. Pure; runs on workers.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kavilo {

struct DiskGirdi {
  QByteArray yerel;     // native path: the folder's bytes, '/', the name's bytes
  QString yol;          // the same decoded for display, sorting and index look-ups
  qint64 boyut = 0;     // bytes as stat reports them
  qint64 degisimMs = 0; // modification time, milliseconds since the Unix epoch
};

struct KlasorOkumasi {
  std::vector<DiskGirdi> dosyalar;  // in the order the file system listed them
  std::vector<DiskGirdi> klasorlar; // the same
  // Why the listing stopped short (the folder is missing, access was denied, an I/O
  // error part-way); none when it was read to the end.
  std::optional<QString> hata;
};

// Lists `klasor` (a native, lexically normal absolute path). Names beginning with "."
// are left out unless `gizliGoster`; an entry whose status cannot be read is left out.
KlasorOkumasi klasorOku(const QByteArray &klasor, bool gizliGoster);

// The names (bytes) of the regular files directly in `klasor`, hidden ones too, in the
// order the file system listed them, without reading each one's status where the listing
// gives its type (a link is listed when it points at a regular file). None when the folder
// could not be opened; an error part-way keeps the names read before it.
std::optional<std::vector<QByteArray>> dosyaAdlari(const QByteArray &klasor);

// Whether the bytes of a name come back unchanged from its decoded text.
bool adMetneSadik(const QByteArray &yerel);

} // namespace kavilo
