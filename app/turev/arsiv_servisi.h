#pragma once

// Looking inside archives and unpacking them, for the file browser.
//
// With 7-Zip (`7zz` or `7z` on the search path, else beside the program or in its
// `tools` folder; looked up once per process) every format it reads works, passwords
// too: the password goes on the program's standard input, never into its arguments.
// Without it ZIP, TAR and single gzip, bzip2 and xz streams are read in-process through
// libarchive, streamed from the file, never read whole; compressed TARs always are (7-Zip
// would list the compressed layer, one .tar, instead of the files).
//
// Archives come from others, so their names, links and sizes are hostile. An entry with
// an absolute name or a ".." segment, every link entry and every entry below a link are
// listed but never written, and named in the result (for 7-Zip, judged from its listing
// of the same archive, and only the other entries are asked of it by name, so one bad
// entry never costs the good ones). Nothing is written outside
// the target folder or through a link: in-process every destination is
// opened beneath the target without following any link (openat2), and only files and
// folders are made; 7-Zip unpacks into a fresh hidden owner-only folder inside the
// target, from which only regular files with one link and folders are placed. Nothing
// the user has is replaced: a taken name gets " (n)". No setuid, setgid or exec bit
// survives, and extraction stops with an error before the target's disk falls below
// 1 GiB free.
//
// Static; the coroutines run on the UI thread and put the blocking work on workers.

#include "cekirdek/akis.h"
#include "turev/arsiv_bicim.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <string>

namespace kavilo {

// A failure the caller shows: 7-Zip's own text, or the fixed text that asks for 7-Zip.
// Other failures (an unreadable or damaged file, 7-Zip that cannot start) are
// std::runtime_error.
class ArsivHatasi : public std::exception {
public:
  ArsivHatasi(QString mesaj, bool sifreli);
  const char *what() const noexcept override { return metin_.c_str(); }

  QString mesaj;
  bool sifreli = false; // about a password: missing, wrong, or an encrypted archive

private:
  std::string metin_;
};

// What an extraction did: the files placed, and the entries refused (links, absolute or
// climbing names, entries below a link), by their name in the archive.
struct CikarmaSonucu {
  int yerlesen = 0;
  QStringList reddedilenler;
};

class ArsivServisi {
public:
  ArsivServisi() = delete;

  static constexpr qint64 enAzBosYer = 1024LL * 1024 * 1024;      // left on the target's disk
  static constexpr qint64 tekAkisSayimSiniri = 16LL << 30;        // a single stream's listed size
  static constexpr qint64 listeZamanAsimiMs = 120'000;            // 7-Zip listing
  static constexpr qint64 cikarmaZamanAsimiMs = 120'000;          // 7-Zip extraction, plus
  static constexpr qint64 cikarmaEkBaytiBasinaMs = 32LL << 20;    // 1 s per this many archive bytes

  static bool arsivMi(const QString &yol);

  // The entries, completed into a tree (the folders that only appear in paths added
  // after them). Throws ArsivHatasi or std::runtime_error.
  static QCoro::Task<QList<ArsivGirdisi>> listele(QString arsiv, QString sifre = {});

  // Unpacks all entries, or those equal to or below a selected path, into `hedef`
  // (created); the number of files placed. Throws as listele; what was placed before a
  // failure stays.
  static QCoro::Task<int> cikar(QString arsiv, QString hedef, QString sifre = {},
                                std::optional<QStringList> secim = std::nullopt);
  // The same, with the entries it refused.
  static QCoro::Task<CikarmaSonucu> cikarSonuclu(QString arsiv, QString hedef, QString sifre = {},
                                                 std::optional<QStringList> secim = std::nullopt);

  // Files placed by the last 7-Zip extraction (shared by all extractions).
  static Gozlenebilir<int> &ilerleme();

  // The pieces with a fixed form, for tests and fuzzing: the entries of 7-Zip's
  // technical listing (`l -slt -ba`), the tree completion, and the error from a text.
  static QList<ArsivGirdisi> sltCoz(const QByteArray &cikti);
  static QList<ArsivGirdisi> duzenle(QList<ArsivGirdisi> girdiler);
  static ArsivHatasi hata(const QString &metin);
};

namespace arsiv_test {
// Instead of the looked-up 7-Zip: a program, or none for "not installed". Set while no
// operation runs.
inline std::optional<std::optional<QString>> yediZip;
// Instead of enAzBosYer.
inline std::optional<qint64> enAzBosYer;
// Instead of tekAkisSayimSiniri.
inline std::optional<qint64> tekAkisSiniri;
} // namespace arsiv_test

} // namespace kavilo
