/*
 * Holds one shown opacity and shift, which paintEvent reads, and moves them to the values that
 * gecerli_ selects. gecerliAyarla sets them at once or runs a single reused 0-to-1 animation,
 * whose steps blend from a saved start to the target. Each change ends in update(), so painting
 * alone makes it visible.
 */
#include "ekranlar/kurulum/kurulum_tanitim_resmi.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

namespace kavilo {

KurulumTanitimResmi::KurulumTanitimResmi(bool gecerli, QWidget *ust)
    : QWidget(ust), gecerli_(gecerli), opaklik_(gecerli ? 1 : kSolukOpaklik), kayma_(gecerli ? 0 : kKayma) {
  setObjectName(QStringLiteral("tanitim_resim"));
  setMinimumSize(40, 40);
}

void KurulumTanitimResmi::resimAyarla(const QPixmap &resim) {
  resim_ = resim;
  update();
}

void KurulumTanitimResmi::gecerliAyarla(bool gecerli, int sureMs) {
  if (gecerli == gecerli_)
    return;
  gecerli_ = gecerli;
  const qreal hedefOpaklik = gecerli_ ? 1 : kSolukOpaklik;
  const qreal hedefKayma = gecerli_ ? 0 : kKayma;
  if (sureMs <= 0) {
    // A step arriving later would overwrite the values set below.
    if (animasyon_)
      animasyon_->stop();
    opaklik_ = hedefOpaklik;
    kayma_ = hedefKayma;
    update();
    return;
  }
  if (!animasyon_) {
    animasyon_ = new QVariantAnimation(this);
    animasyon_->setStartValue(0.0);
    animasyon_->setEndValue(1.0);
    connect(animasyon_, &QVariantAnimation::valueChanged, this, [this](const QVariant &d) {
      const qreal t = d.toReal();
      // Targets are read at each step because this one connection serves both directions.
      const qreal hedefO = gecerli_ ? 1 : kSolukOpaklik;
      const qreal hedefK = gecerli_ ? 0 : kKayma;
      // The last step lands exactly on the state.
      opaklik_ = t >= 1 ? hedefO : basOpaklik_ + (hedefO - basOpaklik_) * t;
      kayma_ =
          t >= 1 ? hedefK : basKayma_ + (hedefK - basKayma_) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
      update();
    });
  }
  animasyon_->stop();
  // Starting from the shown values keeps a reversal smooth: turned back at 0.575, opacity falls
  // from there, not from 1.
  basOpaklik_ = opaklik_;
  basKayma_ = kayma_;
  animasyon_->setDuration(sureMs);
  animasyon_->start();
}

void KurulumTanitimResmi::paintEvent(QPaintEvent *) {
  if (resim_.isNull() || width() <= 0 || height() <= 0)
    return;
  const QSizeF boyut = resim_.deviceIndependentSize().scaled(QSizeF(size()), Qt::KeepAspectRatio);
  QRectF hedef(QPointF(0, 0), boyut);
  hedef.moveCenter(QRectF(rect()).center());
  // Relative to the widget's height, not the picture's: 0.06 of 500 is 30 lower.
  hedef.translate(0, kayma_ * height());
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opaklik_);
  p.drawPixmap(hedef, resim_, QRectF(resim_.rect()));
}

} // namespace kavilo
