/*
 * Decodes a short Base64 picture into a blurred image and converts images to a form a pixmap can
 * take over. onizlemeCoz checks the text, then the size the picture declares, and only then
 * decodes, so the work is bounded before pixels are produced. The blur has just a horizontal pass
 * and turns the image a quarter so that its columns become rows. The functions share no state, and
 * a preview that fails a check comes back as a null image.
 */
#include "ekranlar/iletisim/iletisim_onizleme.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavilo {

namespace {

// One horizontal box pass of radius `r` over ARGB32 premultiplied rows.
void _kutuYatay(QImage &r, int yaricap) {
  const int w = r.width(), h = r.height();
  // The row is copied because p is overwritten from the left while the window still needs the old
  // pixels behind it.
  std::vector<QRgb> satir(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    auto *p = reinterpret_cast<QRgb *>(r.scanLine(y));
    std::copy(p, p + w, satir.begin());
    int t[4] = {0, 0, 0, 0};
    auto ekle = [&](QRgb c, int isaret) {
      t[0] += isaret * qAlpha(c);
      t[1] += isaret * qRed(c);
      t[2] += isaret * qGreen(c);
      t[3] += isaret * qBlue(c);
    };
    auto al = [&](int x) { return satir[static_cast<std::size_t>(std::clamp(x, 0, w - 1))]; };
    // Reads past an edge repeat the border pixel, so the divisor n holds for the whole row. With
    // radius 2 the first sum takes pixel 0 three times, then pixels 1 and 2.
    for (int x = -yaricap; x <= yaricap; ++x)
      ekle(al(x), 1);
    const int n = 2 * yaricap + 1;
    for (int x = 0; x < w; ++x) {
      p[x] = qRgba(t[1] / n, t[2] / n, t[3] / n, t[0] / n);
      // Sliding the window by one changes two pixels of the sum, so the cost per pixel does not
      // grow with the radius.
      ekle(al(x - yaricap), -1);
      ekle(al(x + yaricap + 1), 1);
    }
  }
}

QImage _cevir(const QImage &r) {
  QTransform t;
  t.rotate(90);
  return r.transformed(t);
}

} // namespace

void onizlemeBulaniklastir(QImage &resim, qreal sigma) {
  if (resim.isNull() || sigma <= 0)
    return;
  resim = resim.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Three box passes of width w approximate a Gaussian of sigma: w = sqrt(12σ²/3 + 1).
  const int yaricap = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
  // For sigma 2 the root is about 4.12, which gives radius 2 and a window of 5 pixels; a very
  // small sigma still gets radius 1.
  for (int yon = 0; yon < 2; ++yon) {
    for (int i = 0; i < 3; ++i)
      _kutuYatay(resim, yaricap);
    resim = _cevir(resim);
  }
  // Two quarter turns: turn back.
  resim = _cevir(_cevir(resim));
}

QImage pixmapBiciminde(QImage resim) {
  if (resim.isNull())
    return resim;
  if (!resim.hasAlphaChannel())
    return resim.format() == QImage::Format_RGB32 ? resim : std::move(resim).convertToFormat(QImage::Format_RGB32);
  QImage r = std::move(resim).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < r.height(); ++y) {
    const auto *p = reinterpret_cast<const QRgb *>(r.constScanLine(y));
    if (std::any_of(p, p + r.width(), [](QRgb c) { return qAlpha(c) != 255; }))
      return r;
  }
  // Opaque premultiplied pixels are RGB32 pixels as they stand.
  r.reinterpretAsFormat(QImage::Format_RGB32);
  return r;
}

QImage onizlemeCoz(const QString &base64, qreal sigma) {
  if (base64.isEmpty() || base64.size() > kOnizlemeMetinSiniri)
    return {};
  // Without the abort flag Qt skips invalid characters and decodes what is left.
  const auto sonuc = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (sonuc.decodingStatus != QByteArray::Base64DecodingStatus::Ok || sonuc.decoded.isEmpty())
    return {};
  QByteArray veri = sonuc.decoded;
  // The buffer points at veri and the reader at the buffer, so they must be declared in this order
  // to be destroyed in reverse.
  QBuffer tampon(&veri);
  tampon.open(QIODevice::ReadOnly);
  QImageReader okuyucu(&tampon);
  okuyucu.setDecideFormatFromContent(true);
  // The size is asked for before decoding; a format that cannot tell it gives an invalid size and
  // is refused. A picture of 4000 × 1000 is exactly at the pixel limit, passes, and is scaled to
  // 512 × 128.
  const QSize boyut = okuyucu.size();
  if (!boyut.isValid() || boyut.width() <= 0 || boyut.height() <= 0 || boyut.width() > 4096 || boyut.height() > 4096 ||
      qint64(boyut.width()) * boyut.height() > 4'000'000)
    return {};
  if (std::max(boyut.width(), boyut.height()) > kOnizlemeKenar)
    okuyucu.setScaledSize(boyut.scaled(kOnizlemeKenar, kOnizlemeKenar, Qt::KeepAspectRatio));
  QImage resim = okuyucu.read();
  if (resim.isNull())
    return {};
  // The blur follows the scaling, so sigma counts pixels of the reduced picture.
  onizlemeBulaniklastir(resim, sigma);
  return resim;
}

} // namespace kavilo
