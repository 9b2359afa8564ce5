#pragma once

// The small previews that peers put into conversation records, decoded with bounds: the
// text must be strict Base64 of at most 256 KiB, the picture must declare at most
// 4096 × 4096 and 4 megapixels before anything is decoded, it is decoded at most 512
// pixels on its longer side and blurred (Gaussian, by three box passes). Meant for a
// worker thread: no widget, no shared state.

#include <QImage>
#include <QString>

namespace kavilo {

inline constexpr int kOnizlemeMetinSiniri = 256 * 1024;
inline constexpr int kOnizlemeKenar = 512;

// The decoded, blurred preview, or a null image for anything out of bounds.
QImage onizlemeCoz(const QString &base64, qreal sigma);
// Blurs an image in place (approximately Gaussian with `sigma`).
void onizlemeBulaniklastir(QImage &resim, qreal sigma);
// `resim` in the form a raster QPixmap keeps as it is: RGB32 when every pixel is opaque,
// else premultiplied ARGB32. Made on a worker, QPixmap::fromImage on the UI thread then
// neither scans its pixels for alpha nor copies them.
QImage pixmapBiciminde(QImage resim);

} // namespace kavilo
