/*
 * Builds a sheet as a child widget covering the whole window, places its panel at the foot and
 * shows it at once. An event filter watches the window for resizes and the content for layout
 * changes, and both lead back to yerlestir(). Every way of closing ends in one kapandi signal,
 * guarded by kapandi_, and altSayfaAc turns that signal into a finished future its coroutine waits
 * on.
 */
#include "widgets/dialoglar/alt_sayfa.h"

#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace kavilo {

AltSayfa::AltSayfa(QWidget *pencere, QWidget *icerik, bool uzun) : QWidget(pencere), icerik_(icerik), uzun_(uzun) {
  setObjectName(QStringLiteral("altSayfa"));
  // Closing deletes the sheet, and the content goes with it as its descendant.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(pencere->rect());
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("altSayfaPaneli"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(QStringLiteral(
      "#altSayfaPaneli{background:palette(window);border-top-left-radius:16px;border-top-right-radius:16px;}"));
  auto *v = new QVBoxLayout(panel_);
  v->setContentsMargins(0, 8, 0, 0);
  v->setSpacing(4);
  tutamak_ = new QWidget(panel_);
  tutamak_->setObjectName(QStringLiteral("altSayfaTutamak"));
  tutamak_->setFixedSize(42, 4);
  tutamak_->setAttribute(Qt::WA_StyledBackground);
  tutamak_->setStyleSheet(QStringLiteral("background:palette(mid);border-radius:2px;"));
  v->addWidget(tutamak_, 0, Qt::AlignHCenter);
  kaydirma_ = new QScrollArea(panel_);
  kaydirma_->setObjectName(QStringLiteral("altSayfaKaydirma"));
  kaydirma_->setFrameShape(QFrame::NoFrame);
  kaydirma_->setWidgetResizable(true);
  kaydirma_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma_->viewport()->setAutoFillBackground(false);
  icerik_->setAutoFillBackground(false);
  kaydirma_->setWidget(icerik_);
  v->addWidget(kaydirma_, 1);
  pencere->installEventFilter(this);
  icerik_->installEventFilter(this);
  yerlestir(true);
  show();
  raise();
  setFocus();
}

// When the window is destroyed without kapat(), the signal is sent from here, so a waiting
// altSayfaAc still ends.
AltSayfa::~AltSayfa() {
  if (!std::exchange(kapandi_, true))
    emit kapandi(); // gone with its window
}

AltSayfa *AltSayfa::tasiyan(const QWidget *w) {
  for (const QWidget *p = w; p; p = p->parentWidget())
    if (auto *k = qobject_cast<AltSayfa *>(const_cast<QWidget *>(p)))
      return k;
  return nullptr;
}

// In a window 1000 high a tall sheet gets 960; a short one wanting 300 gets 300, and one wanting
// 1200 is held to 960 and scrolls.
int AltSayfa::panelYuksekligi(int h, int istenen, bool uzun) {
  const int enCok = int(h * kUzunOran);
  if (uzun)
    return std::max(enCok, int(h * kEnAzOran));
  return std::clamp(istenen, 0, std::max(enCok, 0));
}

void AltSayfa::kapat() {
  // The flag is set before the signal, so a slot that calls kapat() again returns here and the
  // signal is not repeated.
  if (std::exchange(kapandi_, true))
    return;
  emit kapandi();
  QWidget::close();
}

void AltSayfa::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void AltSayfa::mousePressEvent(QMouseEvent *e) {
  // Presses the panel's children leave unhandled also travel up to here, so the position decides
  // whether the backdrop was hit.
  if (!panel_->geometry().contains(e->position().toPoint()))
    kapat();
}

void AltSayfa::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) {
    kapat();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool AltSayfa::eventFilter(QObject *o, QEvent *e) {
  if (o == parent() && e->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    yerlestir(false);
  } else if (o == icerik_ && e->type() == QEvent::LayoutRequest && !uzun_) {
    // A short sheet follows its content's height.
    QMetaObject::invokeMethod(
        this, [this] { yerlestir(false); }, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(o, e);
}

void AltSayfa::yerlestir(bool kaydir) {
  const int w = std::min(width(), kEnGenis);
  // 8 and 4 are the layout's top margin and spacing, and must change with them. With the bar's 4,
  // content of 300 asks for 316.
  const int istenen = 8 + 4 + tutamak_->height() + icerik_->sizeHint().height();
  const int h = panelYuksekligi(height(), istenen, uzun_);
  const QRect hedef((width() - w) / 2, height() - h, w, h);
  if (!kaydir) {
    panel_->setGeometry(hedef);
    return;
  }
  // The panel starts just below the window's edge. The animation has no start value, so it slides
  // from this position.
  panel_->setGeometry(hedef.translated(0, h));
  auto *a = new QPropertyAnimation(panel_, "pos", this);
  a->setDuration(200);
  a->setEasingCurve(QEasingCurve::OutCubic);
  a->setEndValue(hedef.topLeft());
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<bool> altSayfaAc(QWidget *baglam, QWidget *icerik, bool uzun) {
  if (!baglam || !baglam->window()) {
    // The content is taken over even when nothing opens, so the caller does not delete it in
    // either case.
    delete icerik;
    co_return false;
  }
  auto vaat = std::make_shared<QPromise<void>>();
  vaat->start();
  QFuture<void> gelecek = vaat->future();
  auto *sayfa = new AltSayfa(baglam->window(), icerik, uzun);
  // The lambda shares ownership of the promise, which keeps it alive for as long as the connection
  // exists.
  QObject::connect(sayfa, &AltSayfa::kapandi, [vaat] { vaat->finish(); });
  co_await gelecek;
  co_return true;
}

} // namespace kavilo
