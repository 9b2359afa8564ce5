/*
 * Swaps the shell area for a lock screen, in the same layout slot, while the app lock service
 * reports locked. The service's value drives one function that handles both directions, and the
 * existence of the lock screen object is itself the locked state. Locking hides the program's
 * other windows and remembers them, and an application-wide event filter catches windows shown
 * later; unlocking brings the remembered ones back. In the other direction, visibility changes of
 * the watched native window tell the service when the program goes to the background or returns.
 */
#include "kabuk/kilit_katmani.h"

#include "kabuk/tepsi_simgesi.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/kilit/kilit_ekrani.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDebug>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace kavilo {

namespace {

// The accessibility factory is a plain function without context, so it finds the layer of a root
// view through this list.
QList<QPointer<KilitKatmani>> &_katmanlar() {
  static QList<QPointer<KilitKatmani>> l;
  return l;
}

// The root view's node: while locked it leaves the shell area out, so a screen reader
// walking the tree meets the title bar and the lock screen only.
class KokErisimi final : public QAccessibleWidget {
public:
  KokErisimi(QWidget *w, KilitKatmani *k) : QAccessibleWidget(w, QAccessible::Client), k_(k) {}

  int childCount() const override { return static_cast<int>(cocuklar().size()); }
  QAccessibleInterface *child(int i) const override {
    const auto l = cocuklar();
    if (i < 0 || i >= l.size())
      return nullptr;
    return QAccessible::queryAccessibleInterface(l[i]);
  }
  int indexOfChild(const QAccessibleInterface *c) const override {
    if (!c)
      return -1;
    return static_cast<int>(cocuklar().indexOf(c->object()));
  }

private:
  // Built anew on each call, so count, index and lookup follow the current lock state. With a
  // title bar, shell and lock screen as children, a locked root reports 2 and the lock screen has
  // index 1.
  QList<QObject *> cocuklar() const {
    QList<QObject *> l;
    for (QObject *o : widget()->children()) {
      auto *w = qobject_cast<QWidget *>(o);
      if (!w || w->isWindow())
        continue;
      if (k_ && k_->kilitli() && w == k_->kabukAlani())
        continue;
      l.append(w);
    }
    return l;
  }
  QPointer<KilitKatmani> k_;
};

QAccessibleInterface *_erisimFabrikasi(const QString &, QObject *o) {
  auto *w = qobject_cast<QWidget *>(o);
  if (!w)
    return nullptr;
  // Only the parent of a layer gets the special node; null leaves other objects to Qt's remaining
  // factories.
  for (const auto &k : _katmanlar())
    if (k && k->parent() == w)
      return new KokErisimi(w, k);
  return nullptr;
}

bool _kilidinParcasi(QWidget *w, QWidget *ekran) {
  return ekran && (w == ekran || ekran->isAncestorOf(w));
}

} // namespace

void KilitKatmani::erisimFabrikasiKur() {
  static const bool kuruldu = [] {
    QAccessible::installFactory(&_erisimFabrikasi);
    return true;
  }();
  (void)kuruldu;
}

KilitKatmani::KilitKatmani(QWidget *kok, QVBoxLayout *duzen, QWidget *kabukAlani)
    : QObject(kok), kok_(kok), duzen_(duzen), kabukAlani_(kabukAlani) {
  _katmanlar().append(this);
  erisimFabrikasiKur();
  abonelik_ = UygulamaKilidiServisi::ornek().kilitli().dinle(this, [this](const bool &k) { uygula(k); });
  // The lock may already be on at construction. A repeated value is harmless because uygula
  // returns when the state already matches.
  if (UygulamaKilidiServisi::ornek().kilitli().deger())
    uygula(true);
}

KilitKatmani::~KilitKatmani() {
  _katmanlar().removeAll(QPointer<KilitKatmani>(this));
  qApp->removeEventFilter(this);
}

bool KilitKatmani::kilitli() const { return ekran_ != nullptr; }
KilitEkrani *KilitKatmani::kilitEkrani() const { return ekran_; }

void KilitKatmani::pencereBagla(QWidget *pencere) {
  pencere_ = pencere;
  // The handle is null until the native window exists, and then nothing is watched, so the call
  // has to come again after creation.
  QWindow *w = pencere ? pencere->windowHandle() : nullptr;
  if (izlenen_ == w)
    return;
  if (izlenen_)
    disconnect(izlenen_, nullptr, this, nullptr);
  izlenen_ = w;
  if (w)
    connect(w, &QWindow::visibilityChanged, this, &KilitKatmani::gorunurlukDegisti);
}

void KilitKatmani::gorunurlukDegisti(QWindow::Visibility v) {
  const bool uzakta = v == QWindow::Minimized || v == QWindow::Hidden;
  // Only crossings are reported: Minimized followed by Hidden notifies the service once, and
  // Maximized to FullScreen not at all.
  if (uzakta == uzakta_)
    return;
  uzakta_ = uzakta;
  if (uzakta)
    UygulamaKilidiServisi::ornek().arkaPlanaGecti();
  else
    UygulamaKilidiServisi::ornek().onePlanaGeldi();
}

void KilitKatmani::koy(QWidget *w) {
  if (!w || gizlenenler_.contains(QPointer<QWidget>(w)))
    return;
  gizlenenler_.append(w);
  w->hide();
}

void KilitKatmani::uygula(bool kilitli) {
  if (kilitli == (ekran_ != nullptr) || !kok_ || !kabukAlani_)
    return;
  // A popup that refuses to close ends the loop below, which would otherwise spin forever on the
  // same widget.
  if (kilitli) {
    // Menus close; other windows of the program go away until the unlock.
    while (QWidget *m = QApplication::activePopupWidget())
      if (!m->close())
        break;
    const auto pencereler = QApplication::topLevelWidgets();
    for (QWidget *w : pencereler) {
      // Windows already hidden are not recorded, so the unlock does not open them.
      if (w == kok_->window() || !w->isVisible())
        continue;
      const Qt::WindowType tur = w->windowType();
      if (tur == Qt::ToolTip || tur == Qt::Desktop)
        continue;
      koy(w);
    }
    // Messages laid over the window (children of it beside the root view) as well.
    if (QWidget *p = kok_->window(); p != kok_) {
      for (QObject *o : p->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && !w->isWindow() && w->isVisible() && !w->isAncestorOf(kok_) && w != kok_)
          koy(w);
      }
    }
    const QString ad = ayarlar ? ayarlar->kullaniciAdi() : QString();
    ekran_ = new KilitEkrani(ad, kok_);
    // With the shell at index 1 the lock screen takes 1 and the shell moves to 2; removing the
    // lock screen later restores the order.
    const int yer = duzen_->indexOf(kabukAlani_);
    kabukAlani_->setEnabled(false);
    kabukAlani_->hide();
    duzen_->insertWidget(yer < 0 ? duzen_->count() : yer, ekran_, 1);
    ekran_->show();
    ekran_->setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
    if (TepsiSimgesi *t = TepsiSimgesi::ornek())
      t->kilitAyarla(true);
    qInfo().noquote() << QStringLiteral("Kabuk: uygulama kilitlendi.");
    return;
  }
  qApp->removeEventFilter(this);
  QWidget *eski = ekran_;
  // Cleared before anything is shown again, so kilitli() is already false and hides still queued
  // by the event filter do nothing.
  ekran_ = nullptr;
  duzen_->removeWidget(eski);
  eski->hide();
  // Deferred, since the unlock may be running inside a call from the lock screen itself.
  eski->deleteLater();
  kabukAlani_->setEnabled(true);
  kabukAlani_->show();
  // The member list is emptied first, so showing these windows cannot change the list being
  // walked.
  const auto bekleyenler = std::exchange(gizlenenler_, {});
  for (const auto &w : bekleyenler)
    if (w)
      w->show();
  if (TepsiSimgesi *t = TepsiSimgesi::ornek())
    t->kilitAyarla(false);
  qInfo().noquote() << QStringLiteral("Kabuk: uygulama kilidi açıldı.");
  // Emitted last: listeners find the shell visible and the lock state cleared.
  emit acildi();
}

bool KilitKatmani::eventFilter(QObject *nesne, QEvent *olay) {
  if (olay->type() != QEvent::Show || !ekran_ || !kok_)
    return false;
  auto *w = qobject_cast<QWidget *>(nesne);
  if (!w || _kilidinParcasi(w, ekran_))
    return false;
  QWidget *p = kok_->window();
  bool kaldir = false;
  if (w->isWindow()) {
    const Qt::WindowType tur = w->windowType();
    // Popups whose parent belongs to the lock screen stay, such as a context menu of one of its
    // fields.
    kaldir = w != p && tur != Qt::ToolTip && tur != Qt::Desktop &&
             !(tur == Qt::Popup && w->parentWidget() && _kilidinParcasi(w->parentWidget(), ekran_));
  } else if (w->parentWidget() == p && w != kok_ && !w->isAncestorOf(kok_)) {
    kaldir = true; // a message laid over the window
  }
  if (kaldir) {
    // Hidden on the next turn: hiding inside its own show would leave it half shown.
    QPointer<QWidget> g(w);
    // The window may be deleted or the lock lifted before this runs, so both are checked again.
    QTimer::singleShot(0, this, [this, g] {
      if (g && ekran_)
        koy(g);
    });
  }
  return false;
}

} // namespace kavilo
