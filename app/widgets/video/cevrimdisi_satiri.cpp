/*
 * Paints a one-line row with an icon and a label and turns a left click into tiklandi. Its owner
 * pushes the whole state in through ayarla, which also decides whether the ring's timer runs;
 * etiket, renk and the painting derive from that state. The row does not change its saved or
 * saving state on a tap, so the owner has to call ayarla again to show the result.
 */
#include "widgets/video/cevrimdisi_satiri.h"

#include "l10n/app_l10n.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kavilo {

CevrimdisiSatiri::CevrimdisiSatiri(QWidget *ust) : QWidget(ust), donus_(new QTimer(this)) {
  setObjectName(QStringLiteral("cevrimdisiSatiri"));
  setFixedHeight(kYukseklik);
  donus_->setInterval(50);
  connect(donus_, &QTimer::timeout, this, [this] {
    // 30 degrees every 50 ms makes a full turn in 12 steps, or 600 ms.
    aci_ = (aci_ + 30) % 360;
    update();
  });
}

void CevrimdisiSatiri::ayarla(QColor arka, QColor on, bool kayitli, bool kaydediliyor, std::optional<double> ilerleme) {
  arka_ = arka;
  on_ = on;
  kayitli_ = kayitli;
  kaydediliyor_ = kaydediliyor;
  ilerleme_ = ilerleme ? std::optional<double>(std::clamp(*ilerleme, 0.0, 1.0)) : std::nullopt;
  // A save that begins while the button is held drops the press, so the release that follows emits
  // nothing.
  if (kaydediliyor_)
    basili_ = false;
  setCursor(kaydediliyor_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // The timer is needed only for a ring without known progress; in the other states it stops, and
  // the row repaints on demand.
  if (kaydediliyor_ && !ilerleme_)
    donus_->start();
  else
    donus_->stop();
  update();
}

QString CevrimdisiSatiri::etiket() const {
  if (kaydediliyor_) {
    QString m = AppL10n::t(QStringLiteral("ses_cevrimdisi_kaydet"));
    if (ilerleme_)
      m += QStringLiteral(" · %") + QString::number(std::lround(*ilerleme_ * 100));
    return m;
  }
  return AppL10n::t(kayitli_ ? QStringLiteral("ses_cevrimdisi_kaldir") : QStringLiteral("ses_cevrimdisi_kaydet"));
}

QColor CevrimdisiSatiri::renk() const {
  // A running save goes first: an item already marked as kept is still drawn in the foreground
  // colour until the save ends.
  if (!kaydediliyor_ && kayitli_)
    return QColor::fromRgba(kKayitliRengi);
  QColor c = on_;
  c.setAlphaF(0.85);
  return c;
}

void CevrimdisiSatiri::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), basili_ ? arka_.darker(130) : arka_);
  QFont f = font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  const QString metin = etiket();
  const QColor c = renk();
  const int simge = kaydediliyor_ ? 16 : 18;
  const int genislik = simge + 8 + p.fontMetrics().horizontalAdvance(metin);
  // Icon, gap and label are centred as one block: in a row 240 wide, an 18 px icon and a 120 px
  // label take 146, so the block starts at 47.
  const int x = (width() - genislik) / 2;
  const QRectF kutu(x, (height() - simge) / 2.0, simge, simge);
  if (kaydediliyor_) {
    const QRectF halka = kutu.adjusted(1, 1, -1, -1);
    QColor iz = c;
    iz.setAlphaF(0.25);
    p.setPen(QPen(iz, 2));
    p.drawEllipse(halka);
    p.setPen(QPen(c, 2, Qt::SolidLine, Qt::RoundCap));
    if (ilerleme_)
      p.drawArc(halka, 90 * 16, -int(std::lround(*ilerleme_ * 360 * 16)));
    else
      p.drawArc(halka, (90 - aci_) * 16, -90 * 16);
  } else {
    // A circle holding an arrow down onto a bar: filled when kept, outlined when not.
    const QRectF daire = kutu.adjusted(1, 1, -1, -1);
    // On the filled disc the arrow takes the background colour, so it looks cut out of the disc.
    const QColor cizgi = kayitli_ ? arka_ : c;
    if (kayitli_) {
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawEllipse(daire);
    } else {
      p.setPen(QPen(c, 1.6));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(daire);
    }
    const QPointF m = daire.center();
    const qreal r = daire.width() / 2;
    p.setPen(QPen(cizgi, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(m.x(), m.y() - r * 0.5), QPointF(m.x(), m.y() + r * 0.2));
    QPainterPath ok;
    ok.moveTo(m.x() - r * 0.32, m.y() - r * 0.05);
    ok.lineTo(m.x(), m.y() + r * 0.25);
    ok.lineTo(m.x() + r * 0.32, m.y() - r * 0.05);
    p.drawPath(ok);
    p.drawLine(QPointF(m.x() - r * 0.35, m.y() + r * 0.5), QPointF(m.x() + r * 0.35, m.y() + r * 0.5));
  }
  p.setPen(c);
  p.drawText(QRectF(x + simge + 8, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, metin);
}

void CevrimdisiSatiri::mousePressEvent(QMouseEvent *e) {
  if (e->button() != Qt::LeftButton || kaydediliyor_)
    return;
  basili_ = true;
  update();
}

void CevrimdisiSatiri::mouseReleaseEvent(QMouseEvent *e) {
  // The exchange clears the press on any left release, and a release without a press seen here is
  // ignored.
  if (e->button() != Qt::LeftButton || !std::exchange(basili_, false))
    return;
  update();
  // Letting go outside the row cancels the tap; the pressed look is already gone by then.
  if (!kaydediliyor_ && rect().contains(e->position().toPoint()))
    emit tiklandi();
}

} // namespace kavilo
