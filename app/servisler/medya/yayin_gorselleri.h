#pragma once

// The pictures the casting controller puts on a TV, as JPEG bytes: a photo file scaled
// to at most 1920 px on its longest side (EXIF orientation applied, as the gallery shows
// it), an image drawn onto a black 1920 × 1080 card, and the DLNA envelope that loads a
// picture URL. Plus the file name a key may take in the TV video folder. No UI objects:
// callable from a worker.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kavilo::yayin_gorselleri {

inline constexpr int kEnUzunKenar = 1920;
inline constexpr int kKartGenisligi = 1920;
inline constexpr int kKartYuksekligi = 1080;
inline constexpr int kJpegKalitesi = 88;
// Decoding refuses images that need more memory than this.
inline constexpr int kAyirmaSiniriMb = 256;

// The photo at `yol`, upright and scaled, as JPEG at quality 88; nothing when it cannot be
// decoded (empty, truncated, not an image, over the allocation limit).
std::optional<QByteArray> tvIcinJpeg(const QString &yol, QString *hata = nullptr);
// `resim` scaled by min(1920 / w, 1080 / h) into the middle of a black 1920 × 1080 card;
// nothing for an image without pixels.
std::optional<QByteArray> kartJpeg(const QImage &resim);
std::optional<QByteArray> jpegYaz(const QImage &resim);

// The SetAVTransportURI envelope that shows the picture at `url` on a DLNA TV.
QString dlnaFotoZarfi(const QString &url);
// The pieces of such envelopes: the four XML entities ("&" first); the DIDL-Lite of one
// item with its (escaped) title, class and `res` element; the envelope around it.
QString xmlKacis(const QString &metin);
QString dlnaDidl(const QString &baslik, const QString &sinif, const QString &res);
QString dlnaYuklemeZarfi(const QString &url, const QString &didl);

// A key as a file name of the TV video folder: 32 lower-case hex digits or "baglanti_"
// and digits stay; anything else becomes the hex SHA-256 of its UTF-8, cut to 32.
QString dosyaAnahtari(const QString &anahtar);

} // namespace kavilo::yayin_gorselleri
