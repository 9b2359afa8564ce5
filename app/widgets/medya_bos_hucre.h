#pragma once

// The placeholder of an item without a picture: the document tile for documents; else a
// domed background with, centred, a play icon (video, #263238), the extension in bold
// capitals (audio, in the colour of its format) or an image outline (any other kind,
// #37474F); optionally the file name along the bottom.

#include <QWidget>

class QPainter;

namespace kavilo {

void medyaBosHucreCiz(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi, bool adGoster,
                      qreal yaricap = 0);

class MedyaBosHucre : public QWidget {
  Q_OBJECT
public:
  MedyaBosHucre(QString tur, QString dosyaAdi, bool adGoster, QWidget *ust = nullptr);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString tur_, dosyaAdi_;
  bool adGoster_;
};

} // namespace kavilo
