#pragma once

// The photo editor's work folders: one per opening of the editor, under the private
// cache folder "resim_duzenle_calisma" (0700, this user's, never the shared temporary
// folder), named by the time of opening in microseconds. Baked images, crops and the
// results of path-return mode live there, 0600.
//
// Old folders are removed when an editor opens: only direct entries that are real folders
// (lstat: a link is never followed) of this user, last modified over 24 hours ago, and
// not a folder held in this process (an open editor's, or one a collage still shows); deleting goes by descriptors and
// removes links as links. Plain files are left alone. Any thread.

#include <QString>

#include <optional>

namespace kavilo::calisma_klasoru {

// The parent of all work folders, created when missing; nothing when it can't be made ours.
std::optional<QString> kok();
// A new work folder of this opening (0700), registered as open.
std::optional<QString> yeni(qint64 simdiUs);
// One more holder keeps `yol` from the cleanup (a collage showing a result of the editor's
// path-return mode), until it lets go with `birak`.
void tut(const QString &yol);
// One holder (the editor that made it, or a later `tut`) no longer uses the folder; the
// cleanup may take it once nobody holds it.
void birak(const QString &yol);
// Removes the stale work folders in `kokYol` as of `simdiMs`; the number removed.
int eskileriTemizle(const QString &kokYol, qint64 simdiMs);

} // namespace kavilo::calisma_klasoru
