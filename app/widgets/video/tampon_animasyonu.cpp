/*
 * Draws four bars whose heights come from a looping 0 to 1 animation; each new value repaints the
 * widget, and the show and hide events start and stop the loop.
 */
#include "widgets/video/tampon_animasyonu.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace kavilo {

TamponAnimasyonu::TamponAnimasyonu(QColor cubukRengi, qreal boyut, QWidget *ust)
    : QWidget(ust), renk_(std::move(cubukRengi)), boyut_(boyut), animasyon_(new QVariantAnimation(this)) {
  animasyon_->setStartValue(0.0);
  animasyon_->setEndValue(1.0);
  animasyon_->setDuration(periyotMs);
  animasyon_->setLoopCount(-1);
  connect(animasyon_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  const int kenar = static_cast<int>(std::ceil(boyut_));
  setFixedSize(kenar, kenar);
}

// Each bar reads the animation 0.2 further on, wrapped at 1, and maps it to a triangle: 0.25 at
// either end, 1 in the middle. At v = 0.5 the bars are 1, 0.7, 0.4 and 0.4.
std::array<qreal, 4> TamponAnimasyonu::cubukOranlari(qreal v) {
  std::array<qreal, 4> oranlar{};
  for (int i = 0; i < 4; ++i) {
    const qreal x = std::fmod(v + 0.2 * i, 1.0) - 0.5;
    oranlar[static_cast<size_t>(i)] = (1 - 2 * std::abs(x)) * 0.75 + 0.25;
  }
  return oranlar;
}

qreal TamponAnimasyonu::deger() const { return animasyon_->currentValue().toReal(); }

QSize TamponAnimasyonu::sizeHint() const { return size(); }

void TamponAnimasyonu::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  animasyon_->start();
}

void TamponAnimasyonu::hideEvent(QHideEvent *e) {
  animasyon_->stop();
  QWidget::hideEvent(e);
}

void TamponAnimasyonu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(renk_);
  const qreal genislik = 0.14 * boyut_;
  const auto oranlar = cubukOranlari(deger());
  for (int i = 0; i < 4; ++i) {
    const qreal h = oranlar[static_cast<size_t>(i)] * boyut_;
    // Spreads the bars so that the first touches the left edge and the last ends at the right one.
    const qreal x = i * (boyut_ - genislik) / 3;
    p.drawRoundedRect(QRectF(x, (boyut_ - h) / 2, genislik, h), 2, 2);
  }
}

} // namespace kavilo
