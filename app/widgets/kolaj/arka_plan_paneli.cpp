/*
 * Reports new collage backgrounds as the user works the tabs, colour pickers, direction button and
 * swatches. The controls reach degisti through yeni(), which builds on mevcut_, or through
 * hazirSec(), which sends a preset as it is. After construction mevcut_ changes only when the
 * owner answers with mevcutAyarla(), and yenile() then brings the controls in line. Without that
 * answer the next change still builds on the old background.
 */
#include "widgets/kolaj/arka_plan_paneli.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/kolaj/renk_secici.h"
#include "widgets/tema_renkleri.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace kavilo {

namespace {

// π/4: angles here are in radians, and yonSimgesi() turns this one into 45 degrees for
// QPainter::rotate().
constexpr double kSekizdeBir = 0.7853981633974483;

// A preset swatch: 48 × 64, rounded, the background painted over it whole.
class ArkaPlanOrnek final : public QAbstractButton {
public:
  ArkaPlanOrnek(KolajArkaPlan a, QWidget *ust) : QAbstractButton(ust), a_(std::move(a)) {
    setFixedSize(48, 64);
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath yol;
    // Half a pixel inside the widget, so the 1 px outline drawn on this path is not cut at the
    // edges.
    yol.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setClipPath(yol);
    a_.ciz(p, QRectF(rect()));
    // The clip must go before the outline: it follows the same path and would cut away the outer
    // half of the stroke.
    p.setClipping(false);
    p.setPen(QPen(widgets::tema().renkler.outlineVariant.isValid() ? widgets::tema().renkler.outlineVariant
                                                                   : QColor(0, 0, 0, 40),
                  1));
    p.drawPath(yol);
  }

private:
  KolajArkaPlan a_;
};

QIcon yonSimgesi(double aci, const QColor &renk) {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The origin moves to the middle of the 48 px pixmap first, so the arrow turns about its own
  // centre. Angle 0 points right and positive angles turn clockwise.
  p.translate(24, 24);
  p.rotate(aci * 180.0 / M_PI);
  simgeCiz(p, Simge::sagOk, QRectF(-18, -18, 36, 36), renk);
  return QIcon(pm);
}

} // namespace

ArkaPlanPaneli::ArkaPlanPaneli(KolajArkaPlan mevcut, QWidget *ust) : QWidget(ust), mevcut_(std::move(mevcut)) {
  setObjectName(QStringLiteral("ArkaPlanPaneli"));
  // Only the form of the background is known, not its source: one that was picked as a preset
  // opens on the solid or gradient tab.
  sekme_ = mevcut_.gradyanMi() ? 1 : 0;
  auto *dikey = new QVBoxLayout(this);
  dikey->setContentsMargins(12, 8, 12, 8);
  auto *secici = new QHBoxLayout;
  secici->setSpacing(0);
  sekmeler_ = new QButtonGroup(this);
  sekmeler_->setExclusive(true);
  const char *anahtarlar[] = {"kolaj_duz", "kolaj_gradyan", "kolaj_hazir"};
  for (int i = 0; i < 3; ++i) {
    auto *d = new QPushButton(AppL10n::t(QString::fromLatin1(anahtarlar[i])), this);
    d->setObjectName(QString::fromLatin1(anahtarlar[i]));
    d->setCheckable(true);
    d->setCursor(Qt::PointingHandCursor);
    sekmeler_->addButton(d, i);
    secici->addWidget(d, 1);
  }
  dikey->addLayout(secici);
  // idClicked does not fire for setChecked(), so yenile() can check a tab button without entering
  // sekmeSec() again.
  connect(sekmeler_, &QButtonGroup::idClicked, this, &ArkaPlanPaneli::sekmeSec);

  yigin_ = new QStackedWidget(this);
  duz_ = new RenkSecici(mevcut_.r1, AppL10n::t(QStringLiteral("kolaj_renk")), yigin_);
  connect(duz_, &RenkSecici::degisti, this, [this](const QColor &c) { yeni(false, {}, c); });
  yigin_->addWidget(duz_);

  auto *gradyan = new QWidget(yigin_);
  auto *gd = new QVBoxLayout(gradyan);
  gd->setContentsMargins(0, 0, 0, 0);
  renk1_ = new RenkSecici(mevcut_.r1, AppL10n::t(QStringLiteral("kolaj_renk1")), gradyan);
  connect(renk1_, &RenkSecici::degisti, this, [this](const QColor &c) { yeni(true, {}, c); });
  gd->addWidget(renk1_);
  auto *ikinci = new QHBoxLayout;
  renk2_ = new RenkSecici(mevcut_.r2.value_or(kolajIkinciVarsayilan(mevcut_.r1)),
                          AppL10n::t(QStringLiteral("kolaj_renk2")), gradyan);
  connect(renk2_, &RenkSecici::degisti, this, [this](const QColor &c) { yeni(true, {}, {}, c); });
  ikinci->addWidget(renk2_, 1);
  yon_ = new QToolButton(gradyan);
  yon_->setObjectName(QStringLiteral("kolaj_yon"));
  yon_->setToolTip(AppL10n::t(QStringLiteral("kolaj_yon")));
  yon_->setAccessibleName(AppL10n::t(QStringLiteral("kolaj_yon")));
  yon_->setIconSize(QSize(24, 24));
  yon_->setAutoRaise(true);
  connect(yon_, &QToolButton::clicked, this, &ArkaPlanPaneli::yonCevir);
  ikinci->addWidget(yon_);
  gd->addLayout(ikinci);
  yigin_->addWidget(gradyan);

  auto *kaydirma = new QScrollArea(yigin_);
  kaydirma->setFrameShape(QFrame::NoFrame);
  kaydirma->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  kaydirma->setWidgetResizable(true);
  auto *serit = new QWidget(kaydirma);
  auto *sd = new QHBoxLayout(serit);
  sd->setContentsMargins(0, 4, 0, 4);
  sd->setSpacing(8);
  const QList<KolajArkaPlan> hazirlar = KolajArkaPlan::hazirlar();
  for (int i = 0; i < hazirlar.size(); ++i) {
    auto *o = new ArkaPlanOrnek(hazirlar[i], serit);
    o->setObjectName(QStringLiteral("hazir_%1").arg(i));
    connect(o, &QAbstractButton::clicked, this, [this, i] { hazirSec(i); });
    sd->addWidget(o);
  }
  sd->addStretch(1);
  kaydirma->setWidget(serit);
  // 86 px in all: the swatch, the strip's two 4 px margins and 14 px more. The vertical bar is
  // off, so the full swatch has to fit.
  kaydirma->setFixedHeight(64 + 8 + 14);
  yigin_->addWidget(kaydirma);
  dikey->addWidget(yigin_);
  yenile();
}

// The tab stays as it is, so a gradient handed back after a swatch tap does not move the user off
// the presets.
void ArkaPlanPaneli::mevcutAyarla(const KolajArkaPlan &a) {
  mevcut_ = a;
  yenile();
}

void ArkaPlanPaneli::sekmeSec(int sekme) {
  sekme_ = std::clamp(sekme, 0, 2);
  yenile();
  // Reported last, because an owner that answers at once runs yenile() again and needs the new
  // sekme_. The presets tab reports nothing until a swatch is tapped.
  if (sekme_ == 0)
    yeni(false);
  else if (sekme_ == 1)
    yeni(true);
}

// Counts from mevcut_, so a second click goes further only after the owner has handed the first
// result back.
void ArkaPlanPaneli::yonCevir() { yeni(true, mevcut_.aci + kSekizdeBir); }

void ArkaPlanPaneli::hazirSec(int indeks) {
  const QList<KolajArkaPlan> l = KolajArkaPlan::hazirlar();
  if (indeks >= 0 && indeks < l.size())
    emit degisti(l[indeks]);
}

void ArkaPlanPaneli::yeni(bool gradyan, std::optional<double> aci, std::optional<QColor> r1, std::optional<QColor> r2) {
  emit degisti(kolajArkaPlanYeni(mevcut_, gradyan, aci, r1, r2));
}

void ArkaPlanPaneli::yenile() {
  if (auto *d = sekmeler_->button(sekme_))
    d->setChecked(true);
  yigin_->setCurrentIndex(sekme_);
  duz_->renkAyarla(mevcut_.r1);
  renk1_->renkAyarla(mevcut_.r1);
  renk2_->renkAyarla(mevcut_.r2.value_or(kolajIkinciVarsayilan(mevcut_.r1)));
  // The lambda holds its own copy of the angle, so the icon has to be set again whenever the
  // background changes.
  temaliIkon(
      yon_, [aci = mevcut_.aci](const QColor &c) { return yonSimgesi(aci, c); }, temaRengi(&RenkSemasi::onSurface));
}

} // namespace kavilo
