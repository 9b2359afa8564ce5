/*
 * Sizes, shapes and paints a raised key around optional content. kapBoyutu() picks the size of the
 * key, kapAlani() centres it in the widget, and sekil() turns it into the circle or rounded
 * rectangle used for both touch and fill. The list from golgeler() feeds the painting as well as
 * golgePayi(), so the size hint reserves room for the very shadows that are drawn.
 */
#include "widgets/dugmeler/tus_butonu.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kavilo {

QColor tusTon(const QColor &renk, qreal fark) {
  const QColor hsl = renk.toHsl();
  // Lightness 0.5 with a shift of 0.12 gives 0.62, while 0.95 stops at 1. The clamp matters
  // because fromHslF() returns an invalid colour for values out of range.
  const float l = std::clamp(hsl.lightnessF() + static_cast<float>(fark), 0.0f, 1.0f);
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), l, hsl.alphaF()).toRgb();
}

TusButonu::TusButonu(TusButonuAyari ayar, QWidget *icerik, QWidget *ust)
    : DalgaliDugme(ust), ayar_(std::move(ayar)), icerik_(icerik) {
  if (icerik_)
    icerik_->setParent(this);
  setEnabled(etkin());
  setAttribute(Qt::WA_Hover);
  if (!etkin()) {
    // the whole button, shadows and content included, at reduced opacity
    auto *etki = new QGraphicsOpacityEffect(this);
    etki->setOpacity(opaklik());
    setGraphicsEffect(etki);
  }
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (ayar_.dokunma)
      ayar_.dokunma();
  });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A highlighted key gets a second, centred glow in its own base colour, which also widens the room
// from golgePayi().
QList<widgets::Golge> TusButonu::golgeler() const {
  QList<widgets::Golge> g{{QColor(0, 0, 0, 90), QPointF(0, 4), 7, 0}};
  if (ayar_.vurgulu) {
    QColor parilti = tabanRengi();
    parilti.setAlpha(150);
    g.append({parilti, QPointF(0, 0), 12, 0});
  }
  return g;
}

int TusButonu::golgePayi() const {
  qreal pay = 0;
  for (const auto &g : golgeler())
    pay = std::max(pay, widgets::golgeUzanimi(g));
  return static_cast<int>(std::ceil(pay));
}

QSizeF TusButonu::kapBoyutu() const {
  // A fixed size wins over the content. Otherwise content of 30 × 18 makes a circle 30 across,
  // without padding, or with 8 px of padding on each side a 46 × 34 box.
  if (ayar_.boyut)
    return {*ayar_.boyut, *ayar_.boyut};
  // A plain widget without a layout reports a size hint of -1 × -1, which is raised to zero here.
  const QSize ic = icerik_ ? icerik_->sizeHint().expandedTo(QSize(0, 0)) : QSize(0, 0);
  if (ayar_.dairesel) {
    const int kenar = std::max(ic.width(), ic.height());
    return {qreal(kenar), qreal(kenar)};
  }
  return QSizeF(ic.grownBy(ayar_.icBosluk));
}

QSize TusButonu::sizeHint() const {
  const int pay = golgePayi();
  const QSizeF kap = kapBoyutu();
  return {static_cast<int>(std::ceil(kap.width())) + 2 * pay, static_cast<int>(std::ceil(kap.height())) + 2 * pay};
}

// Uses the computed size and not the widget's, so a widget made larger gains empty room around an
// unchanged key.
QRectF TusButonu::kapAlani() const {
  const QSizeF kap = kapBoyutu();
  const QPointF merkez = QRectF(rect()).center();
  return {merkez.x() - kap.width() / 2, merkez.y() - kap.height() / 2, kap.width(), kap.height()};
}

QPainterPath TusButonu::sekil() const {
  QPainterPath yol;
  const QRectF kap = kapAlani();
  if (ayar_.dairesel) {
    const qreal cap = std::min(kap.width(), kap.height());
    yol.addEllipse(kap.center(), cap / 2, cap / 2);
  } else {
    yol.addRoundedRect(kap, ayar_.koseYaricapi, ayar_.koseYaricapi);
  }
  return yol;
}

void TusButonu::resizeEvent(QResizeEvent *e) {
  QAbstractButton::resizeEvent(e);
  if (!icerik_)
    return;
  const QRectF kap = kapAlani();
  if (ayar_.dairesel) {
    // Circular keys centre the content at its own size, cut down to the key if it is larger; the
    // other shape stretches it over the box less the padding.
    QSize ic = icerik_->sizeHint().boundedTo(kap.size().toSize());
    icerik_->setGeometry(
        QRect(QPoint(0, 0), ic).translated((kap.center() - QPointF(ic.width() / 2.0, ic.height() / 2.0)).toPoint()));
  } else {
    icerik_->setGeometry(kap.toRect().marginsRemoved(ayar_.icBosluk));
  }
}

QPainterPath TusButonu::dokunmaSekli() const { return sekil(); }

void TusButonu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF kap = kapAlani();
  const QPainterPath yol = sekil();
  const qreal yaricap = ayar_.dairesel ? std::min(kap.width(), kap.height()) / 2 : ayar_.koseYaricapi;
  const QRectF golgeKutusu = ayar_.dairesel ? yol.boundingRect() : kap;
  for (const auto &g : golgeler())
    widgets::golgeCiz(p, golgeKutusu, yaricap, g);

  const QColor taban = tabanRengi();
  // Lighter at the top, the base colour halfway and darker at the bottom, which gives the key its
  // raised look.
  QLinearGradient dolgu(kap.topLeft(), kap.bottomLeft());
  dolgu.setColorAt(0.0, tusTon(taban, 0.12));
  dolgu.setColorAt(0.5, taban);
  dolgu.setColorAt(1.0, tusTon(taban, -0.12));
  p.fillPath(yol, dolgu);

  QLinearGradient parlaklik(kap.topLeft(), kap.bottomLeft());
  parlaklik.setColorAt(0.0, QColor(255, 255, 255, 55));
  // Fully clear from the middle down, so the gloss covers just the upper half.
  parlaklik.setColorAt(0.5, QColor(255, 255, 255, 0));
  p.fillPath(yol, parlaklik);

  dalga()->ciz(p, yol, QColor(255, 255, 255, 60));

  const qreal kalinlik = ayar_.vurgulu ? 2.2 : 1.0;
  const QColor kenar = ayar_.vurgulu ? QColor(Qt::white) : QColor(255, 255, 255, 50);
  // A stroke is centred on its path, so the path moves in by half the width: 1.1 px for the 2.2 px
  // highlight. The corner radius shrinks by as much, but not below 0, and the border stays inside
  // the key.
  const qreal y = kalinlik / 2;
  QPainterPath ic;
  const QRectF icKutu = kap.adjusted(y, y, -y, -y);
  if (ayar_.dairesel) {
    const qreal r = yaricap - y;
    ic.addEllipse(kap.center(), r, r);
  } else {
    ic.addRoundedRect(icKutu, std::max<qreal>(0, ayar_.koseYaricapi - y), std::max<qreal>(0, ayar_.koseYaricapi - y));
  }
  p.strokePath(ic, QPen(kenar, kalinlik));
}

} // namespace kavilo
