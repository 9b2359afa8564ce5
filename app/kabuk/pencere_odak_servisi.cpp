/*
 * Keeps a guarded pointer to one window and restores, shows, raises and activates it, or another
 * window passed in for that call.
 */
#include "kabuk/pencere_odak_servisi.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kavilo {

namespace {
// A QPointer turns null when its widget is destroyed, so a later oneGetir() returns early instead
// of touching a dead window.
QPointer<QWidget> &_pencere() {
  static QPointer<QWidget> p;
  return p;
}
} // namespace

void PencereOdakServisi::pencereAyarla(QWidget *pencere) { _pencere() = pencere; }

void PencereOdakServisi::oneGetir(QWidget *pencere) {
  QPointer<QWidget> p = pencere ? pencere : _pencere().data();
  if (!p)
    return;
  if (p->isMinimized())
    p->setWindowState((p->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (!p->isVisible())
    p->show();
  p->raise();
  p->activateWindow();
  // Whether the desktop gave the focus shows only a moment later.
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    QTimer::singleShot(200, p, [p] {
      if (p && !p->isActiveWindow())
        qInfo().noquote() << QStringLiteral("PencereOdak: masaüstü odağı vermedi (Wayland); pencere gösterildi.");
    });
}

} // namespace kavilo
