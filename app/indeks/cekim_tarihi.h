#pragma once

// The capture date of an item (its `tarih`): the EXIF date of an image, the movie
// header's creation time of an MP4-family video, else a date in the file name, else the
// caller's fallback (the file's last-modification time).
//
// The synchronous operations read files and are meant for workers (isciyeVer): they
// take the current time from the caller, touch no UI-thread object and never raise or
// log. `coz` is the same for one file from the UI thread: it reads the clock in force
// (saat()) and does the reading on a worker.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

// Prepares exiv2 once per process (any thread) before its first read.
void exiv2Hazirla();

class CekimTarihi {
public:
  CekimTarihi() = delete;

  // The capture date of the file at `yol` of kind `tur` (the kind word of DosyaTurleri):
  // never invalid unless `yedek` is. Audio and documents get `yedek` at once.
  static QCoro::Task<QDateTime> coz(QString yol, QString tur, QDateTime yedek);
  // The same on the calling thread, with the current time given.
  static QDateTime cozEszamanli(const QString &yol, const QString &tur, const QDateTime &yedek, const QDateTime &simdi);

  // The EXIF DateTimeOriginal (else DateTime of the main image) of the first 256 KiB of
  // the file, when it is a valid date.
  static std::optional<QDateTime> exifTarihi(const QString &yol, const QDateTime &simdi);
  // The same on bytes already read (JPEG, TIFF, PNG, WebP, HEIC/AVIF).
  static std::optional<QDateTime> exifTarihiBaytlardan(const QByteArray &bayt, const QDateTime &simdi);
  // The creation time of the movie header of a ".mp4", ".mov", ".m4v" or ".3gp" file;
  // other names are not opened.
  static std::optional<QDateTime> mp4Tarihi(const QString &yol, const QDateTime &simdi);
  // The date in the file name (only the last segment of `yol` counts).
  static std::optional<QDateTime> dosyaAdindan(const QString &yol, const QDateTime &simdi);
};

} // namespace kavilo
