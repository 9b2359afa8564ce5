#pragma once

// Reads entries of a ZIP container (office and ODF documents, e-books, Android
// packages) through libarchive, streamed from the file: nothing is read whole, and an
// entry is read only up to a cap that the caller gives, so a small archive that unpacks
// to gigabytes costs no more than the cap.
//
// The file entries are listed in archive order (directories left out); an entry is then
// read by its place in that list. Blocking; safe on any thread, each call on its own
// handle of the file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kavilo {

class ZipOkuyucu {
public:
  // Caps of what an entry may unpack to: pictures (thumbnails, covers, icons) and text.
  static constexpr qint64 resimSiniri = 32LL * 1024 * 1024;
  static constexpr qint64 metinSiniri = 8LL * 1024 * 1024;

  // What was read of one entry.
  struct Parca {
    QByteArray veri;
    bool kesildi = false; // the entry held more than the cap; `veri` has the cap's worth
  };

  // The names of the file entries in archive order; nothing when the file is not a ZIP
  // archive or cannot be read.
  static std::optional<QStringList> dosyaAdlari(const QString &yol);

  // The index in dosyaAdlari of the first entry named `ad` without regard to letter case.
  static std::optional<qsizetype> bul(const QStringList &adlar, const QString &ad);

  // Reads the file entry at `sira` (its place in dosyaAdlari) up to `sinir` bytes.
  // Nothing when there is no such entry or the data cannot be read; an entry larger
  // than the cap comes back cut, with `kesildi` set.
  static std::optional<Parca> oku(const QString &yol, qsizetype sira, qint64 sinir);
  // The same, asking `yeter` whether what was read so far is enough each time it has
  // doubled (from 64 KiB on); once it says so, reading stops and what was read comes
  // back with `kesildi` set. Nothing more than needed is inflated.
  static std::optional<Parca> oku(const QString &yol, qsizetype sira, qint64 sinir,
                                  const std::function<bool(const QByteArray &)> &yeter);

  // A picture entry: the whole entry, or nothing when it is larger than resimSiniri.
  static std::optional<QByteArray> resimOku(const QString &yol, qsizetype sira);

  // Goes through the file entries in archive order; for each whose name `sec` accepts,
  // reads it up to the cap that is left of `toplamSinir` and hands it to `al`. Reading
  // stops when the total is spent. False when the archive cannot be read.
  static bool herBiri(const QString &yol, const std::function<bool(const QString &)> &sec, qint64 toplamSinir,
                      const std::function<void(const QString &, Parca)> &al);
};

} // namespace kavilo
