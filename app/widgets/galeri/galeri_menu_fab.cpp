/*
 * Runs the gallery's floating button from one animated value and lays its option rows out by hand.
 * degistir flips acik_ and starts or reverses the animations; their ticks, like a resize, lead to
 * yerlestir, which turns deger() into a progress per option and from that sets the row's place,
 * opacity and visibility, then the widget's mask. secenekler_ and satirlar_ share their indices,
 * so kur rebuilds the rows whenever the options are replaced. Both mode switches bring the
 * animations to rest before they replace ana_.
 */
#include "widgets/galeri/galeri_menu_fab.h"

#include "cekirdek/denetim.h"
#include "l10n/app_l10n.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/kurulum/tanitim_turu.h"
#include "widgets/tema_renkleri.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QPainter>
#include <QRegion>
#include <QShowEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace kavilo {

namespace {

constexpr qreal kYukseklik = 2.0; // the options' glow
constexpr int kIkon = 20;
constexpr int kSol = 14, kUst = 10, kSag = 18, kAlt = 10, kBosluk = 10;

// One option: a rounded surface with its icon and bold label, drawn at an opacity.
class MenuSatiri final : public QAbstractButton {
public:
  MenuSatiri(QIcon ikon, QString etiket, QWidget *ust) : QAbstractButton(ust), ikon_(std::move(ikon)) {
    setText(std::move(etiket));
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setBold(true);
    setFont(f);
  }
  static int pay() { return 12; } // room for the glow around the surface
  // With a font no taller than the icon the surface is 10 + 20 + 10 = 40 high, and the hint is 64
  // with 12 of glow room above and below.
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    const int w = kSol + kIkon + kBosluk + fm.horizontalAdvance(text()) + kSag;
    const int h = kUst + std::max(kIkon, fm.height()) + kAlt;
    return {w + 2 * pay(), h + 2 * pay()};
  }
  QRectF yuzey() const { return QRectF(rect()).adjusted(pay(), pay(), -pay(), -pay()); }
  // yerlestir calls this for the visible rows on each pass, so an unchanged value must not cause a
  // repaint.
  void opaklikAyarla(qreal o) {
    if (o == opaklik_)
      return;
    opaklik_ = o;
    update();
  }

protected:
  void paintEvent(QPaintEvent *) override {
    if (opaklik_ <= 0)
      return;
    const Tema &t = widgets::tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opaklik_);
    const QRectF y = yuzey();
    for (const auto &g : widgets::golgeler(SakinYuzey::neonGolge(t, kYukseklik)))
      widgets::golgeCiz(p, y, 24, g);
    QPainterPath yol;
    yol.addRoundedRect(y, 24, 24);
    p.fillPath(yol, t.renkler.surface);
    const QRectF ikon(y.left() + kSol, y.center().y() - kIkon / 2.0, kIkon, kIkon);
    widgets::renkliIkonCiz(p, ikon_, ikon, t.renkler.primary);
    p.setPen(t.renkler.onSurface);
    // At the hinted width the space left here is exactly the label's advance, so the paddings must
    // stay the same as in sizeHint.
    p.drawText(QRectF(ikon.right() + kBosluk, y.top(), y.right() - kSag - ikon.right() - kBosluk, y.height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
  }

private:
  QIcon ikon_;
  qreal opaklik_ = 0;
};

} // namespace

GaleriMenuFab::GaleriMenuFab(QList<GaleriMenuSecenegi> secenekler, QWidget *ust)
    : QWidget(ust), secenekler_(std::move(secenekler)) {
  setObjectName(QStringLiteral("galeriMenuFab"));
  setAttribute(Qt::WA_TranslucentBackground);
  ana_ = new SakinFab(
      SakinFab::menuIkonu(), [this] { degistir(); }, QString(), QStringLiteral("galeri_menu_fab"), this);
  ana_->setObjectName(QStringLiteral("galeri_menu_fab"));
  kur();
}

// The wait c grows with the number of options below, and the rest of the run is stretched back to
// 0 … 1. With n = 3 and v = 0.5 the top option has c = 0.16, ham = 0.34 / 0.84 ≈ 0.40 and an eased
// progress of about 0.79, while the bottom one has c = 0 and 0.875.
qreal GaleriMenuFab::secenekIlerlemesi(qreal v, int i, int n) {
  const qreal c = (n - i - 1) * gecikmeAdimi;
  // Reached with 13 or more options below (13 × 0.08 = 1.04). The division further down would then
  // have a zero or negative divisor, so such an option appears only when the run is complete.
  if (c >= 1)
    return v >= 1 ? 1 : 0;
  const qreal ham = std::clamp((v - c) / (1 - c), 0.0, 1.0);
  return QEasingCurve(QEasingCurve::OutCubic).valueForProgress(ham);
}

qreal GaleriMenuFab::deger() const {
  if (k_)
    return k_->currentValue().toReal();
  return acik_ ? 1.0 : 0.0;
}

// Needs a live ana_, whose size and stacking it uses. The rows are numbered by position, and
// icTanitim relies on the same numbering.
void GaleriMenuFab::kur() {
  qDeleteAll(satirlar_);
  satirlar_.clear();
  for (int i = 0; i < secenekler_.size(); ++i) {
    const auto &s = secenekler_[i];
    auto *satir = new MenuSatiri(s.ikon, s.etiket, this);
    satir->setObjectName(QStringLiteral("galeri_menu_") + QString::number(i));
    // The action is copied out before anything runs, because the list it comes from may be
    // replaced while it is running.
    connect(satir, &QAbstractButton::clicked, this, [this, i] {
      // Close first, then run: the option may switch this button's mode.
      const auto eylem = secenekler_.value(i).aksiyon;
      degistir();
      if (eylem)
        eylem();
    });
    satirlar_ << satir;
  }
  // The rows are created after the button and would otherwise be stacked above it.
  ana_->raise();
  updateGeometry();
  resize(sizeHint());
  // Called outright because resize sends no event when the size stays the same, and a hidden
  // widget gets its event only when shown.
  yerlestir();
  if (!islemModu_ && !secenekler_.isEmpty())
    TanitimTuru::hedefBagla(QStringLiteral("galeri_menu"), ana_);
}

void GaleriMenuFab::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (ilkGosterim_)
    return;
  ilkGosterim_ = true;
  // After the first frame: the main button's intro, once per installation.
  QTimer::singleShot(0, this, [this] {
    // Tested when the timer fires, not at the show, since the mode or the options may have changed
    // in between.
    if (islemModu_ || secenekler_.isEmpty())
      return;
    TanitimTuru::hedefBagla(QStringLiteral("galeri_menu"), ana_);
    TanitimTuru::gosterAnahtarli(this, QStringLiteral("galeri_menu"),
                                 {{QStringLiteral("galeri_menu"), AppL10n::t(QStringLiteral("tanitim_galeri_menu_b")),
                                   AppL10n::t(QStringLiteral("tanitim_galeri_menu_a"))}},
                                 1200);
  });
}

// The options' intro the first time the list opens: one rounded target per option.
void GaleriMenuFab::icTanitim() {
  // degistir calls this at each opening, and no flag in this class records that the intro has run;
  // the key passed below identifies it.
  QList<TanitimTuru::Giris> girisler;
  QMap<QString, TanitimTuru::Sekil> sekiller;
  for (int i = 0; i < secenekler_.size() && i < satirlar_.size(); ++i) {
    const QString ad = QStringLiteral("galeri_menu_") + QString::number(i);
    TanitimTuru::hedefBagla(ad, satirlar_[i]);
    girisler.append({ad, secenekler_[i].etiket, secenekler_[i].tanitim});
    sekiller.insert(ad, TanitimTuru::Sekil::yuvarlakDikdortgen);
  }
  if (!girisler.isEmpty())
    TanitimTuru::gosterAnahtarli(this, QStringLiteral("galeri_menu_ic"), girisler, 650, sekiller);
}

// Does nothing before the first opening, when both pointers are null. Setting the time can run the
// callbacks given in degistir, and these use ana_, so call this while the button still exists.
void GaleriMenuFab::kapaliyaAl() {
  for (QVariantAnimation *a : {k_, donus_})
    if (a) {
      a->stop();
      a->setDirection(QAbstractAnimation::Forward);
      a->setCurrentTime(0);
    }
}

void GaleriMenuFab::menuModu(QList<GaleriMenuSecenegi> secenekler) {
  islemModu_ = false;
  secenekler_ = std::move(secenekler);
  acik_ = false;
  kapaliyaAl();
  delete ana_;
  ana_ = new SakinFab(
      SakinFab::menuIkonu(), [this] { degistir(); }, QString(), QStringLiteral("galeri_menu_fab"), this);
  ana_->setObjectName(QStringLiteral("galeri_menu_fab"));
  // A child added to a parent that is already visible stays hidden until it is shown.
  ana_->show();
  kur();
}

void GaleriMenuFab::islemModu(QIcon ikon, QString ipucu, std::function<void()> basildiginda) {
  // An open list closes at once, without animating.
  acik_ = false;
  kapaliyaAl();
  // Set before kur, which would otherwise be free to bind the button as the menu's tour target.
  islemModu_ = true;
  secenekler_.clear();
  // Removes the rows while the old button is still there to be measured; the size and layout are
  // worked out again below for the new one.
  kur();
  delete ana_;
  ana_ = new SakinFab(std::move(ikon), std::move(basildiginda), std::move(ipucu), QStringLiteral("galeri_islem_fab"),
                      this);
  ana_->setObjectName(QStringLiteral("galeri_islem_fab"));
  ana_->show();
  // The new button fades in over 200 ms.
  auto *gecis = new QVariantAnimation(ana_);
  gecis->setStartValue(0.0);
  gecis->setEndValue(1.0);
  gecis->setDuration(donusMs);
  SakinFab *b = ana_;
  connect(gecis, &QVariantAnimation::valueChanged, b, [b](const QVariant &v) { b->opaklikAyarla(v.toReal()); });
  // Set by hand so that the first paint does not depend on the animation's first tick.
  b->opaklikAyarla(0);
  gecis->start(QAbstractAnimation::DeleteWhenStopped);
  resize(sizeHint());
  yerlestir();
  // Sent even when the list was already closed, so a listener must accept a repeated false.
  emit acikDegisti(false);
}

void GaleriMenuFab::degistir() {
  if (islemModu_)
    return;
  acik_ = !acik_;
  if (!k_) {
    // Made at the first press and then reused across mode switches. The turn gets a function
    // returning ana_, not the pointer itself, because the button is replaced on a switch.
    k_ = acilmaAnimasyonu(this, acilmaMs, [this] { yerlestir(); });
    donus_ = donusAnimasyonu(this, [this] { return ana_; });
  }
  ana_->ikonAyarla(acik_ ? SakinFab::kapatIkonu() : SakinFab::menuIkonu());
  const auto yon = acik_ ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
  for (QVariantAnimation *a : {k_, donus_}) {
    // A stopped animation set to Backward starts from its end, so closing runs 1 to 0. A running
    // one keeps its position: pressed at 0.6, it goes back from 0.6. The direction must therefore
    // be set before start.
    a->setDirection(yon);
    if (a->state() == QAbstractAnimation::Stopped)
      a->start();
  }
  yerlestir();
  if (acik_)
    icTanitim();
  emit acikDegisti(acik_);
}

// The size is that of the fully open list even while it is closed, so opening needs no resize. A
// row 64 high adds 64 − 24 + 10 = 50, and the outer glow is added once: three rows need the
// button's height + 174.
QSize GaleriMenuFab::sizeHint() const {
  const QSize fab = ana_->sizeHint();
  int w = fab.width(), h = fab.height();
  for (QWidget *s : satirlar_) {
    const QSize b = s->sizeHint();
    w = std::max(w, b.width());
    h += b.height() - 2 * MenuSatiri::pay() + satirAraligi;
  }
  if (!satirlar_.isEmpty())
    h += 2 * MenuSatiri::pay();
  return {w, h};
}

void GaleriMenuFab::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
}

void GaleriMenuFab::yerlestir() {
  const QSize fab = ana_->sizeHint();
  ana_->setGeometry(width() - fab.width(), height() - fab.height(), fab.width(), fab.height());
  QRegion alan(ana_->geometry());
  // The options stand from the bottom up, each 10 px above the one below; the room of
  // the disc's shadow counts as the gap above the button.
  qreal alt = height() - fab.height() + SakinFab::golgePayi();
  const int n = static_cast<int>(satirlar_.size());
  for (int i = n - 1; i >= 0; --i) {
    auto *s = static_cast<MenuSatiri *>(satirlar_[i]);
    const qreal t = secenekIlerlemesi(i);
    // Progress never rises from the bottom option to the top one, so skipping a row leaves no gap
    // between those that show.
    if (t <= 0) {
      s->hide();
      continue;
    }
    const QSize b = s->sizeHint();
    const int ic = b.height() - 2 * MenuSatiri::pay();
    alt -= satirAraligi;
    const qreal ust = alt - ic;
    // At t = 0.75 the row stands 4 px below its place. alt keeps the resting position, so the
    // shift does not add up from row to row.
    const int kay = static_cast<int>(std::lround((1 - t) * kayma));
    // The surface's right edge lands at width() − golgePayi(), in line with the disc and not with
    // its shadow.
    s->setGeometry(width() - b.width() + MenuSatiri::pay() - SakinFab::golgePayi(),
                   static_cast<int>(ust) - MenuSatiri::pay() + kay, b.width(), b.height());
    s->opaklikAyarla(t);
    s->show();
    // The whole geometry goes in, glow included, because the mask also clips what is painted.
    alan += s->geometry();
    alt = ust;
  }
  // Only the buttons take the pointer: what lies beneath gets the rest.
  setMask(alan);
}

} // namespace kavilo
