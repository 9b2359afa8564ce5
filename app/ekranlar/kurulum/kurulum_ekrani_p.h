#pragma once

// What the wizard's sources share: the small builders of its pages. Not for other screens.

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <Qt>

class QColor;
class QLabel;
class QPainter;
class QPushButton;
class QScrollArea;
class QWidget;

namespace kavilo {
struct KutuGolgesi;
} // namespace kavilo

namespace kavilo::kurulum_detay {

// A plain, wrapped text of `boyut` pixels.
QLabel *_metin(const QString &metin, qreal boyut, QWidget *ust, int kalinlik = 400, Qt::Alignment hiza = Qt::AlignLeft);
// A scroll area without frame or background, scrolling vertically.
QScrollArea *_kaydirma(QWidget *ust);
// The see-through content widget of such a scroll area.
QWidget *_icerik();
// Puts `ic` into `alan` in place of its old content, which is hidden and deleted later.
void _icerigiDegistir(QScrollArea *alan, QWidget *ic);
// A button with an object name and the pointing cursor.
QPushButton *_dugme(const QString &metin, const char *ad, QWidget *ust);

// The picture under a card of `boyut` at `dpr`: the card's face, rounded by 30 and inset
// by 4 at the sides, 2 at the top and 6 at the bottom, filled with `dolgu` over its
// `golgeler`. `ciz` gives the same pixels as drawing them at that size. A wide card is
// drawn narrow, since its columns between the rounded ends are all alike, and `ciz`
// stretches one of them across the middle.
class KartZemini {
public:
  KartZemini() = default;
  KartZemini(const QSize &boyut, qreal dpr, const QList<KutuGolgesi> &golgeler, const QColor &dolgu);
  // Draws it with its top-left corner at the origin.
  void ciz(QPainter &p) const;

private:
  QSize boyut_;
  int uc_ = 0; // the width of either end of the narrow picture, 0 when it is whole
  QImage resim_;
};

} // namespace kavilo::kurulum_detay
