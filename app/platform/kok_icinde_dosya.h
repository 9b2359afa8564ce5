#pragma once

// Removing or moving a user's file on the strength of a database row, only inside the
// folder the row belongs to (a chosen folder, the cache folder, the thumbnail folder).
// A row names its file as text; the text may climb out with "..", or pass through a link
// to a folder elsewhere. Here every folder on the way is opened from the root's
// descriptor without following a link, so a link on the way refuses the file; a link at
// the end is the entry itself (removed or moved as a link, its target untouched). Any
// thread.

#include <QString>

namespace kavilo {

enum class KokIcindeSonuc {
  silindi,  // the entry was there and is gone
  yoktu,    // nothing was at the path
  disarida, // the path leads out of the root (as text, or through a link on the way): left alone
  hata,     // the entry stays (a folder, or the removal failed)
};

// Removes the file or link at `yol`, which must lie inside the folder `kok`: refused
// (disarida) when its text lies outside or a folder on the way is a link. A link at the
// end goes as a link. A folder is never removed (hata). errno tells a failure.
KokIcindeSonuc kokIcindeSil(const QString &kok, const QString &yol);

// The same test for a move or a rename: true when `yol` exists, lies inside `kok` as
// text, and no folder on the way from `kok` is a link.
bool kokIcindeGercekten(const QString &kok, const QString &yol);

// The words of a result for a log line.
QString kokIcindeMetni(KokIcindeSonuc s);

} // namespace kavilo
