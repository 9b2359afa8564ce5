#pragma once

// Moving a file or a folder without ever replacing what is at the target: the one move
// of files inside watched folders (the date tree, album folders, parked folders), which
// the file operations share.
//
// The rename is renameat2(RENAME_NOREPLACE): a name taken at that moment fails it, and
// the next name " (n)" is tried. Where the file system refuses the flag, the name is
// reserved first (an empty file with O_EXCL, an empty folder with mkdir) and the source
// renamed over that reservation, so nothing of anybody else's is ever replaced. Across
// file systems (EXDEV) a file is copied to a hidden temporary in the target folder (its
// modification time and mode kept, flushed to disk), placed under a free name the same
// way and only then is the source removed; when the source cannot be removed the copy
// goes again and the move fails, so a file never exists twice. A failed copy (a full
// disk) leaves no partial file. Folders are never copied.
//
// Links are not followed: a link is moved (or copied) as a link and a link at a
// candidate name counts as a taken name. Any thread; no shared state but the test hook.

#include <QString>

#include <functional>
#include <optional>

namespace kavilo {

enum class TasimaAdlandirma {
  // A taken name gets " (n)", n = 2, 3, …, before the extension (IMG_0042 (2).jpg).
  dosya,
  // The same at the end of the name (07-Perşembe (Deniz) (2)).
  klasor,
  // No second name: a taken target fails the move with EEXIST.
  tek,
};

struct TasimaHatasi {
  int kod = 0; // errno of the step that failed
  QString metin;
};

// Moves `kaynak` to `hedef` (the folder of `hedef` must exist) and returns the path it
// now has; nothing on failure, with the reason in `hata` when given. The source is
// unchanged when the move fails.
std::optional<QString> yazmadanTasi(const QString &kaynak, const QString &hedef,
                                    TasimaAdlandirma adlandirma = TasimaAdlandirma::dosya,
                                    TasimaHatasi *hata = nullptr);

// The n-th candidate name of `hedef` (n ≥ 2), shortened at the name's end (never inside a
// character) so that its last segment fits 255 bytes of UTF-8.
QString tasimaAdayi(const QString &hedef, int n, TasimaAdlandirma adlandirma);

// A path in `klasor` at which nothing exists (no file, folder or link): `klasor`/`ad`
// when that is free, else the stem, " (n)" and the extension for the first free n from
// 1 to 9999 (split at the name's last dot, a leading dot not counting). Nothing when all
// are taken. A name free now may be taken by the time it is used: callers place with
// O_EXCL or RENAME_NOREPLACE and take the next one on EEXIST. Any thread.
std::optional<QString> cakismasizYol(const QString &klasor, const QString &ad);

namespace tasima_test {
// Called with the chosen name right before the move onto it (tests put a file there).
// Set only while no move runs.
inline std::function<void(const QString &aday)> oncesi;
// Makes the flag look refused by the file system (the reservation road), or EXDEV on
// every rename (the copy road).
inline bool bayrakReddedilsin = false;
} // namespace tasima_test

} // namespace kavilo
