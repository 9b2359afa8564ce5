/*
 * Puts an own title bar on the window and changes the window between normal, maximised and full
 * screen. The full-screen and maximise requests, from buttons, keys or a double click, become
 * operations in one queue that run one after another on a shared window pointer, which the bar
 * fills in when it is first shown. The resulting full-screen state goes out through one observable
 * value; the bar listens to it and hides itself while it is true. An event filter on the whole
 * application catches the shortcut keys and edge presses, whichever child widget they are meant
 * for.
 */
#include "kabuk/baslik_cubugu.h"

#include "cekirdek/gorev.h"
#include "kabuk/kabuk_cizim.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWindow>

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <deque>

namespace kavilo {

namespace {

// A QPointer, so it turns null when the window is destroyed; an operation still waiting in the
// queue then finds null and ends.
QPointer<QWidget> &_pencere() {
  static QPointer<QWidget> p;
  return p;
}

// Set on entering full screen and used up on leaving it, so that a window that was maximised
// before returns to maximised.
bool _tamEkranOncesiBuyuk = false;

// The queue: operations waiting, and whether one runs now.
std::deque<std::function<QCoro::Task<void>()>> &_bekleyenler() {
  static std::deque<std::function<QCoro::Task<void>()>> b;
  return b;
}
bool _calisiyor = false;

// Runs until the queue is empty, including operations added while one is suspended. The flag is
// set as soon as the function is called, since a QCoro task starts at once; later callers
// therefore only append.
QCoro::Task<void> _kuyruguIsle() {
  _calisiyor = true;
  while (!_bekleyenler().empty()) {
    // Kept in a local until its task ends: a lambda coroutine reads its captures from the closure
    // object, which must outlive it.
    auto islem = std::move(_bekleyenler().front());
    _bekleyenler().pop_front();
    // An operation that throws ends only itself. Without the catch the flag would stay true and no
    // later operation would ever start.
    try {
      auto g = islem();
      co_await g;
    } catch (...) {
    }
  }
  _calisiyor = false;
}

bool _tamMi(QWidget *p) { return p->windowState() & Qt::WindowFullScreen; }
bool _buyukMu(QWidget *p) { return p->windowState() & Qt::WindowMaximized; }

// One button of the bar: 40 × 34, hover colours of the theme, red for close.
class PencereBtn final : public QToolButton {
public:
  PencereBtn(Simge ikon, const QString &ipucu, bool tehlikeli, QWidget *ust)
      : QToolButton(ust), ikon_(ikon), tehlikeli_(tehlikeli) {
    setToolTip(ipucu);
    setFixedSize(40, BaslikCubugu::kYukseklik);
    setFocusPolicy(Qt::NoFocus);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tema &t = widgets::tema();
    const bool uzerinde = underMouse();
    QColor on = t.renkler.onSurface;
    if (uzerinde) {
      p.fillRect(rect(), tehlikeli_ ? QColor(0xD3, 0x2F, 0x2F) : widgets::enYuksekYuzey(t));
      if (tehlikeli_)
        on = Qt::white;
    }
    // Centres the 14-pixel icon: 13 + 14 + 13 = 40 across, 10 + 14 + 10 = 34 down.
    simgeCiz(p, ikon_, QRectF(13, 10, 14, 14), on);
  }
  bool event(QEvent *e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
      update();
    return QToolButton::event(e);
  }

private:
  Simge ikon_;
  bool tehlikeli_;
};

} // namespace

// Two edges together mean a corner. With an 800 × 600 window and a margin of 5, x from 0 to 4 is
// left and 795 to 799 is right, so (2, 598) gives left and bottom. A point in the middle gives no
// edge.
Qt::Edges pencereKenari(QPoint konum, QSize boyut, int pay) {
  Qt::Edges e;
  if (konum.x() < pay)
    e |= Qt::LeftEdge;
  if (konum.x() >= boyut.width() - pay)
    e |= Qt::RightEdge;
  if (konum.y() < pay)
    e |= Qt::TopEdge;
  if (konum.y() >= boyut.height() - pay)
    e |= Qt::BottomEdge;
  return e;
}

Gozlenebilir<bool> &pencereTamEkran() {
  static Gozlenebilir<bool> g(false);
  return g;
}

void tamEkranPenceresiAyarla(QWidget *pencere) { _pencere() = pencere; }
QWidget *tamEkranPenceresi() { return _pencere(); }

// Appends the operation, starts the queue if it is idle and returns once the operation has ended.
// An operation must not await another call of this function: the inner one would wait for the
// outer one to leave the queue, and neither would finish.
QCoro::Task<void> detail::pencereSirasi(std::function<QCoro::Task<void>()> islem) {
  // Shared because std::function needs a copyable closure and QPromise can only be moved.
  auto vaat = std::make_shared<QPromise<void>>();
  vaat->start();
  QFuture<void> bitti = vaat->future();
  _bekleyenler().push_back([islem = std::move(islem), vaat]() -> QCoro::Task<void> {
    // Finishes the promise in a destructor, so the waiting caller is released even when the
    // operation throws.
    struct Isaret {
      std::shared_ptr<QPromise<void>> v;
      ~Isaret() { v->finish(); }
    } isaret{vaat};
    auto g = islem();
    co_await g;
  });
  if (!_calisiyor)
    arkaPlandaBaslat(_kuyruguIsle(), QStringLiteral("Pencere"));
  // With an idle queue the operation may already have run to its end inside the call above.
  if (!bitti.isFinished())
    co_await bitti;
}

QCoro::Task<void> pencereTamEkranDegistir(std::optional<bool> deger) {
  auto g = detail::pencereSirasi([deger]() -> QCoro::Task<void> {
    QWidget *p = _pencere();
    if (!p)
      co_return;
    const bool simdi = _tamMi(p);
    // Without a value this toggles, judged when the operation runs and not when it was requested:
    // two quick requests switch on and then off again.
    const bool hedef = deger.value_or(!simdi);
    if (hedef == simdi) {
      pencereTamEkran().ayarla(simdi);
      co_return;
    }
    if (hedef) {
      // Read before the maximised state is cleared below; afterwards the answer would be lost.
      _tamEkranOncesiBuyuk = _buyukMu(p);
      if (_tamEkranOncesiBuyuk)
        p->setWindowState(p->windowState() & ~Qt::WindowMaximized);
      p->setWindowState((p->windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    } else {
      p->setWindowState(p->windowState() & ~Qt::WindowFullScreen);
      if (_tamEkranOncesiBuyuk) {
        _tamEkranOncesiBuyuk = false;
        p->setWindowState(p->windowState() | Qt::WindowMaximized);
      }
    }
    if (!p->isVisible())
      p->show();
    pencereTamEkran().ayarla(hedef);
    co_return;
  });
  co_await g;
}

// Does nothing in full screen, where the maximised state is kept aside for the return.
QCoro::Task<void> pencereBuyutKucult() {
  auto g = detail::pencereSirasi([]() -> QCoro::Task<void> {
    QWidget *p = _pencere();
    if (!p || _tamMi(p))
      co_return;
    if (_buyukMu(p))
      p->setWindowState(p->windowState() & ~Qt::WindowMaximized);
    else
      p->setWindowState(p->windowState() | Qt::WindowMaximized);
    co_return;
  });
  co_await g;
}

BaslikCubugu::BaslikCubugu(QWidget *ust) : QWidget(ust) {
  setAttribute(Qt::WA_StyledBackground, false);
  auto *satir = new QHBoxLayout(this);
  satir->setContentsMargins(10, 0, 0, 0);
  satir->setSpacing(0);
  auto *ikon = new QLabel(this);
  ikon->setPixmap(kabuk::uygulamaSimgesi(18, devicePixelRatioF()));
  ikon->setFixedSize(18, 18);
  // Lets presses on the icon fall through to the bar, so the window can be dragged from there too;
  // the name label does the same.
  ikon->setAttribute(Qt::WA_TransparentForMouseEvents);
  satir->addWidget(ikon);
  satir->addSpacing(8);
  ad_ = new QLabel(QStringLiteral("KAVILO"), this);
  QFont f = ad_->font();
  f.setPixelSize(12);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
  ad_->setFont(f);
  ad_->setAttribute(Qt::WA_TransparentForMouseEvents);
  ad_->setMinimumWidth(0);
  satir->addWidget(ad_);
  satir->addStretch(1); // the drag area: the bar itself
  auto ekle = [&](Simge s, const QString &ipucu, bool tehlikeli, std::function<void()> f) {
    auto *b = new PencereBtn(s, ipucu, tehlikeli, this);
    connect(b, &QToolButton::clicked, this, std::move(f));
    satir->addWidget(b);
    return b;
  };
  ekle(Simge::tamEkran, QStringLiteral("Penceresiz tam ekran (F11)"), false,
       [] { arkaPlandaBaslat(pencereTamEkranDegistir(true), QStringLiteral("Pencere")); });
  ekle(Simge::eksi, QStringLiteral("Küçült"), false, [this] { window()->showMinimized(); });
  ekle(Simge::kare, QStringLiteral("Büyüt / geri al"), false,
       [] { arkaPlandaBaslat(pencereBuyutKucult(), QStringLiteral("Pencere")); });
  ekle(Simge::kapat, QStringLiteral("Kapat"), true, [this] { window()->close(); });
  setFixedHeight(kYukseklik);
  qApp->installEventFilter(this);
  abonelik_ = pencereTamEkran().dinle(this, [this](const bool &tam) {
    if (tam != tamEkran_)
      tamEkranGoster(tam);
  });
}

BaslikCubugu::~BaslikCubugu() = default;

QSize BaslikCubugu::sizeHint() const { return {QWidget::sizeHint().width(), tamEkran_ ? 0 : kYukseklik}; }

void BaslikCubugu::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  pencereyeBaglan();
}

// Runs at every show but acts only when the top-level window has changed; the filter then moves
// from the old window to the new one.
void BaslikCubugu::pencereyeBaglan() {
  QWidget *p = window();
  if (izlenen_ == p)
    return;
  if (izlenen_)
    izlenen_->removeEventFilter(this);
  izlenen_ = p;
  _pencere() = p;
  p->installEventFilter(this);
  const bool tam = _tamMi(p);
  tamEkranGoster(tam);
  pencereTamEkran().ayarla(tam);
}

// The application-wide filter keeps working while the bar is hidden, so F11 and Escape still lead
// out of full screen.
void BaslikCubugu::tamEkranGoster(bool tam) {
  tamEkran_ = tam;
  setFixedHeight(tam ? 0 : kYukseklik);
  setVisible(!tam);
  update();
}

bool BaslikCubugu::eventFilter(QObject *nesne, QEvent *olay) {
  if (olay->type() == QEvent::KeyPress) {
    auto *k = static_cast<QKeyEvent *>(olay);
    // Holding F11 down would otherwise toggle again with each repeat.
    if (k->isAutoRepeat())
      return false;
    // Only keys meant for this window (not those of another top-level window).
    auto *w = qobject_cast<QWidget *>(nesne);
    if (!w || w->window() != window())
      return false;
    if (k->key() == Qt::Key_F11) {
      arkaPlandaBaslat(pencereTamEkranDegistir(), QStringLiteral("Pencere"));
      return true;
    }
    // Escape is taken only in full screen; otherwise it goes on to the focused widget.
    if (k->key() == Qt::Key_Escape && pencereTamEkran().deger()) {
      arkaPlandaBaslat(pencereTamEkranDegistir(false), QStringLiteral("Pencere"));
      return true;
    }
    return false;
  }
  // Without the system frame the window's edges resize it: a press within 5 logical
  // pixels of an edge starts a native resize (not while maximised or in full screen).
  if (olay->type() == QEvent::MouseButtonPress && izlenen_ && izlenen_->windowHandle()) {
    auto *m = static_cast<QMouseEvent *>(olay);
    auto *w = qobject_cast<QWidget *>(nesne);
    if (m->button() == Qt::LeftButton && w && w->window() == izlenen_ &&
        !(izlenen_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
      // The event's own position is relative to the child widget that was pressed, so the global
      // one is mapped to the window.
      const Qt::Edges kenar = pencereKenari(izlenen_->mapFromGlobal(m->globalPosition().toPoint()), izlenen_->size());
      if (kenar && izlenen_->windowHandle()->startSystemResize(kenar))
        return true;
    }
  }
  // Also catches changes made outside the queue, such as by the window manager, and passes them on
  // to the listeners.
  if (nesne == izlenen_ && olay->type() == QEvent::WindowStateChange) {
    const bool tam = _tamMi(izlenen_);
    if (tam != tamEkran_)
      tamEkranGoster(tam);
    pencereTamEkran().ayarla(tam);
  }
  return false;
}

void BaslikCubugu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const Tema &t = widgets::tema();
  p.fillRect(rect(), t.koyu() ? QColor(0x0E, 0x0E, 0x11) : QColor(0xFA, 0xFA, 0xFA));
  QPalette pal = ad_->palette();
  pal.setColor(QPalette::WindowText, t.renkler.onSurface);
  ad_->setPalette(pal);
}

// Hands the drag to the window system. A press at the window's edge does not get here if the event
// filter has already started a resize with it.
void BaslikCubugu::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton && window()->windowHandle()) {
    if (!window()->windowHandle()->startSystemMove())
      qInfo().noquote() << QStringLiteral("Pencere: sistem taşıması başlatılamadı.");
    olay->accept();
    return;
  }
  QWidget::mousePressEvent(olay);
}

void BaslikCubugu::mouseDoubleClickEvent(QMouseEvent *olay) {
  if (olay->button() == Qt::LeftButton) {
    arkaPlandaBaslat(pencereBuyutKucult(), QStringLiteral("Pencere"));
    olay->accept();
  }
}

} // namespace kavilo
