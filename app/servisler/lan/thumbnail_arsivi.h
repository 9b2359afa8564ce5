#pragma once

// The thumbnail archive both roads speak (a ZIP of "<key>.jpg" entries, stored without
// compression, mode 0644) and the remote-thumbnail folder both pulls write into.
// Archives are made and read in memory only, never extracted to disk. Any thread.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace kavilo {

// A ZIP archive stored without compression, one entry per pair (name, bytes); throws
// std::runtime_error when libarchive fails.
QByteArray zipYaz(const QList<std::pair<QString, QByteArray>> &girdiler);

// The entries of a thumbnail batch worth keeping, as (key, bytes): regular file entries
// whose name's last component is "<key>.<ext>" for a key of the key form that was asked
// (`istenen`), with content, at most `sinir` bytes, the first of each key. Reading stops
// at the first error; what was taken until then stays.
QList<std::pair<QString, QByteArray>> zipGirdileri(const QByteArray &zip, const QSet<QString> &istenen, qint64 sinir);

// Writes a small file through a temporary name beside it (a cache file: no sync).
bool geciciyleYaz(const QString &yol, const QByteArray &veri);

// "thumbs/uzak" in the application-support folder.
QString uzakThumbnailKlasoru();

} // namespace kavilo
