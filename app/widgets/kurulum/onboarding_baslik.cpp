#include "widgets/kurulum/onboarding_baslik.h"

#include "tema/sakin_yuzey.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kavilo {

namespace {
OnboardingBaslik::SimgeKaynagi &_kaynak() {
  static OnboardingBaslik::SimgeKaynagi k;
  return k;
}

// The icon with corners rounded by 0.28 of its size.
QPixmap _yuvarlakSimge(int boyut, qreal dpr) {
  if (!_kaynak())
    return {};
  const QPixmap ham = _kaynak()(boyut, dpr);
  if (ham.isNull())
    return {};
  QPixmap p(QSize(boyut, boyut) * dpr);
  p.setDevicePixelRatio(dpr);
  p.fill(Qt::transparent);
  QPainter r(&p);
  r.setRenderHint(QPainter::Antialiasing);
  r.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath yol;
  yol.addRoundedRect(QRectF(0, 0, boyut, boyut), 0.28 * boyut, 0.28 * boyut);
  r.setClipPath(yol);
  r.drawPixmap(QRect(0, 0, boyut, boyut), ham);
  return p;
}

// The ease-in-out curve of the setup's movements (cubic Bézier 0.42, 0, 0.58, 1).
QEasingCurve _girisCikis() {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
  return e;
}

} // namespace

void OnboardingBaslik::simgeKaynagiAyarla(SimgeKaynagi kaynak) { _kaynak() = std::move(kaynak); }

OnboardingBaslik::OnboardingBaslik(bool kompakt, QWidget *ust)
    : QWidget(ust), kompakt_(kompakt), kompaktlik_(kompakt ? 1 : 0) {
  setObjectName(QStringLiteral("onboarding_baslik"));
  // The row is placed by hand (`yerlestir`), so that its placement can move.
  satirKutusu_ = new QWidget(this);
  satirKutusu_->setObjectName(QStringLiteral("onboarding_satir"));
  satir_ = new QHBoxLayout(satirKutusu_);
  simge_ = new QLabel(satirKutusu_);
  simge_->setObjectName(QStringLiteral("onboarding_simge"));
  ad_ = new QLabel(QStringLiteral("KAVILO"), satirKutusu_);
  ad_->setObjectName(QStringLiteral("onboarding_ad"));
  surum_ = new QLabel(kSurumEtiketi, satirKutusu_);
  surum_->setObjectName(QStringLiteral("onboarding_surum"));
  auto *golge = new QGraphicsDropShadowEffect(ad_);
  golge->setColor(QColor(0, 0, 0, 90));
  golge->setBlurRadius(8);
  golge->setOffset(0, 1);
  ad_->setGraphicsEffect(golge);
  bosluk1_ = new QSpacerItem(14, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  bosluk3_ = new QSpacerItem(0, 3, QSizePolicy::Minimum, QSizePolicy::Fixed);
  satir_->setSpacing(0);
  satir_->setContentsMargins(0, 0, 0, 0);
  satir_->addWidget(simge_);
  satir_->addItem(bosluk1_);
  satir_->addWidget(ad_, 0, Qt::AlignBottom);
  satir_->addSpacing(6);
  // The build label with the space under it.
  auto *sutun = new QVBoxLayout;
  sutun->setContentsMargins(0, 0, 0, 0);
  sutun->setSpacing(0);
  sutun->addStretch(1);
  sutun->addWidget(surum_);
  sutun->addItem(bosluk3_);
  satir_->addLayout(sutun);
  bicimle();
  yerlestir();
}

void OnboardingBaslik::kompaktAyarla(bool kompakt, int sureMs) {
  if (kompakt == kompakt_)
    return;
  kompakt_ = kompakt;
  bicimle();
  if (sureMs <= 0) {
    if (animasyon_)
      animasyon_->stop();
    kompaktlik_ = kompakt_ ? 1 : 0;
    yerlestir();
    return;
  }
  if (!animasyon_) {
    animasyon_ = new QVariantAnimation(this);
    animasyon_->setStartValue(0.0);
    animasyon_->setEndValue(1.0);
    animasyon_->setEasingCurve(_girisCikis());
    connect(animasyon_, &QVariantAnimation::valueChanged, this, [this](const QVariant &d) {
      const qreal hedef = kompakt_ ? 1 : 0;
      const qreal t = d.toReal();
      kompaktlik_ = t >= 1 ? hedef : baslangic_ + (hedef - baslangic_) * t;
      yerlestir();
    });
  }
  // From wherever the row is now, also in the middle of a change.
  animasyon_->stop();
  baslangic_ = kompaktlik_;
  animasyon_->setDuration(sureMs);
  animasyon_->start();
}

void OnboardingBaslik::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

bool OnboardingBaslik::event(QEvent *olay) {
  // The row asks for another size (its fonts were polished): place it again.
  if (olay->type() == QEvent::LayoutRequest)
    yerlestir();
  return QWidget::event(olay);
}

void OnboardingBaslik::bicimle() {
  const int boyut = simgeBoyutu();
  simge_->setFixedSize(boyut, boyut);
  simge_->setPixmap(_yuvarlakSimge(boyut, devicePixelRatioF()));
  QStringList aileler;
  for (const QString &a : SakinYuzey::yaziAileleri())
    aileler << u'"' + a + u'"';
  ad_->setStyleSheet(QStringLiteral("color: white; font-weight: 800; font-size: %1px; letter-spacing: 1.2px;"
                                    " font-family: %2;")
                         .arg(kompakt_ ? 15 : 30)
                         .arg(aileler.join(u',')));
  surum_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153); font-weight: 600; font-size: %1px;"
                                       " font-family: %2;")
                            .arg(kompakt_ ? 8 : 11)
                            .arg(aileler.join(u',')));
}

void OnboardingBaslik::yerlestir() {
  // Large: no space around, 14 after the icon, 3 under the label, centred. Compact: 4
  // on every side, 8 and 1, in the top-left corner. Between them, a blend of both.
  const qreal a = kompaktlik_;
  const qreal kenar = 4 * a;
  // The row is invalidated only when its spaces change: an invalidated row asks its
  // parent, this header, to lay out again, whose layout request comes back here, and so
  // on every turn of the event loop (a core kept busy while the wizard stood still). A
  // change of the labels' fonts invalidates the row by itself.
  const int sonra = qRound(14 + (8 - 14) * a);
  const int alti = qRound(3 + (1 - 3) * a);
  if (bosluk1_->sizeHint().width() != sonra || bosluk3_->sizeHint().height() != alti) {
    bosluk1_->changeSize(sonra, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    bosluk3_->changeSize(0, alti, QSizePolicy::Minimum, QSizePolicy::Fixed);
    satir_->invalidate();
  }
  const QSize boyut = satirKutusu_->sizeHint();
  const QRectF alan = QRectF(rect()).adjusted(kenar, kenar, -kenar, -kenar);
  // The alignment goes from the centre (0, 0) to the top-left corner (−1, −1).
  const qreal hizalama = -a;
  const qreal x = alan.left() + (alan.width() - boyut.width()) * (1 + hizalama) / 2;
  const qreal y = alan.top() + (alan.height() - boyut.height()) * (1 + hizalama) / 2;
  satirKutusu_->setGeometry(QRect(QPoint(qRound(x), qRound(y)), boyut));
}

} // namespace kavilo
