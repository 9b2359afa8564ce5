/*
 * Caps how large a picture file may be before it is decoded, judging its kind by the file's name
 * and not by its content.
 */
#include "turev/okuma_sinirlari.h"

#include <QFileInfo>

namespace kavilo::okuma_sinirlari {

qint64 resimDosyasiSiniri(const QString &yol) {
  // suffix() is what follows the last dot, so "a.png.JPG" counts as jpg; a name without a dot gets
  // the general limit.
  const QString uzanti = QFileInfo(yol).suffix().toLower();
  if (uzanti == u"jpg" || uzanti == u"jpeg" || uzanti == u"jpe" || uzanti == u"jfif")
    return kJpegDosyasi;
  if (uzanti == u"png")
    return kPngDosyasi;
  if (uzanti == u"webp")
    return kWebpDosyasi;
  if (uzanti == u"heic" || uzanti == u"heif" || uzanti == u"avif")
    return kHeifDosyasi;
  if (uzanti == u"bmp")
    return kBmpDosyasi;
  if (uzanti == u"gif")
    return kGifDosyasi;
  if (uzanti == u"tif" || uzanti == u"tiff")
    return kTiffDosyasi;
  return kDigerResimDosyasi;
}

bool resimDosyasiUygun(const QString &yol) {
  const QFileInfo bilgi(yol);
  return bilgi.isFile() && bilgi.size() > 0 && bilgi.size() <= resimDosyasiSiniri(yol);
}

} // namespace kavilo::okuma_sinirlari
