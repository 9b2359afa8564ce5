#pragma once

// Small preview pictures read from inside files, with no external program: the
// thumbnail of an office or ODF document, the cover of an e-book, the launcher icon of an
// Android package, the picture of an icon file, the cover of an audio file, and album
// art lying beside an audio file. Each returns encoded image bytes (JPEG, or PNG for an
// icon file) or nothing, never raises and writes no log line. Blocking: callers run them
// on a worker. Reentrant.
//
// Memory stays bounded whatever the input: containers are streamed and each picture
// entry is read up to ZipOkuyucu::resimSiniri; audio files are read only up to their
// first 2 MiB (the ID3 tag up to 6 MiB); images are decoded at the target size within
// the image codec's allocation limit.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace kavilo {

// The picture that the file at `yol` carries inside, by its extension (.docx .xlsx
// .pptx .odt .ods .odp .epub, .apk, .ico, .mp3 .m4a .flac .ogg .opus .aac .wav; an audio
// file without a cover of its own falls back to klasorAlbumKapagiTara).
std::optional<QByteArray> gomuluOnizlemeCikar(const QString &yol);

// A small JPEG of the image file at `yol` (more than 0 and at most 80 MiB), the longer
// side 480 px when a side exceeds 512 px, EXIF orientation applied.
std::optional<QByteArray> resimOnizlemeDecode(const QString &yol);

// Album art beside the audio file at `yol`: the image of the same name, else the first
// "albumart*" image, else the folder's only image; as a small JPEG.
std::optional<QByteArray> klasorAlbumKapagiTara(const QString &yol);

namespace gomulu {

// Decodes image bytes (format recognised from the content, EXIF orientation applied) at
// the size that `hedef` gives for the upright full size; an invalid size from `hedef`
// keeps the full size. Nothing when the bytes do not decode.
std::optional<QImage> resimCoz(const QByteArray &bayt, const std::function<QSize(QSize)> &hedef);

// The image as JPEG of quality `kalite`; empty on failure.
QByteArray jpegKodla(const QImage &resim, int kalite);

// Shrinks encoded image bytes for a preview: the longer side 480 px when a side exceeds
// 512 px, JPEG quality 78. Nothing when the bytes do not decode.
std::optional<QByteArray> kucult(const QByteArray &bayt);

} // namespace gomulu

} // namespace kavilo
