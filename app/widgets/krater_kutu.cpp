/*
 * Paints a framed box in layers and hosts an optional child inside it. The paint handler draws the
 * box first and an active ripple over it. A ripple object is created only when a tap action is
 * given, and the mouse handlers use its presence to decide whether to react; they still pass the
 * event on to QWidget.
 */
#include "widgets/krater_kutu.h"

#include "widgets/cizim_yardimcilari.h"
#include "widgets/krater_boyaci.h"
#include "widgets/tema_renkleri.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

void kraterKutuCiz(QPainter &p, const QRectF &kutu, qreal yaricap, bool secili) {
  const Tema &t = widgets::tema();
  const SadeTema sade = SadeTema::al(t);
  const KutuGolgesi g = sade.disGolge();
  // The shadow comes first so that the fill covers the part of it under the box.
  widgets::golgeCiz(p, kutu, yaricap, {g.renk, g.kayma, g.bulaniklik, g.yayilma});
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(secili ? sade.seciliYuzey : sade.yuzey);
  p.drawRoundedRect(kutu, yaricap, yaricap);
  p.restore();
  p.save();
  // KraterBoyaci paints from (0, 0), so the origin moves to the box's corner.
  p.translate(kutu.topLeft());
  KraterBoyaci{yaricap, sade, secili, std::nullopt}.paint(p, kutu.size());
  p.restore();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(sade.kenarRengi, 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel inwards keeps the whole 1 px stroke within the box.
  p.drawRoundedRect(kutu.adjusted(0.5, 0.5, -0.5, -0.5), yaricap, yaricap);
  p.restore();
}

KraterKutu::KraterKutu(QWidget *icerik, qreal yaricap, QMargins ic, bool secili, std::function<void()> dokunma,
                       QWidget *ust)
    : QWidget(ust), yaricap_(yaricap), secili_(secili), dokunma_(std::move(dokunma)) {
  auto *duzen = new QVBoxLayout(this);
  duzen->setContentsMargins(ic);
  // The inner corner radius shrinks by the larger of the left and top insets: radius 12 with
  // insets 8 and 4 gives 4. It stops at 0 when the inset exceeds the radius.
  auto *kap = new widgets::YuvarlakKap(std::max<qreal>(0, yaricap - std::max(ic.left(), ic.top())), this);
  duzen->addWidget(kap);
  auto *icDuzen = new QVBoxLayout(kap);
  icDuzen->setContentsMargins(0, 0, 0, 0);
  if (icerik)
    icDuzen->addWidget(icerik);
  if (dokunma_) {
    dalga_ = new widgets::Dalga(this);
    setCursor(Qt::PointingHandCursor);
  }
}

void KraterKutu::seciliAyarla(bool secili) {
  if (secili_ == secili)
    return;
  secili_ = secili;
  update();
}

void KraterKutu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  kraterKutuCiz(p, QRectF(rect()).adjusted(1, 1, -1, -1), yaricap_, secili_);
  if (dalga_ && dalga_->etkin()) {
    QPainterPath sekil;
    sekil.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), yaricap_, yaricap_);
    dalga_->ciz(p, sekil, QColor(0, 0, 0, 30));
  }
}

void KraterKutu::mousePressEvent(QMouseEvent *e) {
  if (dalga_ && e->button() == Qt::LeftButton)
    dalga_->basildi(e->position(), rect());
  QWidget::mousePressEvent(e);
}

void KraterKutu::mouseReleaseEvent(QMouseEvent *e) {
  if (dalga_ && e->button() == Qt::LeftButton) {
    dalga_->birakildi();
    // Sliding off the box before letting go cancels the tap, though the ripple is released either
    // way.
    if (rect().contains(e->position().toPoint()) && dokunma_)
      dokunma_();
  }
  QWidget::mouseReleaseEvent(e);
}

} // namespace kavilo
