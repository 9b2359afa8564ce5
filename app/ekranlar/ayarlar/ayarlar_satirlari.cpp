#include "ekranlar/ayarlar/ayarlar_satirlari.h"

#include "tema/sakin_yuzey.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavilo {

namespace {
constexpr qreal kYaricap = 16;
} // namespace

AyarKutusu::AyarKutusu(std::function<void()> dokun, QWidget *ust) : QWidget(ust), dokun_(std::move(dokun)) {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(14, 10, 14, 10);
  if (dokun_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
  }
}

void AyarKutusu::icerikKoy(QWidget *w) {
  w->setParent(this);
  layout()->addWidget(w);
}

void AyarKutusu::paintEvent(QPaintEvent *) {
  const Tema &tema = SakinYuzey::gecerli();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF kutu = QRectF(rect()).adjusted(2, 2, -2, -3);
  if (const auto sade = SadeTema::of(tema))
    SakinYuzey::kutuGolgesiCiz(p, kutu, kYaricap, {sade->disGolge()});
  QColor zemin = tema.renkler.surfaceContainerHigh.isValid() ? tema.renkler.surfaceContainerHigh : tema.renkler.surface;
  if (hasFocus() && dokun_)
    zemin = zemin.darker(106);
  QPainterPath yol;
  yol.addRoundedRect(kutu, kYaricap, kYaricap);
  p.fillPath(yol, zemin);
  const QColor kenar = SadeTema::of(tema) ? SadeTema::of(tema)->kenarRengi : tema.renkler.outlineVariant;
  p.setPen(QPen(kenar, 0.8));
  p.drawPath(yol);
}

void AyarKutusu::mouseReleaseEvent(QMouseEvent *olay) {
  if (dokun_ && olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint())) {
    const auto f = dokun_; // the action may rebuild the list and delete this card
    f();
    return;
  }
  QWidget::mouseReleaseEvent(olay);
}

void AyarKutusu::keyPressEvent(QKeyEvent *olay) {
  if (dokun_ && (olay->key() == Qt::Key_Space || olay->key() == Qt::Key_Return || olay->key() == Qt::Key_Enter)) {
    const auto f = dokun_;
    f();
    return;
  }
  QWidget::keyPressEvent(olay);
}

AyarSatiri::AyarSatiri(const QString &baslik, Simge simge, const QString &altBilgi, QWidget *sonEk, bool kirmizi,
                       QWidget *ust)
    : QWidget(ust) {
  const Tema &tema = SakinYuzey::gecerli();
  const QColor renk = kirmizi ? tema.renkler.error : tema.renkler.primary;
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(12);
  auto *simgeEtiketi = new QLabel(this);
  simgeEtiketi->setPixmap(simgeIkonu(simge, 20, renk).pixmap(20, 20));
  h->addWidget(simgeEtiketi);
  auto *v = new QVBoxLayout;
  v->setSpacing(2);
  baslik_ = new QLabel(baslik, this);
  baslik_->setObjectName(QStringLiteral("ayar_satir_baslik"));
  QFont f = baslik_->font();
  f.setPointSizeF(13.5);
  f.setWeight(QFont::DemiBold);
  baslik_->setFont(f);
  if (kirmizi)
    baslik_->setStyleSheet(QStringLiteral("color: %1;").arg(tema.renkler.error.name()));
  v->addWidget(baslik_);
  alt_ = new QLabel(this);
  alt_->setObjectName(QStringLiteral("ayar_satir_alt"));
  alt_->setStyleSheet(QStringLiteral("color: %1; font-size: 12pt;").arg(tema.renkler.onSurfaceVariant.name()));
  alt_->setTextFormat(Qt::PlainText);
  v->addWidget(alt_);
  altBilgiAyarla(altBilgi);
  h->addLayout(v, 1);
  if (sonEk) {
    sonEk->setParent(this);
    h->addWidget(sonEk);
  }
}

void AyarSatiri::altBilgiAyarla(const QString &metin) {
  alt_->setText(metin);
  alt_->setToolTip(metin);
  alt_->setVisible(!metin.isEmpty());
}

AyarKutusu *ayarSatiriGorunumu(QWidget *ust, const QString &ad, const QString &baslik, Simge simge,
                               std::function<void()> dokun, const QString &altBilgi, QWidget *sonEk, bool kirmizi) {
  auto *k = new AyarKutusu(std::move(dokun), ust);
  k->setObjectName(ad);
  k->setAccessibleName(baslik);
  auto *s = new AyarSatiri(baslik, simge, altBilgi, sonEk, kirmizi, k);
  s->setObjectName(ad + QStringLiteral("_satir"));
  k->icerikKoy(s);
  return k;
}

} // namespace kavilo
