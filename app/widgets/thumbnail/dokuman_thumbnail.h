#pragma once

// The document tile: a domed background in the colour of the file's extension, the
// extension very large and faint behind ("DOSYA" without one), the extension again in
// bold white slightly above the centre ("?" without one) and, optionally, the name at
// the bottom on at most two lines.

#include <QColor>
#include <QWidget>

class QPainter;

namespace kavilo {

void dokumanThumbnailCiz(QPainter &p, const QRectF &alan, const QString &ad, bool adGoster, qreal yaricap = 0);

class DokumanThumbnail : public QWidget {
  Q_OBJECT
public:
  DokumanThumbnail(QString ad, bool adGoster, QWidget *ust = nullptr);
  // The tile colour of a name by its extension.
  static QColor zeminRengi(const QString &ad);

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString ad_;
  bool adGoster_;
};

} // namespace kavilo
