#include "widgets/dialoglar/alt_sayfa_kabi.h"

#include <QFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPromise>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kavilo {

AltSayfaKabi::AltSayfaKabi(QWidget *pencere, QWidget *icerik, bool tamBoy)
    : QWidget(pencere), icerik_(icerik), tamBoy_(tamBoy) {
  setObjectName(QStringLiteral("altSayfaKabi"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(pencere->rect());
  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("altSayfaKabiPaneli"));
  panel_->setAttribute(Qt::WA_StyledBackground);
  panel_->setStyleSheet(QStringLiteral("#altSayfaKabiPaneli{background:palette(window);"
                                       "border-top-left-radius:16px;border-top-right-radius:16px;}"));
  auto *v = new QVBoxLayout(panel_);
  v->setContentsMargins(16, 8, 16, 16);
  v->setSpacing(8);
  tutamak_ = new QWidget(panel_);
  tutamak_->setObjectName(QStringLiteral("altSayfaTutamak"));
  tutamak_->setFixedSize(36, 4);
  tutamak_->setAttribute(Qt::WA_StyledBackground);
  tutamak_->setStyleSheet(QStringLiteral("background:palette(mid);border-radius:2px;"));
  tutamak_->setCursor(Qt::SizeVerCursor);
  tutamak_->installEventFilter(this);
  v->addWidget(tutamak_, 0, Qt::AlignHCenter);
  icerik_->setParent(panel_);
  v->addWidget(icerik_, 1);
  pencere->installEventFilter(this);
  yerlestir(true);
  show();
  raise();
  setFocus();
}

AltSayfaKabi::~AltSayfaKabi() {
  if (!std::exchange(kapandi_, true))
    emit kapandi(false); // gone with its window: no result
}

AltSayfaKabi *AltSayfaKabi::tasiyan(QWidget *w) {
  for (QWidget *p = w; p; p = p->parentWidget())
    if (auto *k = qobject_cast<AltSayfaKabi *>(p))
      return k;
  return nullptr;
}

AltSayfaKabi *AltSayfaKabi::acik(const QWidget *pencere) {
  if (!pencere)
    return nullptr;
  const auto l = pencere->findChildren<AltSayfaKabi *>(Qt::FindDirectChildrenOnly);
  for (AltSayfaKabi *k : l)
    if (!k->kapandi_)
      return k;
  return nullptr;
}

void AltSayfaKabi::kapat(bool tamam) {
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

bool AltSayfaKabi::eventFilter(QObject *o, QEvent *e) {
  if (o == parent() && e->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    yerlestir(false);
  } else if (o == tutamak_) {
    // Dragging the handle down by a third of the panel dismisses the sheet.
    if (e->type() == QEvent::MouseButtonPress) {
      surukBaslangic_ = int(static_cast<QMouseEvent *>(e)->globalPosition().y());
      return true;
    }
    if (e->type() == QEvent::MouseButtonRelease && surukBaslangic_ >= 0) {
      const int dy = int(static_cast<QMouseEvent *>(e)->globalPosition().y()) - surukBaslangic_;
      surukBaslangic_ = -1;
      if (dy > panel_->height() / 3)
        kapat(false);
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

void AltSayfaKabi::yerlestir(bool kaydir) {
  const int w = std::min(width(), 720);
  const int enCok = tamBoy_ ? height() : height() * 2 / 3;
  const int h = std::min(panel_->sizeHint().height(), enCok);
  const QRect hedef((width() - w) / 2, height() - h, w, h);
  if (!kaydir) {
    panel_->setGeometry(hedef);
    return;
  }
  panel_->setGeometry(hedef.translated(0, h));
  auto *a = new QPropertyAnimation(panel_, "pos", this);
  a->setDuration(200);
  a->setEasingCurve(QEasingCurve::OutCubic);
  a->setEndValue(hedef.topLeft());
  a->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<bool> altSayfadaGoster(QWidget *baglam, QWidget *icerik, bool tamBoy) {
  if (!baglam || !baglam->window()) {
    delete icerik;
    co_return false;
  }
  auto vaat = std::make_shared<QPromise<bool>>();
  vaat->start();
  QFuture<bool> gelecek = vaat->future();
  auto *kab = new AltSayfaKabi(baglam->window(), icerik, tamBoy);
  // The page that opened it going first (closed meanwhile) takes the sheet along.
  if (baglam != baglam->window())
    QObject::connect(baglam, &QObject::destroyed, kab, [kab] { kab->kapat(false); });
  QObject::connect(kab, &AltSayfaKabi::kapandi, [vaat](bool tamam) {
    vaat->addResult(tamam);
    vaat->finish();
  });
  const bool sonuc = co_await gelecek;
  co_return sonuc;
}

} // namespace kavilo
