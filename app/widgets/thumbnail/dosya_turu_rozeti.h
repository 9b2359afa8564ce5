#pragma once

// The file-type badge: a file's lower-case extension in white 10 px bold on a small chip
// (corner radius 3) in the extension's colour at 92 % opacity, the text 4 px in from the
// sides and 1 px from the top and bottom. A name without an extension (no dot, or only a
// leading one as in ".gitignore") gets none: the badge takes no space. Painted with
// QPainter so that grids draw it per cell. UI thread.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace kavilo {

// The badge colour of a lower-case extension without its dot (#424242 for any other).
QColor dosyaTuruRozetiZemini(const QString &uzanti);

// Paints the badge with its bottom right corner at `sagAlt`; returns its box (empty
// without an extension).
QRectF dosyaTuruRozetiCiz(QPainter &p, const QPointF &sagAlt, const QString &dosyaAdi);
QSizeF dosyaTuruRozetiBoyutu(const QString &dosyaAdi);

// The badge as an element of its own, for layouts (grids paint it with the function).
class DosyaTuruRozeti : public QWidget {
public:
  explicit DosyaTuruRozeti(QString dosyaAdi, QWidget *ust = nullptr);
  static QColor zemin(const QString &uzanti) { return dosyaTuruRozetiZemini(uzanti); }
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString ad_;
};

} // namespace kavilo
