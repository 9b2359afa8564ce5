#pragma once

// Every EXIF tag of a picture file, for showing: a map from "<directory> <tag name>"
// ("EXIF FNumber", "Image Make", "GPS GPSLatitude") to the tag's printable text and, for
// rational tags, its values. The printable text is ours, not the reader's: FNumber
// "2.8", ExposureTime "1/125" (or "2" for two seconds), FocalLength "4.2 mm", ISO an
// integer, texts (DateTimeOriginal, Make, Model) as stored without padding.
//
// Pure and synchronous, for workers: the bytes may come from a peer, so every error of
// the reader is caught and gives no map.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

struct ExifEtiketi {
  QString metin;
  // The values as numerator and denominator, when the tag's type is rational.
  bool rasyonel = false;
  std::vector<std::pair<qint64, qint64>> degerler;
};
using ExifEtiketleri = QHash<QString, ExifEtiketi>;

// The tags of the file's bytes (JPEG, TIFF, PNG, WebP, HEIC); none when the container is
// unknown or damaged.
std::optional<ExifEtiketleri> exifEtiketleriOku(const QByteArray &bayt);

// The printable text of one rational of `etiket` ("ExposureTime", "FNumber",
// "FocalLength" or any other); empty for a zero denominator.
QString exifRasyonelMetni(const QString &etiket, qint64 pay, qint64 payda);

} // namespace kavilo
