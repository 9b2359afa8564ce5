#pragma once

// HEIF/HEIC pictures through libheif, for the thumbnail service when no Qt image plugin
// reads them. The picture comes out upright: libheif applies the file's rotation and
// mirror boxes while decoding. Blocking; for workers. libheif is not linked: the first
// `oku` opens it (kKitaplikAdi); without it every `oku` gives a null image and one info
// line says why.

#include <QImage>
#include <QString>

namespace kavilo::heif {

// Whether the file starts with an ISO box header of a HEIF brand ("ftyp" + heic, mif1...).
bool dosyaMi(const QString &yol);

// The primary picture scaled so that its longer side is at most `kenar` (0 = its own
// size); a null image when the file cannot be decoded or declares more than
// `kEnBuyukKenar` pixels a side.
QImage oku(const QString &yol, int kenar);

inline constexpr int kEnBuyukKenar = 16384;

// The soname the build's <libheif/heif.h> belongs to (its major version).
inline constexpr const char *kKitaplikAdi = "libheif.so.1";

} // namespace kavilo::heif
