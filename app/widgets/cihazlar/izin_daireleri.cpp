/*
 * Builds a row of round permission buttons and the legend for their icons. A click only passes the
 * option's permission to the owner's callback; the look changes when the owner answers with
 * `mevcutAyarla`, which hands each circle its new state. A circle then animates one number from 0
 * (plain) to 1 (selected), and painting blends colours and shadow from that number. The legend
 * uses a small wrapping layout defined here.
 */
#include "widgets/cihazlar/izin_daireleri.h"

#include "l10n/app_l10n.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/tema_renkleri.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kavilo {

namespace {

constexpr int kAnimMs = 180;
constexpr qreal kSeciliAlfa = 0.45, kSeciliBulaniklik = 10, kDuzAlfa = 0.18, kDuzBulaniklik = 5;
constexpr qreal kGolgeKayma = 3;

// A left-to-right row that wraps, for the legend.
class SararAkis final : public QLayout {
public:
  SararAkis(QWidget *ust, int yatay, int dikey) : QLayout(ust), yatay_(yatay), dikey_(dikey) {
    setContentsMargins(0, 0, 0, 0);
  }
  // The layout owns its items and has to free them here: once the base destructor runs, `takeAt`
  // of this class can no longer be reached.
  ~SararAkis() override {
    while (QLayoutItem *o = takeAt(0))
      delete o;
  }
  void addItem(QLayoutItem *o) override { ogeler_.append(o); }
  int count() const override { return int(ogeler_.size()); }
  // An index out of range gives null, which is how Qt's layout code finds the end of the items.
  QLayoutItem *itemAt(int i) const override { return ogeler_.value(i); }
  QLayoutItem *takeAt(int i) override { return i >= 0 && i < ogeler_.size() ? ogeler_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  // A trial run of the same placement, without moving anything, so the measured height matches the
  // later layout.
  int heightForWidth(int w) const override { return yerlestir(QRect(0, 0, w, 0), false); }
  QSize sizeHint() const override { return minimumSize(); }
  // As large as the widest and the tallest item, so the row may shrink until each item stands on
  // its own line.
  QSize minimumSize() const override {
    QSize s;
    for (const QLayoutItem *o : ogeler_)
      s = s.expandedTo(o->minimumSize());
    return s;
  }
  void setGeometry(const QRect &r) override {
    QLayout::setGeometry(r);
    yerlestir(r, true);
  }

private:
  // Places items left to right and returns the height used. With width 100, gaps 14 and 4 and
  // three items of 40 × 16, the second starts at 54 and ends at 94; the third would end at 148, so
  // it wraps to y = 20 and the height is 36.
  int yerlestir(const QRect &r, bool uygula) const {
    int x = r.x(), y = r.y(), satir = 0;
    for (QLayoutItem *o : ogeler_) {
      const QSize s = o->sizeHint();
      // The first item of a line never wraps, so one wider than the row takes a line of its own
      // without an empty line before it. `right()` is the last pixel inside the rectangle, hence
      // the + 1.
      if (x > r.x() && x + s.width() > r.right() + 1) {
        x = r.x();
        y += satir + dikey_;
        satir = 0;
      }
      if (uygula)
        o->setGeometry(QRect(QPoint(x, y), s));
      x += s.width() + yatay_;
      satir = std::max(satir, s.height());
    }
    return y + satir - r.y();
  }
  QList<QLayoutItem *> ogeler_;
  int yatay_, dikey_;
};

} // namespace

IzinDairesi::IzinDairesi(IzinSecenegi secenek, bool secili, QWidget *ust)
    : QAbstractButton(ust), secenek_(std::move(secenek)), gorunum_(secili ? 1 : 0), anim_(new QVariantAnimation(this)) {
  // Reads the member, because the parameter has already been moved from.
  setObjectName(QStringLiteral("izin_dairesi_") + kod(secenek_.izin));
  setCheckable(true);
  setChecked(secili);
  setText(secenek_.etiket);
  setToolTip(secenek_.etiket);
  setAccessibleName(secenek_.etiket);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  anim_->setDuration(kAnimMs);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    gorunum_ = v.toReal();
    update();
  });
}

// Measured for the selected shadow, the larger one, so the widget keeps its size and the circle
// its place when the selection changes.
int IzinDairesi::pay() {
  return int(std::ceil(widgets::golgeUzanimi(widgets::Golge{Qt::black, {0, kGolgeKayma}, kSeciliBulaniklik, 0})));
}

QSize IzinDairesi::sizeHint() const { return QSize(kCap + 2 * pay(), kCap + 2 * pay()); }

// Only the disc reacts, not the shadow margin or the corners: a point 15 right and 15 below the
// centre is about 21.2 away, just outside the radius of 21.
bool IzinDairesi::hitButton(const QPoint &p) const {
  const QPointF m = QRectF(rect()).center();
  return std::hypot(p.x() - m.x(), p.y() - m.y()) <= kCap / 2.0;
}

void IzinDairesi::seciliAyarla(bool secili) {
  // The checked state changes at once for accessibility; only the look follows gradually.
  setChecked(secili);
  const qreal hedef = secili ? 1 : 0;
  anim_->stop();
  // A hidden circle jumps straight to its final look, so no leftover animation plays when it is
  // shown.
  if (!isVisible()) {
    gorunum_ = hedef;
    update();
    return;
  }
  // Starts from the look painted now, so a change that interrupts another one turns around without
  // a jump.
  anim_->setStartValue(gorunum_);
  anim_->setEndValue(hedef);
  anim_->start();
}

void IzinDairesi::paintEvent(QPaintEvent *) {
  const Tema &t = widgets::tema();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal g = gorunum_;
  const QRectF daire(pay(), pay(), kCap, kCap);
  // Black shadows on a dark theme, tinted with the primary colour on a light one.
  const QColor golgeTabani = t.koyu() ? QColor(Qt::black) : t.renkler.primary;
  // Strength and blur follow the same number as the colours: halfway, at 0.5, the opacity is 0.315
  // and the blur 7.5.
  const widgets::Golge golge{widgets::opakligiyla(golgeTabani, kDuzAlfa + (kSeciliAlfa - kDuzAlfa) * g),
                             {0, kGolgeKayma},
                             kDuzBulaniklik + (kSeciliBulaniklik - kDuzBulaniklik) * g,
                             0};
  widgets::golgeCiz(p, daire, kCap / 2.0, golge);
  p.setPen(Qt::NoPen);
  p.setBrush(widgets::karistir(widgets::yuksekYuzey(t), t.renkler.primary, g));
  p.drawEllipse(daire);
  const QColor ikon = widgets::karistir(widgets::yuzeyUstuIkincil(t), t.renkler.onPrimary, g);
  // Centres the icon: (42 − 21) / 2 leaves 10.5 on each side.
  const qreal k = (kCap - kIkon) / 2.0;
  simgeCiz(p, secenek_.simge, daire.adjusted(k, k, -k, -k), ikon);
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(t.renkler.primary, 1.5, Qt::DotLine));
    p.drawEllipse(daire.adjusted(-2, -2, 2, 2));
  }
}

IzinDaireleri::IzinDaireleri(QList<IzinSecenegi> secenekler, IzinTuru mevcut, std::function<void(IzinTuru)> degisince,
                             QWidget *ust)
    : QWidget(ust), mevcut_(mevcut) {
  setObjectName(QStringLiteral("izin_daireleri"));
  const int pay = IzinDairesi::pay();
  // The step counts circle and gap but not the shadow margins, so the margins of neighbours
  // overlap and the discs stay exactly 10 apart.
  const int adim = IzinDairesi::kCap + kAralik;
  int x = 0;
  for (const IzinSecenegi &s : secenekler) {
    auto *d = new IzinDairesi(s, s.izin == mevcut, this);
    d->move(x, 0);
    x += adim;
    const IzinTuru izin = s.izin;
    // Each handler holds its own copies of the callback and the permission, as the parameter and
    // the loop variable end with the constructor.
    connect(d, &QAbstractButton::clicked, this, [degisince, izin] {
      if (degisince)
        degisince(izin);
    });
    daireler_.append(d);
  }
  // Only as wide as the circles; the shadows of the ends reach into the margins.
  const int genislik = secenekler.isEmpty() ? 0 : x - kAralik + 2 * pay;
  // For three circles `x` ends at 156; without the last gap that is 146, which is 3 × 42 + 2 × 10,
  // plus a margin at both ends.
  setFixedSize(genislik, IzinDairesi::kCap + 2 * pay);
}

void IzinDaireleri::mevcutAyarla(IzinTuru izin) {
  mevcut_ = izin;
  // Walks through all circles, so the previous one is cleared too. A permission without a circle
  // leaves all of them plain.
  for (IzinDairesi *d : daireler_)
    d->seciliAyarla(d->secenek().izin == izin);
}

QList<IzinSecenegi> IzinDaireleri::klasorSecenekleri() {
  return {{IzinTuru::tumu, Simge::kilitAcik, AppL10n::t(QStringLiteral("galeri_tur_tumu"))},
          {IzinTuru::goruntuleme, Simge::goz, AppL10n::t(QStringLiteral("izin_goruntule"))},
          {IzinTuru::yok, Simge::engel, AppL10n::t(QStringLiteral("izin_yok"))}};
}

QList<IzinSecenegi> IzinDaireleri::albumSecenekleri() {
  return {{IzinTuru::goruntuleme, Simge::goz, AppL10n::t(QStringLiteral("izin_goruntule"))},
          {IzinTuru::yok, Simge::engel, AppL10n::t(QStringLiteral("izin_verme"))}};
}

QWidget *IzinDaireleri::aciklama(const QList<IzinSecenegi> &secenekler, QWidget *ust) {
  auto *w = new QWidget(ust);
  w->setObjectName(QStringLiteral("izin_aciklama"));
  auto *akis = new SararAkis(w, 14, 4);
  for (const IzinSecenegi &s : secenekler) {
    auto *oge = new QWidget(w);
    auto *h = new QHBoxLayout(oge);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto *ikon = new QLabel(oge);
    temaliSimge(ikon, s.simge, 15, [](const QWidget &) { return widgets::yuzeyUstuIkincil(widgets::tema()); });
    auto *etiket = new QLabel(s.etiket, oge);
    etiket->setTextFormat(Qt::PlainText);
    QFont f = etiket->font();
    // Converts pixels to points at 96 dpi: 13.5 px is 10.125 pt.
    f.setPointSizeF(13.5 * 0.75);
    etiket->setFont(f);
    temaliStil(etiket, [] {
      const QColor renk = widgets::yuzeyUstuIkincil(widgets::tema());
      // The form with alpha keeps a translucent theme colour translucent in the style sheet.
      return QStringLiteral("color: %1;").arg(renk.name(QColor::HexArgb));
    });
    h->addWidget(ikon);
    h->addWidget(etiket);
    akis->addWidget(oge);
  }
  return w;
}

} // namespace kavilo
