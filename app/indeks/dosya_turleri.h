#pragma once

// File kinds and scan rules of the indexer: the kind word of a file from its extension,
// the paths inside a watched folder that scans leave alone, which items get a
// thumbnail, the walk of one watched folder and the five default user folders.
//
// Pure and stateless (Qt Core and std::filesystem only), callable from any thread; the
// walk is meant for a worker (isciyeVer). File names compare case-sensitively; only
// extensions and the "android" folder are compared in lower case.
//
// The Windows forms (segments split at "\" and "/", the root compared without regard to
// case, USERPROFILE with "C:\Users" when unset) are kept as pure functions; the scans on
// this platform use the native forms ("/" only, case-sensitive, HOME).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kavilo {

// A default user folder offered by setup and the folder settings.
struct StandartKlasor {
  QString baslik; // fixed English word behind an emoji
  QString yol;    // absolute folder path (not checked for existence)
  bool operator==(const StandartKlasor &) const = default;
};

// Why a scan leaves a path alone.
enum class AtlamaNedeni {
  yok,            // scanned
  noktaIleBaslar, // a segment of the relative path begins with a dot (hidden file or folder)
  android,        // the first segment is "android" in any letter case
  kokDisinda,     // the path does not lie below the root
  utf8Degil,      // the file system's name is not valid UTF-8 (cannot be stored or shown)
};

// A regular file found by DosyaTurleri::klasoruTara, with what the walk read of it.
struct TaranmisDosya {
  QString yol;          // absolute native path: the root (cleaned) joined with the names
  QString tur;          // kind word
  qint64 boyut = 0;     // bytes
  qint64 degisimMs = 0; // last modification, milliseconds since the Unix epoch
};

// The result of walking one watched folder.
struct KlasorTaramasi {
  std::vector<TaranmisDosya> dosyalar;
  // Folders whose listing failed (no permission, an I/O error), absolute; the root
  // itself when it could not be listed at all. What lies below them is unknown, not gone.
  QStringList okunamayanlar;
};

class DosyaTurleri {
public:
  DosyaTurleri() = delete;

  // The kind word ("resim", "video", "ses", "dokuman") of a path from the lower-cased
  // extension of its last segment (after the last "/" or "\"), or nothing. ".gif" is a
  // video. A name whose only dot leads it has no extension.
  static std::optional<QString> turBul(const QString &yol);

  // The extension of the last segment, dot included and as written ("" for none).
  static QString uzanti(const QString &yol);

  // Whether a scan of `kok` must skip `yol` (native form).
  static bool taramaDisiYolMu(const QString &yol, const QString &kok);
  // The same with its reason; `yok` when the path is scanned.
  static AtlamaNedeni atlamaNedeni(const QString &yol, const QString &kok);
  // The same for a path and root as the file system gives them (bytes): a path that is
  // not valid UTF-8 is `utf8Degil`, any other is decoded and judged as above.
  static AtlamaNedeni atlamaNedeniYerel(const QByteArray &yerelYol, const QByteArray &yerelKok);
  // The Windows form of atlamaNedeni.
  static AtlamaNedeni atlamaNedeniWindows(const QString &yol, const QString &kok);

  // Whether an item of kind `tur` at `yol` should get a thumbnail: images, videos,
  // audio (cover art) and PDFs always; other documents when the document preview
  // renders them (".docx", ".xlsx", ".pptx", ".odt", ".txt").
  static bool thumbGerekir(const QString &tur, const QString &yol);

  // The regular files below `kok` that a scan looks at, in the order the file system
  // lists them: recursive, links never entered nor listed, skipped paths and files
  // without a kind dropped. Folders that are skipped anyway (hidden, "android" at the
  // top, names that are not UTF-8) are not entered. Each name that is not UTF-8 writes
  // one log line. An error while listing (an unreadable folder) ends the walk with
  // std::filesystem::filesystem_error.
  static QStringList klasoruListele(const QString &kok);

  // The same walk with each file's size and modification time read as it is found, for
  // the scans. A folder that cannot be listed is reported in `okunamayanlar` and the
  // walk goes on; a file that vanishes before it is looked at is left out. Folders in
  // `haricler` (absolute, cleaned) are not entered: another watched folder owns them.
  // Never throws. Blocking: for a worker; the sub-trees of the root are walked by up to
  // three more workers of the shared pool and joined in the order a single walk gives.
  static KlasorTaramasi klasoruTara(const QString &kok, const QStringList &haricler = {});

  // The five default user folders under the home folder (HOME, "/home" when unset).
  static QList<StandartKlasor> standartKlasorler();
  // Both forms, for a given home folder; nothing means the variable is unset.
  static QList<StandartKlasor> standartKlasorlerYerel(const std::optional<QString> &ev);
  static QList<StandartKlasor> standartKlasorlerWindows(const std::optional<QString> &kullaniciProfili);
};

} // namespace kavilo
