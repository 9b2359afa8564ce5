/*
 * Paints a balloon's button by copying a picture kept in QPixmapCache, so buttons that look alike
 * share one rendering. paintEvent asks resim() for the picture, and resim() settles colours and
 * font from kind and state, turns them into a key, and draws when that key is not found. Anything
 * new that alters the look must therefore enter the key and also cause an update(), as setTur and
 * event do for theirs.
 */
#include "ekranlar/iletisim/iletisim_balon_dugmesi.h"

#include "widgets/cizim_yardimcilari.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace kavilo {

IletisimBalonDugmesi::IletisimBalonDugmesi(QWidget *ust) : QPushButton(ust) {
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt send the HoverEnter and HoverLeave events that event() repaints on.
  setAttribute(Qt::WA_Hover);
}

void IletisimBalonDugmesi::setTur(BalonDugmesi tur) {
  if (tur_ == tur)
    return;
  // A round look has its kind's colour; the others look alike whatever their kind.
  const bool degisti = yuvarlak(tur_) || yuvarlak(tur);
  // degisti is worked out before this line because leaving a round kind needs a repaint as much as
  // entering one.
  tur_ = tur;
  if (degisti)
    update();
}

QPixmap IletisimBalonDugmesi::resim() const {
  const bool yuv = yuvarlak(tur_);
  const QPalette &pal = palette();
  const bool acik = isEnabled();
  const bool ustunde = acik && (underMouse() || isDown());
  const bool odak = hasFocus();
  QColor zemin, yazi;
  QFont f = font();
  if (yuv) {
    // As the round buttons always looked: their colour whether enabled or not.
    zemin = QColor::fromRgba(tur_ == BalonDugmesi::indir ? balon_renk::yesil : balon_renk::kirmizi);
    yazi = Qt::white;
    f.setPixelSize(16);
  } else if (!acik) {
    zemin = pal.color(QPalette::Disabled, QPalette::Highlight);
    yazi = pal.color(QPalette::Disabled, QPalette::ButtonText);
  } else {
    zemin = pal.color(QPalette::Active, QPalette::Highlight);
    yazi = pal.color(QPalette::Active, QPalette::HighlightedText);
    if (ustunde)
      zemin = widgets::karistir(zemin, yazi, 0.08);
  }
  const qreal dpr = devicePixelRatioF();
  const QSize boyut = size();
  // The key holds the resolved colours, not the states behind them, so a palette change leads to a
  // new picture. Font key and text go in through one arg call: a "%9" inside the text is not taken
  // for a place marker.
  const QString anahtar = QStringLiteral("kavilo-balon-dugmesi:%1:%2x%3:%4:%5:%6:%7:%8:%9")
                              .arg(yuv ? 1 : 0)
                              .arg(boyut.width())
                              .arg(boyut.height())
                              .arg(dpr, 0, 'f', 2)
                              .arg(zemin.rgba(), 8, 16)
                              .arg(yazi.rgba(), 8, 16)
                              .arg(odak ? 1 : 0)
                              .arg(f.key(), text());
  QPixmap pm;
  if (QPixmapCache::find(anahtar, &pm))
    return pm;
  // Rounded up so a fractional ratio loses no edge: 101 wide at 1.25 is 126.25, hence 127 pixels.
  pm = QPixmap(
      QSize(static_cast<int>(std::ceil(boyut.width() * dpr)), static_cast<int>(std::ceil(boyut.height() * dpr))));
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  {
    // The block ends the painter before the picture is cached and returned.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF alan(QPointF(0, 0), QSizeF(boyut));
    // A 36 by 36 round button gets radius 18, a circle; a 28 high one gets 14, fully rounded ends.
    const qreal yaricap = yuv ? std::min(alan.width(), alan.height()) / 2 : std::min<qreal>(14, alan.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(zemin);
    p.drawRoundedRect(alan, yaricap, yaricap);
    if (odak) {
      // The keyboard focus: a ring inside the edge, in the text's colour.
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(yazi, 2));
      p.drawRoundedRect(alan.adjusted(2, 2, -2, -2), std::max<qreal>(0, yaricap - 2), std::max<qreal>(0, yaricap - 2));
    }
    p.setFont(f);
    p.setPen(yazi);
    const QRect metinAlani = yuv ? rect() : rect().adjusted(6, 0, -6, 0);
    const QFontMetrics fm(f);
    p.drawText(metinAlani, Qt::AlignCenter,
               fm.horizontalAdvance(text()) > metinAlani.width()
                   ? fm.elidedText(text(), Qt::ElideRight, metinAlani.width())
                   : text());
  }
  QPixmapCache::insert(anahtar, pm);
  return pm;
}

void IletisimBalonDugmesi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawPixmap(0, 0, resim());
}

void IletisimBalonDugmesi::keyPressEvent(QKeyEvent *olay) {
  // Enter presses the button as Space does (it is no dialog's default button).
  if ((olay->key() == Qt::Key_Return || olay->key() == Qt::Key_Enter) && olay->modifiers() == Qt::NoModifier) {
    animateClick();
    return;
  }
  QPushButton::keyPressEvent(olay);
}

// update() merely queues the paint, so the base class handles the event first.
bool IletisimBalonDugmesi::event(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::HoverEnter:
  case QEvent::HoverLeave:
  case QEvent::FocusIn:
  case QEvent::FocusOut:
    update();
    break;
  default:
    break;
  }
  return QPushButton::event(olay);
}

} // namespace kavilo
