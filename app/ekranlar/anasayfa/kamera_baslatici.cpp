/*
 * Builds a floating camera button that keeps its own place in its parent's corner, without a
 * layout. The constructor fixes the size and starts watching the parent, the event filter repeats
 * the placing, and painting adds the ring over what the base class drew.
 */
#include "ekranlar/anasayfa/kamera_baslatici.h"

#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "servisler/kamera_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QEvent>
#include <QPainter>

namespace kavilo {

KameraBaslatici::KameraBaslatici(QWidget *ust)
    : SakinFab(
          simgeIkonu(Simge::kamera, 24, Qt::black),
          [this] { arkaPlandaBaslat(KameraServisi::ac(window()), QStringLiteral("Anasayfa")); },
          AppL10n::t(QStringLiteral("anasayfa_tooltip_kamera")), QString(), ust) {
  setObjectName(QStringLiteral("ana_kamera"));
  setFixedSize(sizeHint());
  if (ust)
    ust->installEventFilter(this);
  yerles();
}

void KameraBaslatici::yerles() {
  QWidget *ust = parentWidget();
  if (!ust)
    return;
  // the disc (not the shadow's room around it) keeps 16 px from the edges
  const int pay = golgePayi();
  move(ust->width() - kKenar - pay - int(cap), ust->height() - kKenar - pay - int(cap));
  raise();
}

bool KameraBaslatici::eventFilter(QObject *nesne, QEvent *olay) {
  // A resize moves the corner, and a child added later is stacked above the button, so both events
  // place it again and raise it.
  if (nesne == parentWidget() && (olay->type() == QEvent::Resize || olay->type() == QEvent::ChildAdded))
    yerles();
  // The parent's event is only observed here; the base class decides whether it goes on.
  return SakinFab::eventFilter(nesne, olay);
}

void KameraBaslatici::paintEvent(QPaintEvent *e) {
  SakinFab::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(widgets::tema().koyu() ? QColor(Qt::white) : QColor(Qt::black), kHalka));
  p.setBrush(Qt::NoBrush);
  // the ring lies inside the disc's edge
  p.drawEllipse(disk().adjusted(kHalka / 2, kHalka / 2, -kHalka / 2, -kHalka / 2));
}

} // namespace kavilo
