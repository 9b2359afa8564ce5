/*
 * Paints a two-segment switch and turns a left click into a change of the card title position. The
 * widget keeps no copy of the choice: secili() reads TemaServisi's notifier each time, a click
 * hands the new value to the service, and the subscription made in the constructor asks for the
 * repaint. Painting and hit testing both take their segments from bolumAlani, so they can't drift
 * apart.
 */
#include "tema/tema_stili_secici.h"

#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavilo {

namespace {

constexpr int kYukseklik = 40;
constexpr qreal kYaricap = 12;

// Vertical-align symbol of 18: a bar at the bottom with an arrow down onto it, or a bar
// at the top with an arrow up to it.
void hizalamaSimgesi(QPainter &p, const QRectF &kare, bool ust, const QColor &renk) {
  // The symbol is laid out on a 24 by 24 grid; in a square of 18 one unit is 0.75 and the stroke
  // 1.5 wide.
  const qreal o = kare.width() / 24.0;
  auto n = [&](qreal x, qreal y) { return kare.topLeft() + QPointF(x * o, y * o); };
  p.setPen(QPen(renk, 2 * o, Qt::SolidLine, Qt::FlatCap));
  const qreal cubukY = ust ? 4 : 20;
  p.drawLine(n(4, cubukY), n(20, cubukY));
  // The shaft starts one unit behind the tip (16 against 17, or 8 against 7), where the head is
  // exactly as wide as the stroke, so its flat end doesn't blunt the point.
  const qreal bas = ust ? 8 : 16, son = ust ? 20 : 3;
  p.drawLine(n(12, bas), n(12, son));
  QPainterPath ok;
  const qreal uc = ust ? 7 : 17, kanat = ust ? 11.5 : 12.5;
  ok.moveTo(n(12, uc));
  ok.lineTo(n(7.5, kanat));
  ok.lineTo(n(16.5, kanat));
  ok.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(renk);
  p.drawPath(ok);
}

QString bolumMetni(bool ustte) {
  return AppL10n::t(ustte ? QStringLiteral("tema_baslik_uste") : QStringLiteral("tema_baslik_alta"));
}

} // namespace

TemaStiliSecici::TemaStiliSecici(QWidget *ebeveyn) : QWidget(ebeveyn) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  abonelik_ = TemaServisi::baslikUstteNotifier().dinle(this, [this](const bool &) { update(); });
  // Another language changes the label widths, so the layout must ask for sizeHint again as well.
  dilAboneligi_ = AppL10n::dilNotifier().dinle(this, [this](const AppDil &) {
    updateGeometry();
    update();
  });
}

bool TemaStiliSecici::secili() const { return TemaServisi::baslikUstteNotifier().deger(); }

QRect TemaStiliSecici::bolumAlani(bool ustte) const {
  // The right segment takes the odd pixel: a width of 201 gives 100 and 101, without gap or
  // overlap.
  const int yari = width() / 2;
  return ustte ? QRect(yari, 0, width() - yari, height()) : QRect(0, 0, yari, height());
}

QSize TemaStiliSecici::sizeHint() const {
  const QFontMetricsF fm(SakinYuzey::gecerli().metinler.labelLarge.font());
  const qreal enGenis = std::max(fm.horizontalAdvance(bolumMetni(false)), fm.horizontalAdvance(bolumMetni(true)));
  // The segments are equally wide, so the longer label sets both: 60 wide gives 2 * (60 + 18 + 8 +
  // 32) = 236.
  return {static_cast<int>(2 * (enGenis + 18 + 8 + 2 * 16)), kYukseklik};
}

void TemaStiliSecici::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &tema = SakinYuzey::gecerli();
  const RenkSemasi &c = tema.renkler;
  const QRectF dis = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool ustte = secili();

  QPainterPath sekil;
  sekil.addRoundedRect(dis, kYaricap, kYaricap);
  // The selected segment is filled; there is no check mark.
  p.save();
  // The clip rounds the fill's outer corners; it is dropped before the outline, which it would cut
  // to its inner half.
  p.setClipPath(sekil);
  p.fillRect(bolumAlani(ustte), c.secondaryContainer);
  p.restore();
  p.setPen(QPen(c.outline, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(sekil);
  const qreal orta = width() / 2.0;
  p.drawLine(QPointF(orta, dis.top()), QPointF(orta, dis.bottom()));

  const MetinStili &stil = tema.metinler.labelLarge;
  const QFont f = stil.font();
  const QFontMetricsF fm(f);
  for (bool b : {false, true}) {
    const QRectF alan = bolumAlani(b);
    const QColor renk = b == ustte ? c.onSecondaryContainer : c.onSurface;
    // Symbol, gap and two margins of 12 take 50, so a segment of 80 leaves 30 for text.
    const QString metin = fm.elidedText(bolumMetni(b), Qt::ElideRight, std::max(0.0, alan.width() - 18 - 8 - 24));
    const qreal icerik = 18 + 8 + fm.horizontalAdvance(metin);
    const qreal x = alan.left() + std::max(12.0, (alan.width() - icerik) / 2);
    hizalamaSimgesi(p, QRectF(x, alan.center().y() - 9, 18, 18), b, renk);
    p.setPen(renk);
    p.setFont(f);
    p.drawText(QRectF(x + 26, alan.top(), alan.right() - x - 26, alan.height()), Qt::AlignVCenter | Qt::AlignLeft,
               metin);
  }
}

void TemaStiliSecici::mouseReleaseEvent(QMouseEvent *e) {
  // Letting go outside the widget cancels the click.
  if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
    return QWidget::mouseReleaseEvent(e);
  const bool ustte = bolumAlani(true).contains(e->position().toPoint());
  TemaServisi::kaydiBekleme(TemaServisi::baslikKonumuDegistir(ustte));
}

void TemaStiliSecici::changeEvent(QEvent *e) {
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange)
    update();
  QWidget::changeEvent(e);
}

} // namespace kavilo
