/*
 * Keeps a start and an end value within a range and lets mouse and keyboard move one of them at a
 * time. User input goes through tasi, which holds the new pair to the rules with sinirla and emits
 * degisti only when something changed; values set from code take the same rules through
 * degerleriAyarla but stay silent. xDegeri and degerNoktada convert between values and widget x
 * over the same track, so change them together.
 */
#include "widgets/duzenleme/aralik_kaydirici.h"

#include "widgets/tema_renkleri.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {
constexpr double kTutamakYaricapi = 9;
} // namespace

AralikKaydirici::AralikKaydirici(QWidget *ust) : QWidget(ust) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(32);
}

// The distance is stored even when it exceeds the range, since sinirla cuts it down on each call.
// Values already set are fitted to the new range: 8000 and 9000 become 4000 and 5000 when enFazla
// drops to 5000 with a distance of 1000.
void AralikKaydirici::araligiAyarla(qint64 enFazla, qint64 enAzAra) {
  enFazla_ = std::max<qint64>(1, enFazla);
  ara_ = std::max<qint64>(0, enAzAra);
  degerleriAyarla(baslangic_, bitis_);
}

std::pair<qint64, qint64> AralikKaydirici::sinirla(qint64 baslangic, qint64 bitis, qint64 enFazla, qint64 ara,
                                                   bool baslangicTasindi) {
  enFazla = std::max<qint64>(1, enFazla);
  ara = std::clamp<qint64>(ara, 0, enFazla);
  // These bounds leave room for the other thumb, so the correction below cannot leave the range.
  // With a range of 10000 and a distance of 1000, a start dragged to 9500 past an end at 5000 is
  // first cut to 9000, then set to 4000.
  baslangic = std::clamp<qint64>(baslangic, 0, enFazla - ara);
  bitis = std::clamp<qint64>(bitis, ara, enFazla);
  if (bitis - baslangic < ara) {
    if (baslangicTasindi)
      baslangic = bitis - ara;
    else
      bitis = baslangic + ara;
  }
  return {baslangic, bitis};
}

void AralikKaydirici::degerleriAyarla(qint64 baslangic, qint64 bitis) {
  // the end first, so that a start placed with it keeps its place
  std::tie(baslangic_, bitis_) = sinirla(baslangic, bitis, enFazla_, ara_, false);
  update();
}

// The track is inset by a thumb radius on both sides so that the thumbs stay whole at its ends. At
// a width of 218 the value 5000 of 10000 lands at 9 + 200 / 2 = 109.
double AralikKaydirici::xDegeri(qint64 deger) const {
  const double w = std::max(1.0, width() - 2 * kTutamakYaricapi);
  return kTutamakYaricapi + w * double(deger) / double(enFazla_);
}

QPointF AralikKaydirici::tutamakMerkezi(bool baslangicTutamagi) const {
  return {xDegeri(baslangicTutamagi ? baslangic_ : bitis_), height() / 2.0};
}

qint64 AralikKaydirici::degerNoktada(double x) const {
  const double w = std::max(1.0, width() - 2 * kTutamakYaricapi);
  const double t = std::clamp((x - kTutamakYaricapi) / w, 0.0, 1.0);
  return std::llround(t * double(enFazla_));
}

void AralikKaydirici::tasi(bool baslangicTutamagi, qint64 deger) {
  const auto [b, s] = baslangicTutamagi ? sinirla(deger, bitis_, enFazla_, ara_, true)
                                        : sinirla(baslangic_, deger, enFazla_, ara_, false);
  if (b == baslangic_ && s == bitis_)
    return;
  baslangic_ = b;
  bitis_ = s;
  update();
  Q_EMIT degisti(baslangic_, bitis_);
}

void AralikKaydirici::paintEvent(QPaintEvent *) {
  const RenkSemasi &r = widgets::tema().renkler;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double y = height() / 2.0;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 60));
  p.drawRoundedRect(QRectF(kTutamakYaricapi, y - 2, width() - 2 * kTutamakYaricapi, 4), 2, 2);
  const double x0 = xDegeri(baslangic_), x1 = xDegeri(bitis_);
  p.setBrush(r.primary);
  p.drawRect(QRectF(x0, y - 2, x1 - x0, 4));
  for (const bool bas : {true, false}) {
    const QPointF m = tutamakMerkezi(bas);
    p.setBrush(Qt::white);
    p.setPen(QPen(hasFocus() && bas == baslangicSecili_ ? r.primary : QColor(0, 0, 0, 90), 2));
    // Radius 8 plus half of the 2-wide pen gives the full thumb radius of 9.
    p.drawEllipse(m, kTutamakYaricapi - 1, kTutamakYaricapi - 1);
  }
}

void AralikKaydirici::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(e);
  const double x = e->position().x();
  const double d0 = std::abs(x - xDegeri(baslangic_)), d1 = std::abs(x - xDegeri(bitis_));
  // thumbs on one spot: the side of the press decides
  baslangicSecili_ = d0 < d1 || (d0 == d1 && x < xDegeri(baslangic_));
  surukleniyor_ = true;
  tasi(baslangicSecili_, degerNoktada(x));
  e->accept();
}

void AralikKaydirici::mouseMoveEvent(QMouseEvent *e) {
  if (!surukleniyor_)
    return QWidget::mouseMoveEvent(e);
  tasi(baslangicSecili_, degerNoktada(e->position().x()));
  e->accept();
}

void AralikKaydirici::mouseReleaseEvent(QMouseEvent *e) {
  if (surukleniyor_ && e->button() == Qt::LeftButton) {
    tasi(baslangicSecili_, degerNoktada(e->position().x()));
    surukleniyor_ = false;
    e->accept();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void AralikKaydirici::keyPressEvent(QKeyEvent *e) {
  const qint64 adim = e->key() == Qt::Key_Left ? -100 : e->key() == Qt::Key_Right ? 100 : 0;
  if (adim == 0)
    return QWidget::keyPressEvent(e);
  // A step past a limit is cut by sinirla, and no signal follows if nothing moved.
  tasi(baslangicSecili_, (baslangicSecili_ ? baslangic_ : bitis_) + adim);
  e->accept();
}

} // namespace kavilo
