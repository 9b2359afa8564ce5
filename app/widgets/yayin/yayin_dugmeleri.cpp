/*
 * Builds the icons, round buttons and text lines of the casting controls. yayinIkonu() takes some
 * icons from the shared line icons and draws the rest itself into a pixmap. Both yayinDugmesi()
 * forms shape the button with _yuvarlakDugme() and differ in the colour: one paints the icon once,
 * the other hands temaliIkon() a function that redraws it in the colour asked for.
 * oynatDuraklatAyarla() is called again on a state change and swaps the icon, key and tooltip
 * together.
 */
#include "widgets/yayin/yayin_dugmeleri.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace kavilo {

namespace {

// The media glyphs, drawn as filled shapes in a 24-unit box.
void _yayinSekliCiz(QPainter &p, YayinIkonu i, qreal k, const QColor &renk) {
  p.setPen(Qt::NoPen);
  p.setBrush(renk);
  // Swapping the two x values turns the triangle round: the upright side is at x0 when it points
  // right and at x1 when it points left. `k` is pixels per unit, so at size 48 the play triangle
  // runs from 16 to 38.
  auto ucgen = [&](qreal x0, qreal x1, bool saga) {
    QPainterPath y;
    y.moveTo(k * (saga ? x0 : x1), k * 6);
    y.lineTo(k * (saga ? x1 : x0), k * 12);
    y.lineTo(k * (saga ? x0 : x1), k * 18);
    y.closeSubpath();
    p.drawPath(y);
  };
  switch (i) {
  case YayinIkonu::oynat:
    ucgen(8, 19, true);
    break;
  case YayinIkonu::duraklat:
    p.drawRect(QRectF(k * 7, k * 6, k * 3.5, k * 12));
    p.drawRect(QRectF(k * 13.5, k * 6, k * 3.5, k * 12));
    break;
  case YayinIkonu::durdur:
    p.drawRect(QRectF(k * 7, k * 7, k * 10, k * 10));
    break;
  case YayinIkonu::geri:
    ucgen(3, 12, false);
    ucgen(12, 21, false);
    break;
  case YayinIkonu::ileri:
    ucgen(3, 12, true);
    ucgen(12, 21, true);
    break;
  case YayinIkonu::otomatikSonraki:
    // Three list lines, at heights 6, 10 and 14 and 2 units thick, with the play triangle to their
    // right.
    for (int s = 0; s < 3; ++s)
      p.drawRect(QRectF(k * 3, k * (6 + 4 * s), k * 10, k * 2));
    ucgen(15, 21, true);
    break;
  // The remaining values are line icons, for which yayinIkonu() returns before it calls this.
  default:
    break;
  }
}

} // namespace

QIcon yayinIkonu(YayinIkonu i, const QColor &renk, int boyut) {
  switch (i) {
  case YayinIkonu::sesAzalt:
    return simgeIkonu(Simge::eksi, boyut, renk);
  case YayinIkonu::sesArtir:
    return simgeIkonu(Simge::arti, boyut, renk);
  case YayinIkonu::yayin:
    return simgeIkonu(Simge::yayin, boyut, renk);
  case YayinIkonu::yayinBagli:
    return simgeIkonu(Simge::yayinBagli, boyut, renk);
  case YayinIkonu::guc:
    return simgeIkonu(Simge::kapat, boyut, renk);
  case YayinIkonu::gecmis:
    return simgeIkonu(Simge::gecmis, boyut, renk);
  case YayinIkonu::hata:
    return simgeIkonu(Simge::hata, boyut, renk);
  default:
    break;
  }
  // Twice the pixels at a ratio of 2: the painter still works in `boyut` units, and the icon stays
  // sharp on dense screens.
  QPixmap pm(boyut * 2, boyut * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  _yayinSekliCiz(p, i, boyut / 24.0, renk);
  // Drawing has to be finished before the pixmap is handed to the icon.
  p.end();
  return QIcon(pm);
}

QLabel *yayinYazisi(QWidget *ust, const QString &ad, const QString &metin, bool kalin, qreal oran) {
  auto *l = new QLabel(metin, ust);
  l->setObjectName(ad);
  // Device names and titles may contain markup characters; as plain text they are shown literally.
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setBold(kalin);
  f.setPointSizeF(f.pointSizeF() * oran);
  l->setFont(f);
  return l;
}

namespace {

QToolButton *_yuvarlakDugme(QWidget *ust, const QString &anahtar, int cap) {
  auto *d = new QToolButton(ust);
  d->setObjectName(anahtar);
  d->setToolTip(AppL10n::t(anahtar));
  d->setAccessibleName(d->toolTip());
  d->setAutoRaise(true);
  d->setFixedSize(cap, cap);
  // Half the button, but not below 16: a button of 40 gets an icon of 20, one of 24 gets 16. The
  // corner radius below is half the width, which makes the hover background a circle.
  const int ikon = std::max(16, cap / 2);
  d->setIconSize(QSize(ikon, ikon));
  d->setStyleSheet(QStringLiteral("QToolButton{border-radius:%1px;border:none;}"
                                  "QToolButton:hover{background:rgba(128,128,128,60);}")
                       .arg(cap / 2));
  return d;
}

void _oynatDuraklatAdi(QToolButton *d, bool duraklatildi) {
  const QString anahtar = duraklatildi ? QStringLiteral("yayin_oynat") : QStringLiteral("yayin_duraklat");
  // Replaces the name given at creation by one that does not depend on the state, so the button
  // can be found in either; the property `anahtar` tells which action it offers now.
  d->setObjectName(QStringLiteral("yayin_oynat_duraklat"));
  d->setProperty("anahtar", anahtar);
  d->setToolTip(AppL10n::t(anahtar));
  d->setAccessibleName(d->toolTip());
}

// The button's icon `i` in the colour `renk` gives, drawn again on a theme switch.
void _temaliYayinIkonu(QToolButton *d, YayinIkonu i, SimgeRengi renk) {
  // The icon size is read now and kept in the function, so a later setIconSize() does not affect
  // redraws.
  temaliIkon(
      d, [i, boyut = d->iconSize().width()](const QColor &c) { return yayinIkonu(i, c, boyut); }, std::move(renk));
}

} // namespace

QToolButton *yayinDugmesi(QWidget *ust, const QString &anahtar, YayinIkonu i, const QColor &renk, int cap) {
  QToolButton *d = _yuvarlakDugme(ust, anahtar, cap);
  d->setIcon(yayinIkonu(i, renk, d->iconSize().width()));
  return d;
}

QToolButton *yayinDugmesi(QWidget *ust, const QString &anahtar, YayinIkonu i, SimgeRengi renk, int cap) {
  QToolButton *d = _yuvarlakDugme(ust, anahtar, cap);
  _temaliYayinIkonu(d, i, std::move(renk));
  return d;
}

void oynatDuraklatAyarla(QToolButton *d, bool duraklatildi, const QColor &renk) {
  _oynatDuraklatAdi(d, duraklatildi);
  // The icon shows what a click will do, not the current state: play while paused, pause while
  // playing.
  d->setIcon(yayinIkonu(duraklatildi ? YayinIkonu::oynat : YayinIkonu::duraklat, renk, d->iconSize().width()));
}

void oynatDuraklatAyarla(QToolButton *d, bool duraklatildi, SimgeRengi renk) {
  _oynatDuraklatAdi(d, duraklatildi);
  _temaliYayinIkonu(d, duraklatildi ? YayinIkonu::oynat : YayinIkonu::duraklat, std::move(renk));
}

} // namespace kavilo
