#include "widgets/dugmeler/gradyan_daire_buton.h"

#include "widgets/cizim_yardimcilari.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace kavilo {

GradyanDaireButon::GradyanDaireButon(QIcon ikon, QColor taban, std::function<void()> dokunma, QString ipucu, qreal cap,
                                     QWidget *ust)
    : DalgaliDugme(ust), ikon_(std::move(ikon)), taban_(std::move(taban)), dokunma_(std::move(dokunma)), cap_(cap) {
  setToolTip(ipucu);
  setAccessibleName(ipucu);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (dokunma_)
      dokunma_();
  });
}

QList<widgets::Golge> GradyanDaireButon::golgeler() const {
  return {{widgets::opakligiyla(Qt::black, 0.28), QPointF(0, 3), 6, 0},
          {widgets::opakligiyla(taban_, 0.45), QPointF(0, 2), 14, -3}};
}

int GradyanDaireButon::golgePayi() const {
  qreal pay = 0;
  for (const auto &g : golgeler())
    pay = std::max(pay, widgets::golgeUzanimi(g));
  return static_cast<int>(std::ceil(pay));
}

QSize GradyanDaireButon::sizeHint() const {
  const int kenar = static_cast<int>(std::ceil(cap_)) + 2 * golgePayi();
  return {kenar, kenar};
}

QRectF GradyanDaireButon::daireAlani() const {
  const QPointF m = QRectF(rect()).center();
  return {m.x() - cap_ / 2, m.y() - cap_ / 2, cap_, cap_};
}

QPainterPath GradyanDaireButon::dokunmaSekli() const {
  QPainterPath yol;
  yol.addEllipse(daireAlani());
  return yol;
}

void GradyanDaireButon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF daire = daireAlani();
  for (const auto &g : golgeler())
    widgets::golgeCiz(p, daire, cap_ / 2, g);
  QPainterPath yol;
  yol.addEllipse(daire);
  QLinearGradient dolgu(daire.topLeft(), daire.bottomRight());
  dolgu.setColorAt(0, taban_);
  dolgu.setColorAt(1, widgets::karistir(taban_, Qt::black, 0.35));
  p.fillPath(yol, dolgu);
  dalga()->ciz(p, yol, QColor(255, 255, 255, 70));
  const qreal ikon = ikonBoyutu();
  widgets::renkliIkonCiz(p, ikon_, QRectF(daire.center() - QPointF(ikon / 2, ikon / 2), QSizeF(ikon, ikon)), Qt::white);
}

} // namespace kavilo
