/*
 * Fills an area with a colour derived from the item and centres a white icon on it; the widget
 * paints itself through the same free function that other painters call.
 */
#include "widgets/thumbnail/oge_renkli_yer_tutucu.h"

#include "widgets/bicimleyiciler.h"
#include "widgets/bombeli_zemin.h"

#include <QPainter>

namespace kavilo {

// The item key matters only when the name has no extension, so files with the same extension share
// one colour whatever their keys.
QColor ogeRenkliYerTutucuRengi(const QString &anahtar, const QString &dosyaAdi) {
  const QString uzanti = uzantisi(dosyaAdi);
  return uzanti.isEmpty() ? ogeRenginiHesapla(anahtar) : sesUzantiRengi(uzanti);
}

void ogeRenkliYerTutucuCiz(QPainter &p, const QRectF &alan, const QString &anahtar, const QString &dosyaAdi,
                           OgeIkonu ikon, qreal ikonBoyutu, qreal yaricap) {
  bombeliBoya(p, alan, ogeRenkliYerTutucuRengi(anahtar, dosyaAdi), yaricap);
  // The icon shrinks to fit: a size of 32 in an area of 20 by 50 becomes 20.
  const qreal s = std::min({ikonBoyutu, alan.width(), alan.height()});
  ikonCiz(p, ikon, QRectF(alan.center().x() - s / 2, alan.center().y() - s / 2, s, s), Qt::white);
}

OgeRenkliYerTutucu::OgeRenkliYerTutucu(QString anahtar, QString dosyaAdi, OgeIkonu ikon, qreal ikonBoyutu, QWidget *ust)
    : QWidget(ust), anahtar_(std::move(anahtar)), dosyaAdi_(std::move(dosyaAdi)), ikon_(ikon), ikonBoyutu_(ikonBoyutu) {
}

void OgeRenkliYerTutucu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  ogeRenkliYerTutucuCiz(p, rect(), anahtar_, dosyaAdi_, ikon_, ikonBoyutu_);
}

} // namespace kavilo
