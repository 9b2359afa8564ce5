/*
 * Draws a round shadowed button and stacks several of them into a menu that unfolds upwards. The
 * button paints itself from its stored icon, turn and opacity, whose setters just store the value
 * and ask for a repaint. In the menu, degistir() flips acik_ and sends the two animations forward
 * or backward; each step of the opening one runs yerlestir(), which derives positions, opacity,
 * pointer handling and the widget mask from ilerleme(). The animations live from showEvent() to
 * hideEvent(), and without them ilerleme() reads acik_ directly, so the layout works off screen
 * too.
 */
#include "widgets/dugmeler/sakin_fab.h"

#include "widgets/cizim_yardimcilari.h"
#include "widgets/tema_renkleri.h"

#include <QIconEngine>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QVariantAnimation>

#include <cmath>

namespace kavilo {

namespace {

// Used both for the painted shadow and for golgePayi(). Two different values would let the shadow
// outgrow its reserved room or waste space.
constexpr qreal _fabYuksekligi = 1.6;

// An icon drawn with lines at any size, in black (the buttons tint it).
class CizgiIkonu : public QIconEngine {
public:
  explicit CizgiIkonu(bool kapat) : kapat_(kapat) {}
  void paint(QPainter *p, const QRect &alan, QIcon::Mode, QIcon::State) override {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Everything scales from the shorter side. At 24 px the pen is 2.16 wide, the cross reaches
    // 6.48 from the centre on each axis, and the bars lie 5.76 apart.
    const qreal s = std::min(alan.width(), alan.height());
    const QPointF m = QRectF(alan).center();
    p->setPen(QPen(Qt::black, s * 0.09, Qt::SolidLine, Qt::RoundCap));
    if (kapat_) {
      const qreal d = s * 0.27;
      p->drawLine(m + QPointF(-d, -d), m + QPointF(d, d));
      p->drawLine(m + QPointF(-d, d), m + QPointF(d, -d));
    } else {
      const qreal w = s * 0.33, h = s * 0.24;
      for (qreal y : {-h, 0.0, h})
        p->drawLine(m + QPointF(-w, y), m + QPointF(w, y));
    }
    p->restore();
  }
  QIconEngine *clone() const override { return new CizgiIkonu(kapat_); }
  QPixmap pixmap(const QSize &boyut, QIcon::Mode kip, QIcon::State durum) override {
    QPixmap pm(boyut);
    // A new QPixmap holds undefined pixels, so it has to be cleared before the lines are drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), boyut), kip, durum);
    return pm;
  }

private:
  bool kapat_;
};

// QIcon takes ownership of the engine.
QIcon _menuIkonu() { return QIcon(new CizgiIkonu(false)); }
QIcon _kapatIkonu() { return QIcon(new CizgiIkonu(true)); }

} // namespace

// --- SakinFab -------------------------------------------------------------------------

QIcon SakinFab::menuIkonu() { return _menuIkonu(); }
QIcon SakinFab::kapatIkonu() { return _kapatIkonu(); }

SakinFab::SakinFab(QIcon ikon, std::function<void()> basma, QString ipucu, QString gecisEtiketi, QWidget *ust)
    : DalgaliDugme(ust), ikon_(std::move(ikon)), basma_(std::move(basma)), gecisEtiketi_(std::move(gecisEtiketi)) {
  setToolTip(ipucu);
  setAccessibleName(ipucu);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // `basma` may be empty: the menu builds its action buttons that way and listens to clicked()
  // itself. Calling an empty std::function would throw.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (basma_)
      basma_();
  });
}

// Takes the wider reach of the light and dark shadows, so a theme change never alters the button's
// size, and rounds up so that no fraction of a pixel is cut off. Computed once, on first use.
int SakinFab::golgePayi() {
  static const int pay = [] {
    const qreal acik =
        widgets::enGenisUzanim(widgets::golgeler(SakinYuzey::neonGolge(SakinYuzey::acik(Qt::black), _fabYuksekligi)));
    const qreal koyu =
        widgets::enGenisUzanim(widgets::golgeler(SakinYuzey::neonGolge(SakinYuzey::koyu(Qt::black), _fabYuksekligi)));
    return static_cast<int>(std::ceil(std::max(acik, koyu)));
  }();
  return pay;
}

QSize SakinFab::sizeHint() const {
  const int kenar = static_cast<int>(cap) + 2 * golgePayi();
  return {kenar, kenar};
}

// Centred on the actual widget rectangle, so the disc keeps its diameter and stays in the middle
// even if a parent makes the widget larger than its size hint.
QRectF SakinFab::disk() const {
  const QPointF m = QRectF(rect()).center();
  return {m.x() - cap / 2, m.y() - cap / 2, cap, cap};
}

void SakinFab::ikonAyarla(const QIcon &ikon) {
  ikon_ = ikon;
  update();
}

void SakinFab::donusAyarla(qreal tur) {
  donus_ = tur;
  update();
}

void SakinFab::opaklikAyarla(qreal opaklik) {
  opaklik_ = std::clamp<qreal>(opaklik, 0, 1);
  update();
}

// Colours and shadows are read from the theme at each paint and not cached here, so a repaint is
// enough.
void SakinFab::changeEvent(QEvent *e) {
  QAbstractButton::changeEvent(e);
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange)
    update();
}

QPainterPath SakinFab::dokunmaSekli() const {
  QPainterPath yol;
  yol.addEllipse(disk());
  return yol;
}

void SakinFab::paintEvent(QPaintEvent *) {
  if (opaklik_ <= 0)
    return;
  const Tema &t = widgets::tema();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opaklik_);
  const QRectF d = disk();
  for (const auto &g : widgets::golgeler(SakinYuzey::neonGolge(t, _fabYuksekligi)))
    widgets::golgeCiz(p, d, cap / 2, g);
  QPainterPath daire;
  daire.addEllipse(d);
  const QColor zemin = t.koyu() ? QColor(Qt::black) : QColor(Qt::white);
  const QColor ikonRengi = t.koyu() ? QColor(Qt::white) : QColor(Qt::black);
  p.fillPath(daire, zemin);
  dalga()->ciz(p, daire, widgets::opakligiyla(ikonRengi, 0.12));
  // The clip is set before the painter is moved and turned, so it stays on the disc while the icon
  // rotates under it. The shadows, which lie outside the disc, are already painted.
  p.setClipPath(daire);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const qreal ikon = 24;
  // With the origin at the disc's centre the icon turns about its own middle; a turn of 0.125
  // gives 45 degrees.
  p.translate(d.center());
  p.rotate(360 * donus_);
  widgets::renkliIkonCiz(p, ikon_, QRectF(-ikon / 2, -ikon / 2, ikon, ikon), ikonRengi);
}

// --- SakinFabMenu ---------------------------------------------------------------------

QVariantAnimation *acilmaAnimasyonu(QObject *ust, int ms, std::function<void()> adim) {
  auto *a = new QVariantAnimation(ust);
  a->setStartValue(0.0);
  a->setEndValue(1.0);
  // The run stays linear because SakinFabMenu::ilerleme() applies the ease-out curve. A curve set
  // here as well would be applied twice.
  a->setDuration(ms);
  // The step needs no argument: currentValue() already holds the new value when valueChanged is
  // emitted.
  QObject::connect(a, &QVariantAnimation::valueChanged, ust, [adim = std::move(adim)] { adim(); });
  return a;
}

QVariantAnimation *donusAnimasyonu(QObject *ust, std::function<SakinFab *()> buton) {
  auto *a = new QVariantAnimation(ust);
  a->setStartValue(0.0);
  a->setEndValue(0.125);
  a->setDuration(SakinFabMenu::donusMs);
  QObject::connect(a, &QVariantAnimation::valueChanged, ust, [buton = std::move(buton)](const QVariant &v) {
    if (SakinFab *b = buton())
      b->donusAyarla(v.toReal());
  });
  return a;
}

SakinFabMenu::SakinFabMenu(QList<SakinFabAksiyon> aksiyonlar, QString anaGecisEtiketi, QWidget *ust)
    : QWidget(ust), aksiyonlar_(std::move(aksiyonlar)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  for (int i = 0; i < aksiyonlar_.size(); ++i) {
    const SakinFabAksiyon &a = aksiyonlar_[i];
    auto *b = new SakinFab(a.ikon, nullptr, a.ipucu, a.gecisEtiketi, this);
    // Clicks go through sec(), which toggles the menu before the action runs. The index stays
    // right because the list is not reordered after construction.
    connect(b, &QAbstractButton::clicked, this, [this, i] { sec(i); });
    butonlar_.append(b);
  }
  ana_ = new SakinFab(
      _menuIkonu(), [this] { degistir(); }, QStringLiteral("Menü"), std::move(anaGecisEtiketi), this);
  // Near the closed end the action discs slide behind the main one, so it has to be on top.
  ana_->raise();
  // The size must be set first, as kutu() is centred in rect(). A hidden widget gets its resize
  // event only later, hence the direct layout call.
  resize(sizeHint());
  yerlestir();
}

// Always the size of the open menu, so toggling does not disturb the parent's layout. Three
// actions need 56 + 3 × 64 = 248 px plus the shadow room.
QSize SakinFabMenu::sizeHint() const {
  const int pay = SakinFab::golgePayi();
  return {static_cast<int>(SakinFab::cap) + 2 * pay,
          static_cast<int>(SakinFab::cap + aralik * aksiyonlar_.size()) + 2 * pay};
}

QRectF SakinFabMenu::kutu() const {
  const QRectF r = rect();
  const qreal w = SakinFab::cap, h = SakinFab::cap + aralik * aksiyonlar_.size();
  return {r.center().x() - w / 2, r.center().y() - h / 2, w, h};
}

qreal SakinFabMenu::ilerleme() const {
  const qreal ham = animasyon_ ? animasyon_->currentValue().toReal() : (acik_ ? 1.0 : 0.0);
  return widgets::yavaslayarakBiten().valueForProgress(ham);
}

void SakinFabMenu::degistir() {
  acik_ = !acik_;
  ana_->ikonAyarla(acik_ ? _kapatIkonu() : _menuIkonu());
  ana_->setToolTip(acik_ ? QStringLiteral("Kapat") : QStringLiteral("Menü"));
  ana_->setAccessibleName(ana_->toolTip());
  const auto yon = acik_ ? QAbstractAnimation::Forward : QAbstractAnimation::Backward;
  for (QVariantAnimation *a : {animasyon_, donusAnimasyonu_}) {
    if (!a)
      continue;
    // Reversing a running animation continues from its current time, so a tap halfway does not
    // make the buttons jump. A stopped one has to be started, and begins at the end that suits its
    // direction.
    a->setDirection(yon);
    if (a->state() == QAbstractAnimation::Stopped)
      a->start();
  }
  if (!animasyon_) // off screen: take the end state at once
    yerlestir();
  // Emitted as the move starts: on screen, ilerleme() has yet to reach its new end.
  emit acikDegisti(acik_);
}

void SakinFabMenu::sec(int i) {
  degistir();
  // value() returns a copy, which the reference keeps alive until the if statement ends; an index
  // out of range yields an empty action.
  if (const auto &eylem = aksiyonlar_.value(i).eylem)
    eylem();
  emit aksiyonSecildi(i);
}

void SakinFabMenu::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (!animasyon_) {
    animasyon_ = acilmaAnimasyonu(this, acilmaMs, [this] { yerlestir(); });
    donusAnimasyonu_ = donusAnimasyonu(this, [this] { return ana_; });
  }
  // the menu comes back in the state it was left in
  animasyon_->setCurrentTime(acik_ ? acilmaMs : 0);
  donusAnimasyonu_->setCurrentTime(acik_ ? donusMs : 0);
  ana_->donusAyarla(acik_ ? 0.125 : 0);
  yerlestir();
}

void SakinFabMenu::hideEvent(QHideEvent *e) {
  delete animasyon_;
  delete donusAnimasyonu_;
  // Null pointers make ilerleme() and yerlestir() fall back to acik_; a move cut short by hiding
  // therefore shows its end state next time.
  animasyon_ = nullptr;
  donusAnimasyonu_ = nullptr;
  QWidget::hideEvent(e);
}

void SakinFabMenu::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  yerlestir();
}

void SakinFabMenu::yerlestir() {
  const qreal t = ilerleme();
  const int pay = SakinFab::golgePayi();
  const QRectF k = kutu();
  const QSize boyut(static_cast<int>(SakinFab::cap) + 2 * pay, static_cast<int>(SakinFab::cap) + 2 * pay);
  auto konumla = [&](SakinFab *b, qreal yukari) {
    // The geometry starts one shadow room outside the disc, so the discs, not the widgets, line up
    // with the box. Action 1 at t = 0.5 rises 2 × 64 × 0.5 = 64 px.
    const QPointF solUst(k.left() - pay, k.bottom() - SakinFab::cap - yukari - pay);
    b->setGeometry(QRect(solUst.toPoint(), boyut));
  };
  konumla(ana_, 0);
  QRegion bolge(ana_->geometry());
  for (int i = 0; i < butonlar_.size(); ++i) {
    SakinFab *b = butonlar_[i];
    konumla(b, (i + 1) * aralik * t);
    b->opaklikAyarla(t);
    b->setAttribute(Qt::WA_TransparentForMouseEvents, t < 0.5);
    // Fully closed actions are hidden and left out of the mask as well.
    b->setVisible(t > 0);
    if (t > 0)
      bolge += b->geometry();
  }
  if (!donusAnimasyonu_)
    ana_->donusAyarla(acik_ ? 0.125 : 0);
  // The mask limits both painting and the pointer, so it has to follow each step; a stale one
  // would cut the buttons off at their old places.
  setMask(bolge);
}

// The shadow room of one button can lie over the disc of its neighbour; a press there
// reaches the menu, which hands it to the button whose disc it is on.
SakinFab *SakinFabMenu::altindakiButon(const QPoint &nokta) const {
  // The main button comes first, matching its place on top where discs overlap.
  QList<SakinFab *> adaylar{ana_};
  adaylar += butonlar_;
  for (SakinFab *b : adaylar) {
    if (!b->isVisible() || b->testAttribute(Qt::WA_TransparentForMouseEvents))
      continue;
    if (b->disk().translated(b->pos()).contains(QPointF(nokta))) {
      // The rectangle test lets corners through; the distance settles it. A point 28 px right and
      // 28 px down is about 39.6 px away, beyond the radius of 28.
      const QPointF d = QPointF(nokta) - b->disk().translated(b->pos()).center();
      if (std::hypot(d.x(), d.y()) <= SakinFab::cap / 2)
        return b;
    }
  }
  return nullptr;
}

void SakinFabMenu::mousePressEvent(QMouseEvent *e) {
  basilan_ = e->button() == Qt::LeftButton ? altindakiButon(e->position().toPoint()) : nullptr;
  if (basilan_)
    e->accept();
  else
    e->ignore();
}

void SakinFabMenu::mouseReleaseEvent(QMouseEvent *e) {
  QPointer<SakinFab> b = basilan_;
  // Cleared before click(), which can run arbitrary action code. The QPointer turns null if the
  // button was deleted since the press, and a release over another disc cancels the tap.
  basilan_ = nullptr;
  if (b && e->button() == Qt::LeftButton && altindakiButon(e->position().toPoint()) == b) {
    e->accept();
    b->click();
    return;
  }
  e->ignore();
}

} // namespace kavilo
