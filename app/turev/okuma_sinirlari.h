#pragma once

// How much of a file the derivatives may take on its own say-so. A file in a watched
// folder can be anything under any name: a 2 GiB file of zeros named ".jpg", a PDF page
// a few points wide and many metres tall, an office document whose XML inflates to
// gigabytes. Every reader here checks the file's size against the limit of its kind
// before it reads, reads pictures through a file device (never into one buffer), renders
// PDF pages inside a fixed box and inflates only as much document text as a preview
// draws. Pure and reentrant.

#include <QString>
#include <QtGlobal>

namespace kavilo::okuma_sinirlari {

inline constexpr qint64 MiB = 1024 * 1024;

// The largest picture file of each kind that is decoded. Well above what any camera or
// editor writes (a 100-megapixel JPEG at the highest quality is about 60 MiB); a larger
// file is refused before a byte of it is read.
inline constexpr qint64 kJpegDosyasi = 128 * MiB;
inline constexpr qint64 kPngDosyasi = 256 * MiB;
inline constexpr qint64 kWebpDosyasi = 64 * MiB; // WebP holds at most 16383 × 16383 pixels
inline constexpr qint64 kHeifDosyasi = 64 * MiB; // libheif reads the file into memory
inline constexpr qint64 kBmpDosyasi = 256 * MiB; // uncompressed: about the decoded size
inline constexpr qint64 kGifDosyasi = 64 * MiB;
inline constexpr qint64 kTiffDosyasi = 256 * MiB;
inline constexpr qint64 kDigerResimDosyasi = 64 * MiB; // any other name the codec path meets

// The limit for the picture file at `yol`, by its extension (any letter case).
qint64 resimDosyasiSiniri(const QString &yol);
// Whether the file at `yol` is a regular file of more than 0 bytes within that limit.
bool resimDosyasiUygun(const QString &yol);

// A PDF page is rendered inside a box `genislik` wide and kPdfKutuOrani × `genislik`
// tall (a portrait A4 or Letter page keeps the full width), and refused when one side is
// more than kPdfEnUzunOran times the other.
inline constexpr int kPdfKutuOrani = 2;
inline constexpr double kPdfEnUzunOran = 20.0;

// The drawn preview of an office document shows at most this many characters of its
// text; that many (after the markup is stripped) is all that is inflated, and never more
// than kOnizlemeXmlSiniri bytes of an entry's XML.
inline constexpr qsizetype kOnizlemeMetinUzunlugu = 3000;
inline constexpr qint64 kOnizlemeXmlSiniri = 4 * MiB;

} // namespace kavilo::okuma_sinirlari
