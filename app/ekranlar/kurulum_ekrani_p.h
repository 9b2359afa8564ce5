#pragma once

// What the wizard's sources share: the small builders of its pages. Not for other screens.

#include <QString>
#include <Qt>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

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

} // namespace kavilo::kurulum_detay
