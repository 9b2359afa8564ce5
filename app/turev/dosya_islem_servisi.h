#pragma once

// The user's file operations on local items and folders, keeping the item rows in step
// with what was done on disk: numbered renaming of a selection, moving or copying items
// into a folder, deleting items, and creating, renaming, moving, merging and deleting
// folders. Results are plain values (counts, flags, result codes) that the calling screen
// turns into messages.
//
// Nothing is ever replaced: every move and rename goes through yazmadanTasi
// (renameat2 with RENAME_NOREPLACE), so a name taken at that moment fails the item or
// takes the next free name instead of overwriting it. Only files this device holds are
// touched (a paired device's row is skipped), and a row is written only after its file
// operation succeeded. Links are never followed: a link is moved, copied or deleted as
// a link. A watched folder, or one that holds a watched folder, is never renamed, moved
// or deleted here. Tree walks, copies and deletions run on a worker; the rows are
// written on the UI loop. UI thread only; the service holds nothing but the database,
// and a call may outlive the service object it was made on.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;
struct Oge;

namespace dosya_islem {

// The extension of a name: from the last dot to the end, dot included; none when there
// is no dot or the only dot is the first character.
std::pair<QString, QString> govdeVeUzanti(const QString &ad);
// A name a file or folder may bear here and on the peers' systems: not empty once
// trimmed, not "." or "..", no `\ / : * ? " < > |`, no NUL or other control character.
bool klasorAdiGecerli(const QString &ad);
// The base of a numbered rename: a valid name that also does not start with "." (that
// would hide the files from the indexer).
bool adlandirmaTabaniGecerli(const QString &taban);
// "<base>-<n, at least three digits><extension>".
QString numaraliAd(const QString &taban, int sira, const QString &eskiAd);
// A free path for `ad` in `klasor`: the name itself, else "stem (n)ext" for the first n
// in 1..999 at which nothing exists; none when all are taken.
std::optional<QString> bosHedef(const QString &klasor, const QString &ad);
// The n-th candidate of bosHedef: `klasor`/`ad` for 0, "stem (n)ext" after that.
QString adayYol(const QString &klasor, const QString &ad, int n);
// The name of a new folder from what the user typed: trimmed, each forbidden or control
// character turned into "_"; none when nothing, "." or ".." is left, or when it is over
// 255 bytes of UTF-8.
std::optional<QString> yeniKlasorAdi(const QString &ad);
// `yol` with links resolved in the part that exists, the rest cleaned and appended.
QString gercekYol(const QString &yol);
// `yol` is `kok` or lies below it; whole components are compared, not text prefixes.
bool icinde(const QString &kok, const QString &yol);
// The (folder, relative path, file name) a row needs to name `yol`: the first of
// `kokler` (longest first) that holds it, else its own folder with an empty relative
// path.
struct YolAlanlari {
  QString klasorYolu, goreliYol, dosyaAdi;
};
YolAlanlari yolAlanlari(const QString &yol, const QStringList &kokler);

} // namespace dosya_islem

namespace dosya_islem_test {
// Called on the UI thread when a folder's copy to another file system is complete, right
// before the sources are removed (tests drop a late file into the source then). Set only
// while no operation runs.
inline std::function<void(const QString &kaynak)> kopyaSonrasi;
} // namespace dosya_islem_test

class DosyaIslemServisi {
public:
  explicit DosyaIslemServisi(Veritabani &db) : db_(db) {}

  // Renames the items "<base>-001…" in date order (oldest first); a remote item or one
  // whose file is missing, or leads out of its folder through a link, keeps its number,
  // leaving a gap. An existing target skips the
  // item. The number of items that now bear their new name; 0, touching nothing, for an
  // invalid base.
  QCoro::Task<int> ogeleriYenidenAdlandir(std::vector<Oge> ogeler, QString taban);
  // Moves (or copies, writing no row) the items' files into `hedefKlasor` (created),
  // each under a free name; an item already directly in it, or whose file leads out of
  // its folder through a link (moved only), is left and not counted.
  // The number moved or copied.
  QCoro::Task<int> ogeleriTasi(std::vector<Oge> ogeler, QString hedefKlasor, bool kopya = false);
  // Gives the folder a new name beside itself: none on success (or when the name is its
  // own), else "gecersiz", "kok" (a watched folder), "var" (the name is taken, also by
  // a case-only difference) or "hata".
  QCoro::Task<std::optional<QString>> klasoruYenidenAdlandir(QString klasor, QString yeniAd);

  // Deletes each item's file (the one OgeSorgulari::yerelDosyaYolu names, a link as a
  // link) and its thumbnail when that lies in the thumbnail folder, then marks the row
  // deleted. An item whose file or thumbnail stays keeps its live row and is not
  // counted. A file whose path leads out of the item's folder (a link to a folder on the
  // way, a link to a file elsewhere at the end) stays untouched, logged, and its row goes
  // (see platform/kok_icinde_dosya.h). The number deleted.
  QCoro::Task<int> ogeleriSil(std::vector<Oge> ogeler);
  // Creates a new folder in `ust` (made with its parents) under the cleaned name (see
  // yeniKlasorAdi), numbered " (n)" when the name is taken: its full path, or none.
  QCoro::Task<std::optional<QString>> klasorOlustur(QString ust, QString ad);
  // Moves the folder into `yeniUst` under a free name, its items' rows in one
  // transaction (the folder goes back when that fails, and the error is raised). Across
  // file systems the tree is copied (links as links) and only what was copied is removed
  // afterwards; anything that came meanwhile stays. False, touching nothing, when
  // `yeniUst` is the folder, lies in it (also through a link) or already holds it, when
  // the folder is watched or holds a watched folder, or when no free name is left.
  QCoro::Task<bool> klasoruTasi(QString klasor, QString yeniUst);
  // Deletes the folder with its content, never following a link nor entering another
  // file system, then marks deleted the rows whose file went (and removes their
  // thumbnails). True when the folder is gone; false when anything stayed, or, touching
  // nothing, for a watched folder or one that holds a watched folder. A database failure
  // is raised.
  QCoro::Task<bool> klasoruSil(QString klasor);
  // Merges `kaynak` into `hedef`: every file below it (links as links) moves to the same
  // relative place, under a free " (n)" name when that is taken (skipped when none is);
  // the watched-folder row of `kaynak` takes the new path (or is switched off when
  // `hedef` has a row already), item rows and the moved-file paths of conversation
  // records follow, and the source's folders left empty are removed. The number of files
  // moved; 0 when `kaynak` is missing or `hedef` is it or lies in it. A failure before
  // the first file moves is raised.
  QCoro::Task<int> klasorIceriginiTasi(QString kaynak, QString hedef);

private:
  static QCoro::Task<QStringList> kokler(Veritabani &db);
  // The roots and the live local items whose file lies in the folder, each with that
  // file; none (logged) when the folder is watched or holds a watched folder.
  struct KlasorSatirlari;
  static QCoro::Task<std::optional<KlasorSatirlari>> klasorSatirlari(Veritabani &db, QString klasor, QString islem);
  Veritabani &db_;
};

} // namespace kavilo
