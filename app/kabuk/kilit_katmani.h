#pragma once

// The app lock's side of the root view: a real lock, not a cover.
//
// While `UygulamaKilidiServisi::kilitli()` is true the shell area (content, transfer
// panel and whatever later stands above them inside it) is hidden and disabled, and the
// lock screen stands in its place below the title bar, which keeps only the window's
// buttons. So no key, shortcut, focus, click or accessibility node reaches the shell:
// the root view's accessibility node lists the title bar and the lock screen only.
// Windows open when the lock came (dialogs, menus: menus close) are hidden and shown
// again on unlock; a window or a message shown over the window while locked is put away
// the same way. The tray offers show and quit only, and `Gezgin::kullanilabilirBaglam()`
// is null, so LAN approvals are answered no. `acildi` tells the root view to deliver
// what waited (server messages, the session renewal).
//
// It also reports the main window's lifecycle to the service: minimised or hidden
// (to the tray) is "gone to the background", shown again "back"; focus changes are
// nothing. UI thread only.

#include "cekirdek/akis.h"

#include <QObject>
#include <QPointer>
#include <QWindow>

class QVBoxLayout;
class QWidget;

namespace kavilo {

class KilitEkrani;

class KilitKatmani final : public QObject {
  Q_OBJECT
public:
  // `kok` is the root view, `duzen` its column, `kabukAlani` the part the lock hides.
  KilitKatmani(QWidget *kok, QVBoxLayout *duzen, QWidget *kabukAlani);
  ~KilitKatmani() override;

  bool kilitli() const;
  KilitEkrani *kilitEkrani() const;
  QWidget *kabukAlani() const { return kabukAlani_; }
  // The main window whose visibility is followed (the root view calls this when shown).
  void pencereBagla(QWidget *pencere);
  // The accessibility node of the root view follows the lock (installed once).
  static void erisimFabrikasiKur();

signals:
  void acildi();

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  void uygula(bool kilitli);
  void gorunurlukDegisti(QWindow::Visibility v);
  void koy(QWidget *w);

  QPointer<QWidget> kok_;
  QVBoxLayout *duzen_;
  QPointer<QWidget> kabukAlani_;
  QPointer<KilitEkrani> ekran_;
  QPointer<QWidget> pencere_;
  QPointer<QWindow> izlenen_;
  QList<QPointer<QWidget>> gizlenenler_;
  Abonelik abonelik_;
  bool uzakta_ = false;
};

} // namespace kavilo
