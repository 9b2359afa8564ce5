/*
 * Draws the icon from code at the requested size, so no image file is needed and each call returns
 * its own picture.
 */
#include "tema/uygulama_simgesi.h"

#include "tema/sakin_yuzey.h"

#include <QLinearGradient>
#include <QPainter>

namespace kavilo::tema {

QImage uygulamaSimgesiResmi(int boyut, qreal dpr) {
  // The buffer is in device pixels, the drawing below in logical ones: 32 at ratio 1.5 gives 48.
  QImage resim(qRound(boyut * dpr), qRound(boyut * dpr), QImage::Format_ARGB32_Premultiplied);
  resim.setDevicePixelRatio(dpr);
  resim.fill(Qt::transparent);
  {
    // The painter's scope ends before the return, so it has finished with the image by then.
    QPainter p(&resim);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, boyut, boyut);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, QColor(0x7C, 0x4D, 0xFF));
    g.setColorAt(1, QColor(0x00, 0xB8, 0xD4));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, boyut * 0.3, boyut * 0.3);
    QFont f;
    f.setFamilies(SakinYuzey::yaziAileleri());
    f.setPixelSize(qMax(6, int(boyut * 0.62)));
    f.setWeight(QFont::Black);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("K"));
  }
  return resim;
}

} // namespace kavilo::tema
