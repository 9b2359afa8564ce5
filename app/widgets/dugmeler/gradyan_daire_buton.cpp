/*
 * Draws a round icon button and tells a tap from a long press. The face is looked up first in the
 * button's own pixmap, then in the application-wide `QPixmapCache`, and painted only when both
 * miss. A press starts a timer; if it fires while the button is down, the label shows and the
 * button is raised, so the release makes no click.
 */
#include "widgets/dugmeler/gradyan_daire_buton.h"

#include "widgets/cizim_yardimcilari.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

#include <cmath>

namespace kavilo {

GradyanDaireButon::GradyanDaireButon(QIcon ikon, QColor taban, std::function<void()> dokunma, QString ipucu, qreal cap,
                                     QWidget *ust)
    : DalgaliDugme(ust), taban_(std::move(taban)), dokunma_(std::move(dokunma)), cap_(cap) {
  setIcon(ikon);
  setToolTip(ipucu);
  setAccessibleName(ipucu);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  uzunBasma_.setSingleShot(true);
  uzunBasma_.setInterval(kUzunBasmaMs);
  connect(&uzunBasma_, &QTimer::timeout, this, &GradyanDaireButon::uzunBasildi);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (dokunma_)
      dokunma_();
  });
}

void GradyanDaireButon::tabanAyarla(const QColor &taban) {
  if (taban == taban_)
    return;
  // The colour is part of the face's key, so the repaint alone brings a new face.
  taban_ = taban;
  update();
}

// Negative values become 0, so after the first call the given room stays in force and the shadows'
// reach is no longer used.
void GradyanDaireButon::payAyarla(int yatay, int dikey) {
  yatayPay_ = std::max(0, yatay);
  dikeyPay_ = std::max(0, dikey);
  updateGeometry();
}

// Both the painting and the reserved room read this list, so a changed shadow alters the two
// together.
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
  const int c = static_cast<int>(std::ceil(cap_));
  // With a diameter of 44 and `payAyarla(4, 6)` the hint is 52 × 56. Both fields are set together,
  // so testing one is enough.
  if (yatayPay_ >= 0)
    return {c + 2 * yatayPay_, c + 2 * dikeyPay_};
  const int kenar = c + 2 * golgePayi();
  return {kenar, kenar};
}

QRectF GradyanDaireButon::daireAlani() const {
  // The real-valued centre matters for odd sizes: a widget 51 wide has its centre at 25.5.
  const QPointF m = QRectF(rect()).center();
  return {m.x() - cap_ / 2, m.y() - cap_ / 2, cap_, cap_};
}

QPainterPath GradyanDaireButon::dokunmaSekli() const {
  QPainterPath yol;
  yol.addEllipse(daireAlani());
  return yol;
}

const QPixmap &GradyanDaireButon::yuz() {
  const qreal dpr = devicePixelRatioF();
  // The diameter is left out because it does not change within one button; the shared name below
  // includes it, since other buttons may differ.
  const YuzAnahtari anahtar{icon().cacheKey(), taban_.rgba(), size(), dpr};
  if (anahtar == yuzAnahtari_ && !yuz_.isNull())
    return yuz_;
  yuzAnahtari_ = anahtar;
  // Buttons of the same look share one face (a viewer's bar is made anew with each viewer).
  const QString ad = QStringLiteral("kavilo-gdb:%1:%2:%3x%4:%5:%6")
                         .arg(anahtar.ikon)
                         .arg(anahtar.taban, 8, 16)
                         .arg(anahtar.boyut.width())
                         .arg(anahtar.boyut.height())
                         .arg(cap_, 0, 'f', 2)
                         .arg(dpr, 0, 'f', 2);
  // A hit fills `yuz_` directly, and its key is already stored, so the next paint returns early.
  if (QPixmapCache::find(ad, &yuz_))
    return yuz_;
  // Sized in device pixels: a 72 px widget at scale 1.5 gets 108 pixels. The ratio set next lets
  // the drawing use widget coordinates.
  QPixmap r((QSizeF(size()) * dpr).toSize());
  r.setDevicePixelRatio(dpr);
  r.fill(Qt::transparent);
  {
    // The enclosing block ends this painter before the pixmap is copied and cached.
    QPainter p(&r);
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
    const qreal ikon = ikonBoyutu();
    widgets::renkliIkonCiz(p, icon(), QRectF(daire.center() - QPointF(ikon / 2, ikon / 2), QSizeF(ikon, ikon)),
                           Qt::white);
  }
  yuz_ = r;
  QPixmapCache::insert(ad, yuz_);
  return yuz_;
}

void GradyanDaireButon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.drawPixmap(0, 0, yuz());
  if (dalga()->etkin()) {
    p.setRenderHint(QPainter::Antialiasing);
    dalga()->ciz(p, dokunmaSekli(), QColor(255, 255, 255, 70));
  }
}

void GradyanDaireButon::mousePressEvent(QMouseEvent *e) {
  uzunBasildi_ = false;
  DalgaliDugme::mousePressEvent(e);
  // Checked after the base class has handled the press: one that does not put the button down
  // starts no timer.
  if (isDown())
    uzunBasma_.start();
}

void GradyanDaireButon::mouseMoveEvent(QMouseEvent *e) {
  // After a long press a move back over the circle must not arm the tap again.
  if (uzunBasildi_) {
    e->ignore();
    return;
  }
  DalgaliDugme::mouseMoveEvent(e);
}

void GradyanDaireButon::mouseReleaseEvent(QMouseEvent *e) {
  uzunBasma_.stop();
  DalgaliDugme::mouseReleaseEvent(e);
}

void GradyanDaireButon::uzunBasildi() {
  // If the pointer has left the button, or there is no label to show, the press stays an ordinary
  // one however long it lasts.
  if (!isDown() || toolTip().isEmpty())
    return;
  // The label instead of a tap: the button comes up, so the release presses nothing.
  uzunBasildi_ = true;
  setDown(false);
  QToolTip::showText(mapToGlobal(QPoint(width() / 2, height())), toolTip(), this);
}

} // namespace kavilo
