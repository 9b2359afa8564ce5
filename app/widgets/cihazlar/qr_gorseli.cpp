/*
 * Turns a byte string into a QR picture held at one pixel per module, then enlarges it by whole
 * factors, either into a free-standing image or while a widget paints. Both ways share one
 * encoder, and a null image stands for "no code" all the way through, so empty or unencodable
 * input draws nothing.
 */
#include "widgets/cihazlar/qr_gorseli.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace kavilo {

namespace {

constexpr int kSessizBolge = 4;

QImage _birModulResim(const QByteArray &metin) {
  if (metin.isEmpty())
    return {};
  std::unique_ptr<QRcode, void (*)(QRcode *)> kod(
      QRcode_encodeData(int(metin.size()), reinterpret_cast<const unsigned char *>(metin.constData()), 0, QR_ECLEVEL_M),
      QRcode_free);
  if (!kod)
    return {};
  const int n = kod->width;
  const int kenar = n + 2 * kSessizBolge;
  QImage r(kenar, kenar, QImage::Format_Grayscale8);
  r.fill(255);
  for (int y = 0; y < n; ++y) {
    uchar *satir = r.scanLine(y + kSessizBolge);
    for (int x = 0; x < n; ++x)
      if (kod->data[y * n + x] & 1)
        satir[x + kSessizBolge] = 0;
  }
  return r;
}

} // namespace

QImage qrResmi(const QByteArray &metin, int modulPiksel) {
  const QImage r = _birModulResim(metin);
  if (r.isNull() || modulPiksel < 1)
    return {};
  return r.scaled(r.width() * modulPiksel, r.height() * modulPiksel, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

QrGorseli::QrGorseli(QWidget *ust) : QWidget(ust) { setMinimumSize(132, 132); }

void QrGorseli::metinAyarla(const QByteArray &metin) {
  resim_ = _birModulResim(metin);
  update();
}

void QrGorseli::solukAyarla(bool soluk) {
  soluk_ = soluk;
  update();
}

void QrGorseli::paintEvent(QPaintEvent *) {
  if (resim_.isNull())
    return;
  QPainter p(this);
  // A 21-module code is 29 across; a 264-pixel side gives 264 / 29 = 9 pixels per module, 261 in
  // all, set 1 pixel in. The floor of 1 avoids a zero-sized picture.
  const int modul = std::max(1, std::min(width(), height()) / resim_.width());
  const int kenar = modul * resim_.width();
  const QRect hedef((width() - kenar) / 2, (height() - kenar) / 2, kenar, kenar);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(hedef, resim_);
  if (soluk_)
    p.fillRect(hedef, QColor(255, 255, 255, 200));
}

} // namespace kavilo
