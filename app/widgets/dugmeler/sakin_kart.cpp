/*
 * Assembles a card from nested layouts and paints what lies beneath the children: shadow, fill,
 * title band, ripple and border. temaUygula() pushes the values derived from the theme (margins,
 * inner radius, fonts, footer colours) into the children; it runs once they all exist and again
 * when the application palette changes, while painting reads the theme afresh. Press and release
 * drive a single animation, whose value blends the resting shadow into the pressed one.
 */
#include "widgets/dugmeler/sakin_kart.h"

#include "widgets/cizim_yardimcilari.h"
#include "widgets/tema_renkleri.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kavilo {

namespace {

// Shared by golgePayi() and paintEvent(), so the room reserved and the shadow drawn come from the
// same height.
constexpr qreal _kartYuksekligi = 1.0;
constexpr int _ikonBoyutu = 14;
constexpr int _ikonAraligi = 6;

// The title strip's icon and text; the card paints the strip's band beneath it.
class BaslikSeridi : public QWidget {
public:
  BaslikSeridi(QString baslik, QIcon ikon, QWidget *ust)
      : QWidget(ust), baslik_(std::move(baslik)), ikon_(std::move(ikon)) {
    // Lets presses on the title reach the card beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetrics fm(font());
    // The 24 is the 12 px side gap of paintEvent() taken twice. Room for the icon is counted even
    // when there is none.
    return {fm.horizontalAdvance(baslik_) + _ikonBoyutu + _ikonAraligi + 24, std::max(fm.height(), _ikonBoyutu) + 14};
  }
  // Only 38 px wide at least, so a long title is shortened instead of forcing the card wider.
  QSize minimumSizeHint() const override { return {_ikonBoyutu + 24, sizeHint().height()}; }

protected:
  void paintEvent(QPaintEvent *) override {
    const Tema &t = widgets::tema();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics fm(font());
    const int bosluk = 12;
    const bool ikonVar = !ikon_.isNull();
    const int ikonPayi = ikonVar ? _ikonBoyutu + _ikonAraligi : 0;
    // A strip 200 px wide with an icon leaves 200 - 24 - 20 = 156 px for the text. The floor of 0
    // covers strips narrower than the gaps.
    const QString metin = fm.elidedText(baslik_, Qt::ElideRight, std::max(0, width() - 2 * bosluk - ikonPayi));
    // Measured after shortening, so the icon and the text that is really shown are centred as one
    // group.
    const int toplam = ikonPayi + fm.horizontalAdvance(metin);
    qreal x = (width() - toplam) / 2.0;
    if (ikonVar) {
      widgets::renkliIkonCiz(p, ikon_, QRectF(x, (height() - _ikonBoyutu) / 2.0, _ikonBoyutu, _ikonBoyutu),
                             widgets::yuzeyUstuIkincil(t));
      x += ikonPayi;
    }
    p.setPen(t.metinler.titleSmall.renk.isValid() ? t.metinler.titleSmall.renk : t.renkler.onSurface);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, metin);
  }

private:
  QString baslik_;
  QIcon ikon_;
};

// Blends each field linearly, giving `a` at 0 and `b` at 1: blurs of 10 and 4 meet at 7 when t is
// 0.5.
widgets::Golge _ara(const widgets::Golge &a, const widgets::Golge &b, qreal t) {
  return {widgets::karistir(a.renk, b.renk, t), a.kayma + (b.kayma - a.kayma) * t,
          a.bulaniklik + (b.bulaniklik - a.bulaniklik) * t, a.yayilma + (b.yayilma - a.yayilma) * t};
}

} // namespace

SakinKart::SakinKart(QString baslik, QIcon baslikIkonu, QWidget *icerik, QWidget *altBilgi,
                     std::function<void()> dokunma, QWidget *ust)
    : DalgaliDugme(ust), baslik_(std::move(baslik)), ikon_(std::move(baslikIkonu)), icerik_(icerik),
      altBilgi_(altBilgi), dokunma_(std::move(dokunma)), basiliAnimasyonu_(new QVariantAnimation(this)) {
  setAccessibleName(baslik_);
  kap_ = new widgets::YuvarlakKap(koseYaricapi, this);
  auto *dis = new QVBoxLayout(this);
  dis->addWidget(kap_);
  auto *ic = new QVBoxLayout(kap_);
  ic->setContentsMargins(0, 0, 0, 0);
  ic->setSpacing(0);
  serit_ = new BaslikSeridi(baslik_, ikon_, kap_);
  ic->addWidget(serit_);
  // Without content a stretch takes its place, keeping the strip at the top and the footer at the
  // bottom.
  if (icerik_)
    ic->addWidget(icerik_, 1);
  else
    ic->addStretch(1);
  // The footer sits in a holder of its own, which carries the margins and the theme's font and
  // colours. Hiding the holder when there is no footer also removes its 8 + 10 px of vertical
  // margin.
  altBilgiKabi_ = new QWidget(kap_);
  auto *alt = new QVBoxLayout(altBilgiKabi_);
  alt->setContentsMargins(12, 8, 12, 10);
  if (altBilgi_)
    alt->addWidget(altBilgi_);
  else
    altBilgiKabi_->hide();
  ic->addWidget(altBilgiKabi_);

  basiliAnimasyonu_->setStartValue(0.0);
  basiliAnimasyonu_->setEndValue(1.0);
  basiliAnimasyonu_->setDuration(gecisMs);
  basiliAnimasyonu_->setEasingCurve(widgets::yavaslayarakBiten());
  connect(basiliAnimasyonu_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  // A release during the run turns the animation round at its current value, so a quick tap never
  // makes the shadow jump. start() is needed only once the run has stopped.
  auto yonlendir = [this](QAbstractAnimation::Direction yon) {
    basiliAnimasyonu_->setDirection(yon);
    if (basiliAnimasyonu_->state() == QAbstractAnimation::Stopped)
      basiliAnimasyonu_->start();
  };
  connect(this, &QAbstractButton::pressed, this, [yonlendir] { yonlendir(QAbstractAnimation::Forward); });
  connect(this, &QAbstractButton::released, this, [yonlendir] { yonlendir(QAbstractAnimation::Backward); });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (dokunma_)
      dokunma_();
  });
  // Has to come last: it uses the layout, the rounded container, the strip and the footer holder.
  temaUygula();
}

// The larger reach of the light and dark shadows, rounded up and computed once, so switching
// themes leaves the card's area unchanged.
int SakinKart::golgePayi() {
  static const int pay = [] {
    const qreal acik =
        widgets::enGenisUzanim(widgets::golgeler(SakinYuzey::neonGolge(SakinYuzey::acik(Qt::black), _kartYuksekligi)));
    const qreal koyu =
        widgets::enGenisUzanim(widgets::golgeler(SakinYuzey::neonGolge(SakinYuzey::koyu(Qt::black), _kartYuksekligi)));
    return static_cast<int>(std::ceil(std::max(acik, koyu)));
  }();
  return pay;
}

void SakinKart::temaUygula() {
  const Tema &t = widgets::tema();
  const KenarCizgisi kenar = SakinYuzey::kenar(t);
  // The border's thickness is rounded up to whole pixels and keeps the children off it. A 1.2 px
  // border gives 2: the margins grow by 2 and the inner radius drops from 20 to 18, so both
  // corners share a centre.
  const int k = kenar.var ? static_cast<int>(std::ceil(kenar.kalinlik)) : 0;
  const int pay = golgePayi();
  layout()->setContentsMargins(pay + k, pay + k, pay + k, pay + k);
  kap_->yaricapAyarla(std::max<qreal>(0, koseYaricapi - k));
  serit_->setFont(t.metinler.titleSmall.font());
  // the footer keeps what it sets itself and takes the rest from the small body style
  altBilgiKabi_->setFont(t.metinler.bodySmall.font());
  // Starts from the present palette so that the other colour roles survive.
  QPalette pal = altBilgiKabi_->palette();
  const QColor yazi = t.metinler.bodySmall.renk.isValid() ? t.metinler.bodySmall.renk : t.renkler.onSurface;
  pal.setColor(QPalette::WindowText, yazi);
  pal.setColor(QPalette::Text, yazi);
  altBilgiKabi_->setPalette(pal);
  update();
}

void SakinKart::changeEvent(QEvent *e) {
  QAbstractButton::changeEvent(e);
  // The children store their margins, fonts and colours, so a repaint alone would leave the old
  // ones in place.
  if (e->type() == QEvent::ApplicationPaletteChange)
    temaUygula();
}

QRectF SakinKart::kartAlani() const {
  const int pay = golgePayi();
  return QRectF(rect()).adjusted(pay, pay, -pay, -pay);
}

// The strip's geometry is relative to the rounded container; adding the container's position gives
// card coordinates, as paintEvent() needs.
QRect SakinKart::baslikSeridi() const { return serit_->geometry().translated(kap_->pos()); }

qreal SakinKart::basiliDeger() const { return basiliAnimasyonu_->currentValue().toReal(); }

QPainterPath SakinKart::dokunmaSekli() const {
  QPainterPath yol;
  yol.addRoundedRect(kartAlani(), koseYaricapi, koseYaricapi);
  return yol;
}

void SakinKart::paintEvent(QPaintEvent *) {
  const Tema &t = widgets::tema();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF kart = kartAlani();
  const auto dinlenme = widgets::golgeler(SakinYuzey::neonGolge(t, _kartYuksekligi, false));
  const auto basili = widgets::golgeler(SakinYuzey::neonGolge(t, _kartYuksekligi, true));
  const qreal d = basiliDeger();
  // Shadows are paired by index, and the shorter list sets how many are drawn.
  for (qsizetype i = 0; i < std::min(dinlenme.size(), basili.size()); ++i)
    widgets::golgeCiz(p, kart, koseYaricapi, _ara(dinlenme[i], basili[i], d));

  QPainterPath yol;
  yol.addRoundedRect(kart, koseYaricapi, koseYaricapi);
  p.fillPath(yol, widgets::yuksekYuzey(t));
  p.save();
  // The clip gives the square band the card's rounded top corners. It is dropped again before the
  // ripple and the border.
  p.setClipPath(yol);
  p.fillRect(baslikSeridi(), widgets::enYuksekYuzey(t));
  p.restore();
  dalga()->ciz(p, yol, widgets::opakligiyla(t.renkler.onSurface, 0.08));
  SakinYuzey::kenarCiz(p, kart, koseYaricapi, SakinYuzey::kenar(t));
}

} // namespace kavilo
