/*
 * Shows a row of pages side by side and slides between them by drag, wheel or animation. The
 * fractional page position konum_ is the shared state: each input ends in konumAyarla, which moves
 * the pages and, when the rounded page changes, builds and drops neighbours through kurVeAt. Mouse
 * and touch events are caught on the pages by an event filter and run through basla, tasi and
 * birak in that order; hizala then brings the position to a whole page, and durdu tells that it
 * rests.
 */
#include "widgets/goruntuleyici/sayfa_gezici.h"

#include "widgets/goruntuleyici/hizli_sayfa_fizigi.h"

#include <QChildEvent>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace kavilo {

SayfaGezici::SayfaGezici(int sayfaSayisi, int baslangic, Kurucu kurucu, QWidget *ust)
    : QWidget(ust), sayi_(std::max(0, sayfaSayisi)), kurucu_(std::move(kurucu)),
      konum_(std::clamp(baslangic, 0, std::max(0, sayi_ - 1))), gecerli_(static_cast<int>(konum_)) {
  anim_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { konumAyarla(v.toReal()); });
  // Stopping an animation halfway does not emit finished, so durdu is held back until a movement
  // really reaches its end.
  connect(&anim_, &QVariantAnimation::finished, this, [this] { emit durdu(gecerli_); });
  tekerBitti_.setSingleShot(true);
  // Touchpad scrolling restarts this timer; 160 ms without an event settles on the nearest page.
  tekerBitti_.setInterval(160);
  connect(&tekerBitti_, &QTimer::timeout, this, [this] {
    tekerBirikim_ = 0;
    hizala(static_cast<int>(std::lround(konum_)));
  });
  kurVeAt();
}

SayfaGezici::~SayfaGezici() { anim_.stop(); }

// Keeps the current page and its neighbours: at page 4, pages 3, 4 and 5 exist, fewer at the ends.
// A factory that is unset or returns null gets a blank widget, so each index in the range has an
// entry.
void SayfaGezici::kurVeAt() {
  for (int i = gecerli_ - 1; i <= gecerli_ + 1; ++i)
    if (i >= 0 && i < sayi_ && !sayfalar_.contains(i)) {
      QWidget *s = kurucu_ ? kurucu_(i, this) : nullptr;
      if (!s)
        s = new QWidget(this);
      s->setParent(this);
      sayfalar_.insert(i, s);
      izle(s);
      // Placed before it is shown, so that showing it does not size it to its hint first.
      s->setGeometry(static_cast<int>(std::lround((i - konum_) * width())), 0, width(), height());
      s->show();
    }
  for (auto it = sayfalar_.begin(); it != sayfalar_.end();) {
    if (std::abs(it.key() - gecerli_) > 1) {
      it.value()->hide();
      // Deleted later, not at once: a drag gets here from the event filter, possibly during an
      // event of the very page being dropped.
      it.value()->deleteLater();
      it = sayfalar_.erase(it);
    } else {
      ++it;
    }
  }
  yerlestir();
}

// Covers the widgets present now; eventFilter calls it again for children added later. Qt moves a
// filter that is installed twice, so no event is seen double.
void SayfaGezici::izle(QObject *nesne) {
  nesne->installEventFilter(this);
  for (QObject *c : nesne->children())
    if (c->isWidgetType())
      izle(c);
}

void SayfaGezici::yenidenKur(int indeks) {
  // A page that is not built needs nothing, as it is made fresh when it comes into range. Taking
  // the entry out is what makes kurVeAt build it again.
  QWidget *eski = sayfalar_.take(indeks);
  if (!eski)
    return;
  eski->hide();
  eski->deleteLater();
  kurVeAt();
}

void SayfaGezici::yerlestir() {
  const int w = width();
  // At width 800 and position 2.25, page 2 lies at x = -200 and page 3 at x = 600.
  for (auto it = sayfalar_.cbegin(); it != sayfalar_.cend(); ++it)
    it.value()->setGeometry(static_cast<int>(std::lround((it.key() - konum_) * w)), 0, w, height());
}

void SayfaGezici::konumAyarla(qreal konum) {
  // Clamped to the first and last page, so a drag cannot pull past the ends.
  konum_ = std::clamp(konum, qreal(0), qreal(std::max(0, sayi_ - 1)));
  const int yeni = static_cast<int>(std::lround(konum_));
  // The page changes at the halfway point: 2.49 is still page 2, 2.5 is page 3. kurVeAt places the
  // pages too, and the signal follows once the new neighbours exist.
  if (yeni != gecerli_) {
    gecerli_ = yeni;
    kurVeAt();
    emit sayfaDegisti(gecerli_);
  } else {
    yerlestir();
  }
}

void SayfaGezici::sayfayaGit(int indeks) {
  if (indeks < 0 || indeks >= sayi_)
    return;
  anim_.stop();
  anim_.setDuration(250);
  anim_.setStartValue(konum_);
  anim_.setEndValue(qreal(indeks));
  anim_.start();
}

// Goes straight to the page without building those in between, as sayfayaGit does on its way, and
// reports the rest at once.
void SayfaGezici::atla(int indeks) {
  if (indeks < 0 || indeks >= sayi_)
    return;
  anim_.stop();
  konumAyarla(indeks);
  emit durdu(gecerli_);
}

void SayfaGezici::hizala(int hedef) {
  hedef = std::clamp(hedef, 0, std::max(0, sayi_ - 1));
  // Already there: the tiny remainder is removed and durdu is emitted directly, with no animation
  // to do it.
  if (std::abs(konum_ - hedef) < 1e-3) {
    konumAyarla(hedef);
    emit durdu(gecerli_);
    return;
  }
  anim_.stop();
  // From 120 ms up to 300 ms for a full page or more; half a page takes 210 ms.
  anim_.setDuration(static_cast<int>(120 + 180 * std::min<qreal>(1, std::abs(konum_ - hedef))));
  anim_.setStartValue(konum_);
  anim_.setEndValue(qreal(hedef));
  anim_.start();
}

void SayfaGezici::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  yerlestir();
}

// Points are global because the pages move under the pointer during a drag. A press seen by the
// filter can arrive again through mousePressEvent when the page ignores it; the test of bas_ keeps
// basildi to one per press.
void SayfaGezici::basla(QPointF kuresel) {
  if (!bas_)
    emit basildi(kuresel);
  bas_ = kuresel;
  sonNokta_ = kuresel;
  sonZaman_.start();
  surukleniyor_ = false;
  hiz_ = 0;
}

bool SayfaGezici::tasi(QPointF kuresel) {
  if (!bas_)
    return false;
  const QPointF d = kuresel - *bas_;
  if (!surukleniyor_) {
    if (!sayfalamaAcik_ || sayi_ < 2)
      return false;
    // A drag must pass the threshold and be more horizontal than vertical; until then the movement
    // is left to the page.
    if (std::abs(d.x()) < HizliSayfaFizigi::suruklemeBaslangicMesafesi || std::abs(d.x()) <= std::abs(d.y()))
      return false;
    surukleniyor_ = true;
    // A drag that catches a running animation starts from where it is.
    anim_.stop();
    // The start moves to the present point, so the pages do not jump by the threshold distance.
    basKonum_ = konum_;
    *bas_ = kuresel;
  }
  // At least 1 ms, so the division holds for two events in the same millisecond. The speed is
  // smoothed: two moves of 1000 px/s from rest give 400, then 640.
  const qreal dt = std::max<qint64>(1, sonZaman_.restart()) / 1000.0;
  hiz_ = 0.6 * hiz_ + 0.4 * ((kuresel.x() - sonNokta_.x()) / dt);
  sonNokta_ = kuresel;
  if (width() > 0)
    konumAyarla(basKonum_ - (kuresel.x() - bas_->x()) / width());
  return true;
}

bool SayfaGezici::birak(QPointF kuresel) {
  const bool suruklendi = surukleniyor_;
  const bool basili = bas_.has_value();
  bas_.reset();
  surukleniyor_ = false;
  if (basili)
    emit birakildi(kuresel, suruklendi);
  if (!suruklendi)
    return false;
  // A pointer held still for more than 120 ms before release is no fling, whatever its earlier
  // speed.
  if (sonZaman_.elapsed() > 120)
    hiz_ = 0;
  const qreal v = std::min<qreal>(std::abs(hiz_), HizliSayfaFizigi::maksFlingHizi);
  // The small addition keeps a start such as 2.9999999 from counting as page 2.
  const int taban = static_cast<int>(std::floor(basKonum_ + 1e-6));
  int hedef;
  if (v >= HizliSayfaFizigi::minFlingHizi && std::abs(hiz_) > 0)
    hedef = hiz_ < 0 ? static_cast<int>(std::floor(konum_ + 1)) : static_cast<int>(std::ceil(konum_ - 1));
  else
    hedef = static_cast<int>(std::lround(konum_));
  // One page at most from where the drag began.
  hedef = std::clamp(hedef, taban - 1, taban + 1);
  hizala(hedef);
  return true;
}

// Returns true when the pager has used the event, which keeps it from the page.
bool SayfaGezici::dokunma(QTouchEvent *olay) {
  int n = 0;
  QPointF kuresel;
  for (const QEventPoint &p : olay->points()) {
    if (p.state() != QEventPoint::Released)
      ++n;
    if (kuresel.isNull())
      kuresel = p.globalPosition();
  }
  const bool bitti = olay->type() == QEvent::TouchEnd || olay->type() == QEvent::TouchCancel;
  // At the end or on a cancel no finger counts, whatever the states of the points say.
  if (bitti)
    n = 0;
  if (olay->type() == QEvent::TouchBegin)
    dokunCoklu_ = false;
  if (n != parmak_) {
    parmak_ = n;
    emit parmakSayisiDegisti(n);
  }
  if (n >= 2 && !dokunCoklu_) {
    // A second finger: the swipe ends where it is (the fingers pinch instead).
    dokunCoklu_ = true;
    const bool suruklendi = surukleniyor_;
    bas_.reset();
    surukleniyor_ = false;
    if (suruklendi)
      hizala(static_cast<int>(std::lround(konum_)));
    return false;
  }
  // Once a second finger has touched, the rest of the sequence is no swipe, even after one lifts;
  // the next TouchBegin clears this.
  if (dokunCoklu_)
    return false;
  switch (olay->type()) {
  case QEvent::TouchBegin:
    basla(kuresel);
    return false;
  case QEvent::TouchUpdate:
    return tasi(kuresel);
  case QEvent::TouchEnd:
    return birak(kuresel);
  case QEvent::TouchCancel: {
    const bool suruklendi = surukleniyor_;
    bas_.reset();
    surukleniyor_ = false;
    if (suruklendi)
      hizala(static_cast<int>(std::lround(konum_)));
    return false;
  }
  default:
    return false;
  }
}

// Looks at the widget and its ancestors below the pager, so marking a container covers what is
// inside it.
bool SayfaGezici::kendiSurukler(QObject *nesne) const {
  for (QObject *o = nesne; o && o != this; o = o->parent())
    if (o->property(kKendiSurukler).toBool())
      return true;
  return false;
}

bool SayfaGezici::eventFilter(QObject *nesne, QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    if (!kendiSurukler(nesne) && dokunma(static_cast<QTouchEvent *>(olay)))
      return true;
    break;
  case QEvent::ChildAdded: {
    QObject *c = static_cast<QChildEvent *>(olay)->child();
    if (c->isWidgetType())
      izle(c);
    break;
  }
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(olay);
    if (m->button() == Qt::LeftButton)
      basla(m->globalPosition());
    break;
  }
  case QEvent::MouseMove: {
    auto *m = static_cast<QMouseEvent *>(olay);
    if ((m->buttons() & Qt::LeftButton) && !kendiSurukler(nesne) && tasi(m->globalPosition()))
      return true;
    break;
  }
  case QEvent::MouseButtonRelease: {
    auto *m = static_cast<QMouseEvent *>(olay);
    // Only a release that ends a drag is kept from the page, so a swipe does not also click; a
    // plain click passes through.
    if (m->button() == Qt::LeftButton && birak(m->globalPosition()))
      return true;
    break;
  }
  default:
    break;
  }
  return QWidget::eventFilter(nesne, olay);
}

void SayfaGezici::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  basla(olay->globalPosition());
}

void SayfaGezici::mouseMoveEvent(QMouseEvent *olay) { tasi(olay->globalPosition()); }

void SayfaGezici::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  birak(olay->globalPosition());
}

void SayfaGezici::wheelEvent(QWheelEvent *olay) {
  const QPoint piksel = olay->pixelDelta();
  const QPoint aci = olay->angleDelta();
  const qreal dx = !piksel.isNull() ? piksel.x() : aci.x();
  // Mainly vertical scrolling is ignored, which lets the parent have it.
  if (!sayfalamaAcik_ || sayi_ < 2 || std::abs(dx) <= std::abs(!piksel.isNull() ? piksel.y() : aci.y())) {
    olay->ignore();
    return;
  }
  olay->accept();
  if (piksel.isNull()) {
    // A wheel with notches: one page per notch.
    tekerBirikim_ += dx;
    // 120 is one notch in Qt's units; finer wheels add up, so three steps of 40 turn one page.
    if (std::abs(tekerBirikim_) >= 120) {
      const int adim = tekerBirikim_ < 0 ? 1 : -1;
      tekerBirikim_ = 0;
      sayfayaGit(static_cast<int>(std::lround(konum_)) + adim);
    }
    return;
  }
  // A touchpad moves the pages with the fingers and snaps when they stop.
  anim_.stop();
  if (width() > 0)
    konumAyarla(konum_ - dx / width());
  tekerBitti_.start();
  // The device says the fingers have lifted, so the pages settle now; the timer is stopped to
  // avoid settling a second time.
  if (olay->phase() == Qt::ScrollEnd) {
    tekerBitti_.stop();
    hizala(static_cast<int>(std::lround(konum_)));
  }
}

} // namespace kavilo
