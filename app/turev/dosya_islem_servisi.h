#pragma once

// The user's file operations on local items and folders, keeping the item rows in step
// with what was done on disk: numbered renaming of a selection, moving or copying items
// into a folder, renaming a folder. Results are plain values (counts, result codes) that
// the calling screen turns into messages.
//
// Nothing is ever replaced: every move and rename goes through yazmadanTasi
// (renameat2 with RENAME_NOREPLACE), so a name taken at that moment fails the item
// instead of overwriting it. Only files this device holds are touched (a paired
// device's row is skipped), and a row is written only after its file operation
// succeeded. UI thread only; the service holds nothing but the database, and a call
// may outlive the service object it was made on.

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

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
// The (folder, relative path, file name) a row needs to name `yol`: the first of
// `kokler` (longest first) that holds it, else its own folder with an empty relative
// path.
struct YolAlanlari {
  QString klasorYolu, goreliYol, dosyaAdi;
};
YolAlanlari yolAlanlari(const QString &yol, const QStringList &kokler);

} // namespace dosya_islem

class DosyaIslemServisi {
public:
  explicit DosyaIslemServisi(Veritabani &db) : db_(db) {}

  // Renames the items "<base>-001…" in date order (oldest first); a remote item or one
  // whose file is missing keeps its number, leaving a gap. An existing target skips the
  // item. The number of items that now bear their new name; 0, touching nothing, for an
  // invalid base.
  QCoro::Task<int> ogeleriYenidenAdlandir(std::vector<Oge> ogeler, QString taban);
  // Moves (or copies, writing no row) the items' files into `hedefKlasor` (created),
  // each under a free name; an item already directly in it is left and not counted.
  // The number moved or copied.
  QCoro::Task<int> ogeleriTasi(std::vector<Oge> ogeler, QString hedefKlasor, bool kopya = false);
  // Gives the folder a new name beside itself: none on success (or when the name is its
  // own), else "gecersiz", "kok" (a watched folder), "var" (the name is taken, also by
  // a case-only difference) or "hata".
  QCoro::Task<std::optional<QString>> klasoruYenidenAdlandir(QString klasor, QString yeniAd);

private:
  static QCoro::Task<QStringList> kokler(Veritabani &db);
  Veritabani &db_;
};

} // namespace kavilo
