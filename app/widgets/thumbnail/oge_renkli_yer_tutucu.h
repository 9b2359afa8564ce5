#pragma once

// A coloured square with a white icon: the colour of the audio format when the file name
// has an extension, else the stable colour of the item key.

#include <QColor>
#include <QWidget>

#include "widgets/oge_cizim_araclari.h"

namespace kavilo {

QColor ogeRenkliYerTutucuRengi(const QString &anahtar, const QString &dosyaAdi);
void ogeRenkliYerTutucuCiz(QPainter &p, const QRectF &alan, const QString &anahtar, const QString &dosyaAdi,
                           OgeIkonu ikon, qreal ikonBoyutu, qreal yaricap = 0);

class OgeRenkliYerTutucu : public QWidget {
  Q_OBJECT
public:
  OgeRenkliYerTutucu(QString anahtar, QString dosyaAdi, OgeIkonu ikon, qreal ikonBoyutu, QWidget *ust = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString anahtar_, dosyaAdi_;
  OgeIkonu ikon_;
  qreal ikonBoyutu_;
};

} // namespace kavilo
