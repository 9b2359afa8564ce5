/*
 * Shows a content widget in a sheet laid over a whole window, and lets a coroutine wait for how it
 * closes. The constructor wraps the content in a panel, and one event filter watches the window,
 * the drag handle and a scrolling content for what should move or close the sheet. `yerlestir`
 * sets the panel's place both on opening and on later changes. `kapandi_` makes the closing signal
 * go out once, from `kapat` or from the destructor, and that signal fulfils the promise
 * `altSayfadaGoster` waits on.
 */
#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace kavilo {

AltSayfaSecenekleri AltSayfaSecenekleri::kaydirilan(AltSayfaBoyu boy) {
  return {.boy = boy, .kaydirmali = true, .duranCubuk = true, .enGenis = 600, .acanlaKapanir = false};
}

AltSayfaKabi::AltSayfaKabi(QWidget *pencere, QWidget *icerik, AltSayfaSecenekleri secenekler)
    : QWidget(pencere), secenekler_(secenekler), icerik_(icerik) {
  setObjectName(QStringLiteral("altSayfaKabi"));
  // `QWidget::close()` in `kapat` therefore also schedules the deletion, so a pointer to the sheet
  // must not be kept past its closing.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(pencere->rect());
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("altSayfaKabiPaneli"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(QStringLiteral("#altSayfaKabiPaneli{background:palette(window);"
                                       "border-top-left-radius:16px;border-top-right-radius:16px;}"));
  auto *v = new QVBoxLayout(panel_);
  if (secenekler_.kaydirmali) {
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(4);
  } else {
    v->setContentsMargins(16, 8, 16, 16);
    v->setSpacing(8);
  }
  tutamak_ = new QWidget(panel_);
  tutamak_->setObjectName(QStringLiteral("altSayfaTutamak"));
  tutamak_->setFixedSize(secenekler_.duranCubuk ? QSize(42, 4) : QSize(36, 4));
  tutamak_->setAttribute(Qt::WA_StyledBackground);
  tutamak_->setStyleSheet(QStringLiteral("background:palette(mid);border-radius:2px;"));
  if (!secenekler_.duranCubuk) {
    tutamak_->setCursor(Qt::SizeVerCursor);
    tutamak_->installEventFilter(this);
  }
  v->addWidget(tutamak_, 0, Qt::AlignHCenter);
  if (secenekler_.kaydirmali) {
    kaydirma_ = new QScrollArea(panel_);
    kaydirma_->setObjectName(QStringLiteral("altSayfaKaydirma"));
    kaydirma_->setFrameShape(QFrame::NoFrame);
    kaydirma_->setWidgetResizable(true);
    kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kaydirma_->viewport()->setAutoFillBackground(false);
    icerik_->setAutoFillBackground(false);
    kaydirma_->setWidget(icerik_);
    v->addWidget(kaydirma_, 1);
    // The content is watched only in this mode; without a scroll area, a change in its size hint
    // does not move the panel.
    icerik_->installEventFilter(this);
  } else {
    icerik_->setParent(panel_);
    v->addWidget(icerik_, 1);
  }
  pencere->installEventFilter(this);
  // Placed before `show()`, so the panel is already below the lower edge when the sheet first
  // appears.
  yerlestir(true);
  show();
  raise();
  setFocus();
}

AltSayfaKabi::~AltSayfaKabi() {
  // The connections still hold here, since QObject drops them in its own destructor, so a waiting
  // `altSayfadaGoster` ends with false. After `kapat` the flag is set and nothing is sent twice.
  if (!std::exchange(kapandi_, true))
    emit kapandi(false); // gone with its window: no result
}

AltSayfaKabi *AltSayfaKabi::tasiyan(const QWidget *w) {
  for (const QWidget *p = w; p; p = p->parentWidget())
    if (auto *k = qobject_cast<AltSayfaKabi *>(const_cast<QWidget *>(p)))
      return k;
  return nullptr;
}

AltSayfaKabi *AltSayfaKabi::acik(const QWidget *pencere) {
  if (!pencere)
    return nullptr;
  const auto l = pencere->findChildren<AltSayfaKabi *>(Qt::FindDirectChildrenOnly);
  // A closed sheet stays a child of the window until its deferred deletion runs, so closed ones
  // are passed over.
  for (AltSayfaKabi *k : l)
    if (!k->kapandi_)
      return k;
  return nullptr;
}

// For h = 900 and a wish of 880, `kisa` gives 600, `sigan` 864 and `tamBoy` 880; `uzun` gives 864
// whatever the wish.
int AltSayfaKabi::panelYuksekligi(int h, int istenen, AltSayfaBoyu boy) {
  const int uzun = int(h * AltSayfaSecenekleri::kUzunOran);
  if (boy == AltSayfaBoyu::uzun)
    return std::max(uzun, int(h * AltSayfaSecenekleri::kEnAzOran));
  const int enCok = boy == AltSayfaBoyu::kisa ? h * 2 / 3 : boy == AltSayfaBoyu::tamBoy ? h : uzun;
  // The upper bound is kept at 0 or more because `std::clamp` needs its bounds in order; a
  // negative wish becomes 0.
  return std::clamp(istenen, 0, std::max(enCok, 0));
}

void AltSayfaKabi::kapat(bool tamam) {
  // The flag is set before the signal, so a slot that calls `kapat` again changes nothing: the
  // first result counts.
  if (std::exchange(kapandi_, true))
    return;
  emit kapandi(tamam);
  QWidget::close();
}

void AltSayfaKabi::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void AltSayfaKabi::mousePressEvent(QMouseEvent *e) {
  // A press that no child of the panel takes travels up to the sheet, so its position has to be
  // checked before it counts as a click outside.
  if (!panel_->geometry().contains(e->position().toPoint()))
    kapat(false);
}

void AltSayfaKabi::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    kapat(false);
    return;
  }
  QWidget::keyPressEvent(e);
}

// The filter sees the content's layout request before the content has handled it, so the new
// placement is queued and measures afterwards. With `this` as the context, the queued call is
// dropped if the sheet is destroyed first.
bool AltSayfaKabi::eventFilter(QObject *o, QEvent *e) {
  if (o == parent() && e->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    yerlestir(false);
  } else if (o == icerik_ && e->type() == QEvent::LayoutRequest && secenekler_.boy != AltSayfaBoyu::uzun) {
    // A scrolling sheet that fits its content follows the content's height.
    QMetaObject::invokeMethod(
        this, [this] { yerlestir(false); }, Qt::QueuedConnection);
  } else if (o == tutamak_) {
    // Dragging the handle down by a third of the panel dismisses the sheet.
    if (e->type() == QEvent::MouseButtonPress) {
      surukBaslangic_ = int(static_cast<QMouseEvent *>(e)->globalPosition().y());
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && surukBaslangic_ >= 0) {
      // Only the press and release points count, in global coordinates. With a panel 600 high, a
      // release 200 px lower leaves the sheet open and 201 px closes it.
      const int dy = int(static_cast<QMouseEvent *>(e)->globalPosition().y()) - surukBaslangic_;
      surukBaslangic_ = -1;
      if (dy > panel_->height() / 3)
        kapat(false);
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

int AltSayfaKabi::istenenYukseklik() const {
  if (!kaydirma_)
    return panel_->sizeHint().height();
  // The scroll area's own hint is capped; the content's tells what it wants.
  const QMargins m = panel_->layout()->contentsMargins();
  // The spacing counts once, as the layout holds two items. With an upper margin of 8, spacing 4,
  // a handle of 4 and content of 300, the wish is 316.
  return m.top() + m.bottom() + panel_->layout()->spacing() + tutamak_->height() + icerik_->sizeHint().height();
}

void AltSayfaKabi::yerlestir(bool kaydir) {
  const int w = std::min(width(), secenekler_.enGenis);
  const int h = panelYuksekligi(height(), istenenYukseklik(), secenekler_.boy);
  // Centred and resting on the lower edge: a 1000 × 900 window with a 600 wide, 600 high panel
  // gives x = 200, y = 300.
  const QRect hedef((width() - w) / 2, height() - h, w, h);
  if (!kaydir) {
    panel_->setGeometry(hedef);
    return;
  }
  panel_->setGeometry(hedef.translated(0, h));
  // No start value is set, so the slide begins at the position just given, one panel height below
  // the target. Only the position is animated; the size is final from the start.
  auto *a = new QPropertyAnimation(panel_, "pos", this);
  a->setDuration(200);
  a->setEasingCurve(QEasingCurve::OutCubic);
  a->setEndValue(hedef.topLeft());
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, AltSayfaSecenekleri secenekler) {
  if (!baglam || !baglam->window()) {
    // The content was handed over with the call, so it is freed even though no sheet takes it.
    delete icerik;
    co_return false;
  }
  auto vaat = std::make_shared<QPromise<bool>>();
  vaat->start();
  QFuture<bool> gelecek = vaat->future();
  // When the context is the window itself, no extra connection is needed: the sheet is its child
  // and reports from its destructor.
  auto *kab = new AltSayfaKabi(baglam->window(), icerik, secenekler);
  // The page that opened it going first (closed meanwhile) takes the sheet along.
  if (secenekler.acanlaKapanir && baglam != baglam->window())
    QObject::connect(baglam, &QObject::destroyed, kab, [kab] { kab->kapat(false); });
  // The connection lasts as long as the sheet, so the destructor's signal still arrives, and the
  // lambda shares ownership of the promise until then. `kapandi` comes once, so the promise is
  // finished once.
  QObject::connect(kab, &AltSayfaKabi::kapandi, [vaat](bool tamam) {
    vaat->addResult(tamam);
    vaat->finish();
  });
  const bool sonuc = co_await gelecek;
  co_return sonuc;
}

QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, bool tamBoy) {
  return altSayfadaGoster(baglam, icerik,
                          AltSayfaSecenekleri{.boy = tamBoy ? AltSayfaBoyu::tamBoy : AltSayfaBoyu::kisa});
}

} // namespace kavilo
