#pragma once

// The blocking file steps of a download into a temporary file that replaces its target
// only when complete: sizing it, writing blocks at their offsets, and the final sync,
// date and rename. Run them on a worker; one IndirmeDosyasi object at a time per thread
// (several objects may write one file at once, each through its own handle).

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace kavilo {

class IndirmeDosyasi {
public:
  explicit IndirmeDosyasi(QString yol) : dosya_(std::move(yol)) {}

  // Creates the file's folder (with its parents) and the file itself, emptied and set to
  // `boyut` bytes. An empty text on success, else the reason.
  static QString hazirla(const QString &yol, qint64 boyut);

  // Writes `veri` at `konum` through this object's own handle (opened at the first
  // write, without truncating). False when the write does not go through whole.
  bool yaz(qint64 konum, const QByteArray &veri);
  // Appends at the end of what this object wrote so far.
  bool ekle(const QByteArray &veri);
  qint64 yazilan() const { return yazilan_; }

  // Checks that `gecici` holds exactly `boyut` bytes, syncs it to disk, gives it the
  // modification time `zaman` (when given) and renames it over `hedef` (the folder is
  // synced after). An empty text on success, else the reason; `gecici` stays on failure.
  static QString yerineKoy(const QString &gecici, const QString &hedef, qint64 boyut,
                           const std::optional<QDateTime> &zaman);

  // The same check and date as yerineKoy, leaving `gecici` in place and unsynced: for a
  // caller that puts many files in place at once with topluYerineKoy.
  static QString hazirla(const QString &gecici, qint64 boyut, const std::optional<QDateTime> &zaman);
  // One temporary and the target it is renamed to; `yalnizBosa`: only while nothing is
  // at the target (a file that appeared there since is never replaced).
  struct Yerlestirme {
    QString gecici;
    QString hedef;
    bool yalnizBosa = false;
  };
  // Puts the temporaries in place together: one sync of the file system that holds them,
  // then each renamed over its target, then each folder synced once. The targets that
  // are in place; a temporary that could not be renamed is removed.
  static QSet<QString> topluYerineKoy(const QList<Yerlestirme> &yerlestirmeler);

  // Removes the file; nothing when it is not there.
  static void sil(const QString &yol);

private:
  // Every this many bytes written through one handle, their writeback to disk starts.
  static constexpr qint64 kGeriYazmaAdimi = 8LL << 20;
  QFile dosya_;
  qint64 yazilan_ = 0;
  qint64 gonderilmemisBas_ = -1;
  qint64 gonderilmemis_ = 0;
};

} // namespace kavilo
