/*
 * Watches the application's mouse presses for one widget's subtree and passes the matching ones to
 * the menu; it returns false on each path, so it never consumes an event.
 */
#include "widgets/tani/tani_sag_tik_sarmalayici.h"

#include "widgets/tani/tani_menusu.h"

#include <QApplication>
#include <QMouseEvent>

namespace kavilo {

TaniMasaustuSagTikSarmalayici::TaniMasaustuSagTikSarmalayici(QWidget *cocuk) : QObject(cocuk), cocuk_(cocuk) {
  qApp->installEventFilter(this);
}

TaniMasaustuSagTikSarmalayici::~TaniMasaustuSagTikSarmalayici() { qApp->removeEventFilter(this); }

bool TaniMasaustuSagTikSarmalayici::eventFilter(QObject *nesne, QEvent *olay) {
  if (olay->type() != QEvent::MouseButtonPress || !cocuk_ || !cocuk_->isVisible() || !suzgec_.yeni(nesne, olay))
    return false;
  // The cast holds because yeni accepts widget receivers only, so that test must stay ahead of it.
  auto *w = static_cast<QWidget *>(nesne);
  if (w != cocuk_ && !cocuk_->isAncestorOf(w))
    return false;
  auto *m = static_cast<QMouseEvent *>(olay);
  if (m->buttons() != Qt::RightButton || !(m->modifiers() & Qt::ShiftModifier))
    return false;
  TaniMenusu::baslat(cocuk_, cocuk_->window()->mapFromGlobal(m->globalPosition().toPoint()));
  return false;
}

} // namespace kavilo
