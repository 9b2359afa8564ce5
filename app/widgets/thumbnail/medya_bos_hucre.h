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
// Its two layers, for a caller that keeps the background drawn once: everything but the
// file name (documents: the tile without it), then the name.
void medyaBosHucreZeminCiz(QPainter &p, const QRectF &alan, const QString &tur, const QString &dosyaAdi,
                           qreal yaricap = 0);
void medyaBosHucreAdCiz(QPainter &p, const QRectF &alan, const QString &dosyaAdi);
// Whether the background depends on the kind alone (not on the file name).
bool medyaBosHucreZeminiOrtak(const QString &tur);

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
