/*
 * Shows a dialog as a card floating on a dimmed window, and a selectable card that fades between
 * two looks. The dialog takes over the parent window's area when shown; its layout centres the
 * content, and painting, masking and the test for a press outside all follow the content's
 * geometry. The selectable card paints from oran_ alone, which gecis_ moves towards 0 or 1,
 * whereas secili_ changes at once.
 */
#include "widgets/dugmeler/secim_karti.h"

#include "tema/renk_islemleri.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/tema_renkleri.h"

#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

namespace {

constexpr qreal kDialogYuksekligi = 2.5;

} // namespace

PremiumDialogKabugu::PremiumDialogKabugu(QWidget *icerik, QWidget *ust) : QDialog(ust), icerik_(icerik) {
  setWindowFlag(Qt::FramelessWindowHint);
  // Without this the half-clear scrim would not let the window below show through.
  setAttribute(Qt::WA_TranslucentBackground);
  auto *d = new QGridLayout(this);
  // 20 px from the left and right, 24 px from the top and bottom; the card in the middle.
  d->setContentsMargins(kYanPay, kUstPay, kYanPay, kUstPay);
  // The content must not be null: it is used unchecked here and in the press, resize and paint
  // handlers.
  icerik_->setParent(this);
  // Centre alignment keeps the content at its own size instead of stretching it over the dialog,
  // which leaves an area beside it to press.
  d->addWidget(icerik_, 0, 0, Qt::AlignCenter);
}

void PremiumDialogKabugu::showEvent(QShowEvent *olay) {
  // The dialog covers its parent window: a press beside the card dismisses it.
  if (QWidget *p = parentWidget() ? parentWidget()->window() : nullptr)
    setGeometry(p->geometry());
  else
    resize(sizeHint());
  // QDialog places a dialog that has no position yet; setGeometry() above has already given one.
  QDialog::showEvent(olay);
}

void PremiumDialogKabugu::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton && !icerik_->geometry().contains(olay->position().toPoint())) {
    reject();
    return;
  }
  QDialog::mousePressEvent(olay);
}

void PremiumDialogKabugu::resizeEvent(QResizeEvent *olay) {
  QDialog::resizeEvent(olay);
  QPainterPath yol;
  // The layout has placed the content by now. The mask is in the content's own coordinates, hence
  // rect() and not geometry(), which paintEvent() uses for the surface behind it.
  yol.addRoundedRect(QRectF(icerik_->rect()), kYaricap, kYaricap);
  icerik_->setMask(QRegion(yol.toFillPolygon().toPolygon()));
}

void PremiumDialogKabugu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 82)); // the scrim over the window below
  const QRectF kutu = QRectF(icerik_->geometry());
  for (const widgets::Golge &g : widgets::golgeler(SakinYuzey::neonGolge(widgets::tema(), kDialogYuksekligi)))
    widgets::golgeCiz(p, kutu, kYaricap, g);
  p.setPen(Qt::NoPen);
  p.setBrush(widgets::tema().renkler.surface);
  p.drawRoundedRect(kutu, kYaricap, kYaricap);
}

SecimKarti::SecimKarti(bool secili, std::function<void()> dokun, QWidget *icerik, QWidget *ust)
    : QWidget(ust), secili_(secili), oran_(secili ? 1 : 0), dokun_(std::move(dokun)) {
  auto *d = new QVBoxLayout(this);
  d->setContentsMargins(6, 12, 6, 12);
  if (icerik)
    d->addWidget(icerik);
  setCursor(Qt::PointingHandCursor);
  gecis_.setDuration(180);
  // oran_ starts at its end value in the constructor, so the first paint shows no fade.
  connect(&gecis_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    oran_ = v.toReal();
    update();
  });
}

void SecimKarti::seciliAyarla(bool secili) {
  if (secili == secili_)
    return;
  secili_ = secili;
  gecis_.stop();
  // Starts from what is on screen: a change back at 0.4 runs from 0.4 to 0, again over the full
  // 180 ms.
  gecis_.setStartValue(oran_);
  gecis_.setEndValue(secili ? 1.0 : 0.0);
  gecis_.start();
}

// A release outside the card cancels the tap. The card does not select itself; that happens
// through seciliAyarla().
void SecimKarti::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()) && dokun_)
    dokun_();
}

void SecimKarti::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const RenkSemasi &r = widgets::tema().renkler;
  // Half of the 1.5 px border, so that the whole stroke falls inside the widget.
  const QRectF kutu = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  if (oran_ > 0)
    for (widgets::Golge g : widgets::golgeler(SakinYuzey::neonGolge(widgets::tema()))) {
      // `g` is a copy, so its alpha can be scaled: 0.4 becomes 0.2 halfway through the fade.
      g.renk.setAlphaF(g.renk.alphaF() * oran_);
      widgets::golgeCiz(p, kutu, kYaricap, g);
    }
  const QColor kapali = renk::opaklikla(r.surfaceContainerHighest.isValid() ? r.surfaceContainerHighest : r.surface, 0.5);
  const QColor acik = renk::opaklikla(r.primary, 0.12);
  // Over the page: the selected tint sits on the surface so the glow does not show through.
  p.setPen(Qt::NoPen);
  if (oran_ > 0) {
    QColor alt = r.surface;
    alt.setAlphaF(oran_);
    p.setBrush(alt);
    p.drawRoundedRect(kutu, kYaricap, kYaricap);
  }
  p.setBrush(renk::karistir(kapali, acik, oran_));
  QColor kenar = r.primary;
  // At 0 the border is fully transparent, so the same drawing call serves both states.
  kenar.setAlphaF(oran_);
  p.setPen(QPen(kenar, 1.5));
  p.drawRoundedRect(kutu, kYaricap, kYaricap);
}

} // namespace kavilo
