/*
 * Paints the palette as a wrapping grid of squares and reports a left click to the action given at
 * construction. Painting, hit testing and tooltips take their places from the same function of the
 * width, so they agree after a resize. The stored state is the current colour, and the marked
 * swatch is derived from it. A click leaves the mark alone: it moves when the owner passes the new
 * colour to `mevcutAyarla`.
 */
#include "tema/tema_renk_secici.h"

#include "tema/sakin_yuzey.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace kavilo {

namespace {

// A check mark in a square of `boyut` at `merkez`, as a stroked path.
QPainterPath onayYolu(const QPointF &merkez, qreal boyut) {
  // The mark is laid out on a 24 by 24 grid whose point (12, 12) falls on `merkez`; a size of 20
  // scales each grid unit to about 0.83.
  const qreal o = boyut / 24.0;
  const QPointF sol = merkez - QPointF(12 * o, 12 * o);
  QPainterPath p;
  p.moveTo(sol + QPointF(5.0 * o, 12.5 * o));
  p.lineTo(sol + QPointF(9.5 * o, 17.0 * o));
  p.lineTo(sol + QPointF(19.0 * o, 7.0 * o));
  return p;
}

void onayCiz(QPainter &p, const QPointF &merkez, qreal boyut, const QColor &renk, bool parlamali) {
  const QPainterPath yol = onayYolu(merkez, boyut);
  const qreal kalinlik = boyut / 24.0 * 2.6;
  if (parlamali) {
    // A soft white and black glow of about 3 pixels, so the grey mark reads on both halves.
    for (int i = 3; i >= 1; --i) {
      // The strokes go from wide to narrow, so the translucent layers pile up and the glow is
      // densest beside the mark. White reaches further out than black at each step.
      p.setPen(QPen(QColor(255, 255, 255, 40), kalinlik + 2.0 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(yol);
      p.setPen(QPen(QColor(0, 0, 0, 40), kalinlik + 1.2 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPath(yol);
    }
  }
  p.setPen(QPen(renk, kalinlik, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.drawPath(yol);
}

} // namespace

TemaRenkSecici::TemaRenkSecici(const QColor &mevcut, Eylem secildi, QWidget *ebeveyn)
    : QWidget(ebeveyn), mevcut_(mevcut), secildi_(std::move(secildi)) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void TemaRenkSecici::mevcutAyarla(const QColor &renk) {
  // An unchanged colour costs no repaint.
  if (renk == mevcut_)
    return;
  mevcut_ = renk;
  update();
}

// This is a nearest match, so a seed that is not in the palette still marks a swatch.
int TemaRenkSecici::seciliIndeks() const { return temaRenkPalettenEnYakinIndeks(mevcut_); }

// A row of n squares has n - 1 gaps; adding one gap to the width makes each column cost 50. So 290
// gives 300 / 50 = 6 columns and 289 gives 5. The lower limit of 1 keeps the callers from dividing
// by zero.
int TemaRenkSecici::sutunSayisi(int genislik) const { return std::max(1, (genislik + kAralik) / (kKare + kAralik)); }

int TemaRenkSecici::heightForWidth(int genislik) const {
  const int n = static_cast<int>(temaRenkPaleti().size());
  // Division rounded up: 12 swatches in 6 columns give 17 / 6 = 2 rows, which is 2 * 40 + 10 = 90
  // high.
  const int satir = (n + sutunSayisi(genislik) - 1) / sutunSayisi(genislik);
  return satir * kKare + (satir - 1) * kAralik;
}

QSize TemaRenkSecici::sizeHint() const {
  const int g = 6 * kKare + 5 * kAralik;
  return {g, heightForWidth(g)};
}

QSize TemaRenkSecici::minimumSizeHint() const { return {kKare, kKare}; }

QRect TemaRenkSecici::kareAlani(int indeks) const {
  // Swatches fill row by row. With 6 columns, index 7 is column 1 of row 1 and stands at (50, 50).
  const int sutun = sutunSayisi(width());
  return {(indeks % sutun) * (kKare + kAralik), (indeks / sutun) * (kKare + kAralik), kKare, kKare};
}

int TemaRenkSecici::kareAt(const QPoint &p) const {
  for (int i = 0; i < temaRenkPaleti().size(); ++i)
    if (kareAlani(i).contains(p))
      return i;
  // The gaps and the empty rest of a row belong to no swatch.
  return -1;
}

void TemaRenkSecici::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tema = SakinYuzey::gecerli();
  const auto &palet = temaRenkPaleti();
  const int secili = seciliIndeks();
  constexpr qreal yaricap = 9;
  for (int i = 0; i < palet.size(); ++i) {
    const QRectF alan = kareAlani(i);
    const QColor renk = palet[i].renk;
    const bool siyahBeyaz = i == 0;
    QPainterPath sekil;
    sekil.addRoundedRect(alan, yaricap, yaricap);
    p.setPen(Qt::NoPen);
    if (siyahBeyaz) {
      // Black above the diagonal from bottom-left to top-right, white below, hard edge.
      p.save();
      p.setClipPath(sekil);
      p.fillRect(alan, Qt::white);
      QPolygonF ucgen{alan.topLeft(), alan.topRight(), alan.bottomLeft()};
      p.setBrush(Qt::black);
      p.drawPolygon(ucgen);
      // Drops the clip and the black brush, so the border below is not cut off by the swatch's
      // shape.
      p.restore();
    } else {
      p.setBrush(renk);
      p.drawPath(sekil);
    }
    // The border lies inside the swatch.
    const qreal kalinlik = i == secili ? 3.0 : 1.0;
    const QColor kenar = i == secili ? tema.renkler.onSurface : QColor::fromRgba(0x42000000);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kenar, kalinlik));
    // A pen is centred on its line, so the line moves in by half the width. For the 3 wide border
    // that is 1.5 with a radius of 7.5, which puts the outer edge on the swatch's own radius of 9.
    const qreal y = kalinlik / 2;
    p.drawRoundedRect(alan.adjusted(y, y, -y, -y), yaricap - y, yaricap - y);
    if (i == secili) {
      if (siyahBeyaz)
        onayCiz(p, alan.center(), 20, QColor::fromRgba(0xFF9E9E9E), true);
      else
        onayCiz(p, alan.center(), 20, SakinYuzey::kontrastYazi(renk), false);
    }
  }
}

void TemaRenkSecici::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(e);
  const int i = kareAt(e->position().toPoint());
  // Calling an empty std::function would throw, so a picker without an action ignores the click.
  if (i < 0 || !secildi_)
    return;
  secildi_(i, temaRenkPaleti()[i]);
}

bool TemaRenkSecici::event(QEvent *e) {
  if (e->type() == QEvent::ToolTip) {
    auto *h = static_cast<QHelpEvent *>(e);
    const int i = kareAt(h->pos());
    // The swatch's rectangle limits the tip: it goes away once the pointer leaves that square.
    if (i >= 0)
      QToolTip::showText(h->globalPos(), temaRenkPaleti()[i].ad, this, kareAlani(i));
    else
      QToolTip::hideText();
    return true;
  }
  // The selected border takes its colour from the current theme, so it needs repainting with it.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
    update();
  return QWidget::event(e);
}

} // namespace kavilo
