/*
 * Draws a document tile in layers: a coloured ground, the extension as a faint large word, the
 * same extension as a label and, on request, the file name. The widget only forwards its rectangle
 * and name to the free function, which other painters can call directly.
 */
#include "widgets/thumbnail/dokuman_thumbnail.h"

#include "tema/sakin_yuzey.h"
#include "widgets/bicimleyiciler.h"
#include "widgets/oge_cizim_araclari.h"

#include <QFontMetricsF>
#include <QPainter>

namespace kavilo {

void dokumanThumbnailCiz(QPainter &p, const QRectF &alan, const QString &ad, bool adGoster, qreal yaricap) {
  bombeliBoya(p, alan, dokumanZeminRengi(ad), yaricap);
  const QString uzanti = dokumanUzantisi(ad).toUpper();
  p.save();
  p.setClipRect(alan, Qt::IntersectClip);
  // The faint word behind, scaled to the tile's width.
  QFont buyuk = SakinYuzey::gecerli().metinler.headlineSmall.font();
  buyuk.setWeight(QFont::Black);
  buyuk.setPixelSize(100);
  const QString arka = uzanti.isEmpty() ? QStringLiteral("DOSYA") : uzanti;
  const qreal olculen = QFontMetricsF(buyuk).horizontalAdvance(arka);
  // Text width grows in proportion to the pixel size, so one measurement at 100 gives the size for
  // 86 % of the width: a word measuring 250 on a tile 100 wide gets 34.4, cut to 34 below.
  const qreal px = std::clamp<qreal>(100 * alan.width() * 0.86 / std::max<qreal>(1, olculen), 4, alan.height() * 0.7);
  buyuk.setPixelSize(std::max(4, static_cast<int>(px)));
  p.setFont(buyuk);
  p.setPen(QColor(255, 255, 255, 38));
  p.drawText(alan, Qt::AlignCenter, arka);
  // The label slightly above the centre.
  QFont etiket = buyuk;
  etiket.setWeight(QFont::Bold);
  etiket.setPixelSize(std::clamp(static_cast<int>(alan.width() * 0.16), 8, 28));
  // Centring in the top 86 % puts the label's middle at 43 % of the tile's height.
  const QRectF etiketAlani(alan.left(), alan.top(), alan.width(), alan.height() * 0.86);
  const QString yazi = uzanti.isEmpty() ? QStringLiteral("?") : uzanti;
  p.restore();
  metinCiz(p, etiketAlani.adjusted(4, 0, -4, 0), yazi, etiket, Qt::white, 1, false, true);
  if (adGoster) {
    QFont kucuk = SakinYuzey::gecerli().metinler.labelSmall.font();
    kucuk.setPixelSize(std::clamp(static_cast<int>(alan.width() * 0.075), 9, 12));
    // Only the part after the last slash is shown: "a/b.pdf" gives "b.pdf".
    metinCiz(p, alan.adjusted(6, 0, -6, -std::max<qreal>(5, alan.height() * 0.16)), ad.section(u'/', -1), kucuk,
             Qt::white, 2, true, true);
  }
}

DokumanThumbnail::DokumanThumbnail(QString ad, bool adGoster, QWidget *ust)
    : QWidget(ust), ad_(std::move(ad)), adGoster_(adGoster) {}

QColor DokumanThumbnail::zeminRengi(const QString &ad) { return dokumanZeminRengi(ad); }

void DokumanThumbnail::paintEvent(QPaintEvent *) {
  QPainter p(this);
  dokumanThumbnailCiz(p, rect(), ad_, adGoster_);
}

} // namespace kavilo
