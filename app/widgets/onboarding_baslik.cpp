/*
 * Lays out the icon, name and build label in one row whose sizes, gaps and alignment depend on one
 * flag. The constructor builds the widgets once and `duzenle` applies the measures, both at the
 * start and when `kompaktAyarla` changes the flag. The icon source is shared by all headers and
 * read in `duzenle`, so it has to be set before a header is built to show in it at once.
 */
#include "widgets/onboarding_baslik.h"

#include "tema/sakin_yuzey.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

namespace {
// Held in a function-local static, so it is constructed at first use and no static initialisation
// order matters.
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
  // The pixmap has physical pixels while the painter works in logical ones: size 96 at ratio 1.5
  // is 144 pixels wide but is still drawn as 0 to 96.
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
} // namespace

void OnboardingBaslik::simgeKaynagiAyarla(SimgeKaynagi kaynak) { _kaynak() = std::move(kaynak); }

OnboardingBaslik::OnboardingBaslik(bool kompakt, QWidget *ust) : QWidget(ust), kompakt_(kompakt) {
  setObjectName(QStringLiteral("onboarding_baslik"));
  dis_ = new QVBoxLayout(this);
  satir_ = new QHBoxLayout;
  dis_->addLayout(satir_);
  simge_ = new QLabel(this);
  simge_->setObjectName(QStringLiteral("onboarding_simge"));
  ad_ = new QLabel(QStringLiteral("KAVILO"), this);
  ad_->setObjectName(QStringLiteral("onboarding_ad"));
  surum_ = new QLabel(kSurumEtiketi, this);
  surum_->setObjectName(QStringLiteral("onboarding_surum"));
  auto *golge = new QGraphicsDropShadowEffect(ad_);
  golge->setColor(QColor(0, 0, 0, 90));
  golge->setBlurRadius(8);
  golge->setOffset(0, 1);
  ad_->setGraphicsEffect(golge);
  bosluk1_ = new QSpacerItem(14, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  bosluk2_ = new QSpacerItem(6, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  satir_->setSpacing(0);
  satir_->setContentsMargins(0, 0, 0, 0);
  satir_->addWidget(simge_);
  satir_->addItem(bosluk1_);
  satir_->addWidget(ad_, 0, Qt::AlignBottom);
  satir_->addItem(bosluk2_);
  satir_->addWidget(surum_, 0, Qt::AlignBottom);
  duzenle();
}

void OnboardingBaslik::kompaktAyarla(bool kompakt) {
  if (kompakt == kompakt_)
    return;
  kompakt_ = kompakt;
  duzenle();
}

void OnboardingBaslik::duzenle() {
  const int boyut = simgeBoyutu();
  // The size is fixed even when the pixmap is null, so the text does not move without an icon.
  simge_->setFixedSize(boyut, boyut);
  simge_->setPixmap(_yuvarlakSimge(boyut, devicePixelRatioF()));
  const int bosluk = kompakt_ ? 4 : 0;
  dis_->setContentsMargins(bosluk, bosluk, bosluk, bosluk);
  dis_->setAlignment(satir_, kompakt_ ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
  // The gap after the icon.
  bosluk1_->changeSize(kompakt_ ? 8 : 14, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // A spacer's `changeSize` does not tell its layout; without this call the row could keep the old
  // gap.
  satir_->invalidate();
  satir_->setAlignment(kompakt_ ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);

  QStringList aileler;
  // Quoted so that family names with spaces hold together in the style sheet.
  for (const QString &a : SakinYuzey::yaziAileleri())
    aileler << u'"' + a + u'"';
  ad_->setStyleSheet(QStringLiteral("color: white; font-weight: 800; font-size: %1px; letter-spacing: 1.2px;"
                                    " font-family: %2;")
                         .arg(kompakt_ ? 15 : 30)
                         .arg(aileler.join(u',')));
  surum_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153); font-weight: 600; font-size: %1px;"
                                       " padding-bottom: %2px; font-family: %3;")
                            .arg(kompakt_ ? 8 : 11)
                            .arg(kompakt_ ? 1 : 3)
                            .arg(aileler.join(u',')));
}

} // namespace kavilo
