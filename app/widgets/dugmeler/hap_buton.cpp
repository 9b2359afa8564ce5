/*
 * Combines a painted round surface with a transparent `QToolButton` of the same 40 px size laid
 * over it. The outer widget draws the background and border, while the inner button handles hover,
 * clicks and the menu.
 */
#include "widgets/dugmeler/hap_buton.h"

#include "widgets/krater_boyaci.h"
#include "widgets/tema_renkleri.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace kavilo {

HapButon::HapButon(Simge ikon, const QString &ipucu, std::function<void()> basildi, QWidget *ust)
    : QWidget(ust), ikon_(ikon) {
  setFixedSize(40, 40);
  dugme_ = new QToolButton(this);
  dugme_->setGeometry(0, 0, 40, 40);
  dugme_->setAutoRaise(true);
  dugme_->setToolTip(ipucu);
  dugme_->setStyleSheet(QStringLiteral("QToolButton{background:transparent;border:none;border-radius:20px;}"
                                       "QToolButton:hover{background:rgba(127,127,127,40);}"
                                       "QToolButton::menu-indicator{image:none;width:0;}"));
  // An empty function is left unconnected, as calling it would throw; the menu constructor relies
  // on this.
  if (basildi)
    connect(dugme_, &QToolButton::clicked, this, std::move(basildi));
  ikonTazele();
}

HapButon::HapButon(Simge ikon, const QString &ipucu, QMenu *menu, QWidget *ust)
    : HapButon(ikon, ipucu, std::function<void()>{}, ust) {
  // `setMenu` does not take ownership, so the menu's lifetime stays with the caller.
  dugme_->setMenu(menu);
  dugme_->setPopupMode(QToolButton::InstantPopup);
}

void HapButon::ikonTazele() {
  // The theme colour is drawn into the icon, so it must be made again when the palette or style
  // changes, which `event` sees to.
  dugme_->setIcon(simgeIkonu(ikon_, 19, widgets::tema().renkler.onSurface));
  dugme_->setIconSize(QSize(19, 19));
}

bool HapButon::event(QEvent *olay) {
  if (olay->type() == QEvent::PaletteChange || olay->type() == QEvent::StyleChange)
    ikonTazele();
  return QWidget::event(olay);
}

void HapButon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Tema &t = widgets::tema();
  const SadeTema s = SadeTema::al(t);
  KraterBoyaci k{20, s, false, s.yuzey};
  k.paint(p, size());
  p.setPen(QPen(s.kenarRengi, 1));
  // The half-pixel inset keeps the 1 px line inside the widget: centred on 0.5, it covers 0 to 1.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

} // namespace kavilo
