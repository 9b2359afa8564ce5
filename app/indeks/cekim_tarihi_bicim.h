#pragma once

// The text and byte rules of the capture date, apart from any file or EXIF library
// (Qt Core only, callable from any thread): the validity window, the date built from
// fields, the EXIF date text, the three file-name patterns and the walk of an MP4
// file's top-level boxes to the movie header's creation time.
//
// Dates are local wall-clock date-times. Every rule that asks "is it in the future"
// takes the current time as an argument, so that a worker gets it from the caller.
// Nothing here raises or logs: what cannot be read is nothing.

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

class QIODevice;

namespace kavilo::cekim_tarihi_bicim {

// How far ahead of now a date may lie (exclusive), and the earliest year accepted.
inline constexpr qint64 kGelecekPayiMs = 172'800'000;
inline constexpr int kEnErkenYil = 1990;
// The EXIF reader sees at most this many bytes from the start of the file.
inline constexpr qint64 kExifOkumaSiniri = 262'144;
// The MP4 walk looks at no more top-level boxes than this.
inline constexpr int kEnFazlaKutu = 128;

// Year 1990 or later and strictly before now plus 48 hours.
bool gecerli(const QDateTime &tarih, const QDateTime &simdi);

// The local date-time of the fields, when each is in range, the day exists in that
// month (no rolling over) and the result is `gecerli`.
std::optional<QDateTime> kur(int yil, int ay, int gun, int saat, int dakika, int saniye, const QDateTime &simdi);

// An EXIF date text "YYYY:MM:DD HH:MM:SS": at least 19 characters, split at every colon
// and blank into at least six decimal fields.
std::optional<QDateTime> exifMetnindenTarih(QStringView deger, const QDateTime &simdi);

// The date in a file name (the path's last segment after "/" or "\"): the separated
// pattern, then the compact one with time, then the compact date, the first match of
// each; a rejected match of the first two moves on to the next pattern.
std::optional<QDateTime> dosyaAdindan(const QString &yol, const QDateTime &simdi);

// Whether the lower-cased path ends in ".mp4", ".mov", ".m4v" or ".3gp".
bool mp4AilesindenMi(const QString &yol);

// The creation time in the movie header of an MP4-family file open for reading (random
// access), converted to local time and `gecerli`. Reads at most 128 box headers of 16
// bytes and 64 bytes of the "moov" box.
std::optional<QDateTime> mp4Kutularindan(QIODevice &aygit, const QDateTime &simdi);

} // namespace kavilo::cekim_tarihi_bicim
