/*
 * Paints the floating button and turns application-wide mouse events into a toggle, a menu request
 * or a move. Showing the widget loads the stored place once, positions it and installs the event
 * filter; hiding removes the filter and drops a press in progress. In eventFilter a press starts
 * the tracking state and a timer, a move past the threshold turns it into a drag, and the release
 * picks the outcome from the flags those steps left. konum_ is relative to the area and goes
 * through sinirla whenever the button is placed.
 */
#include "widgets/tani/tani_kayit_fab.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "widgets/tani/tani_menusu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {
const QString kAnahtarX = u"tani_kayit_fab_x"_s;
const QString kAnahtarY = u"tani_kayit_fab_y"_s;
} // namespace

TaniKayitFab::TaniKayitFab(QWidget *ust) : QWidget(ust) {
  setObjectName(u"TaniKayitFab"_s);
  setFixedSize(kBoyut, kBoyut);
  setCursor(Qt::PointingHandCursor);
  setToolTip(u"Tanı: dokun kaydı aç/kapat, basılı tut ya da sağ tıkla menü"_s);
  kayitAboneligi_ = GeciciIslemLogServisi::kayitAktif().dinle(this, [this](const bool &) { update(); });
}

TaniKayitFab::~TaniKayitFab() {
  if (dinliyor_)
    qApp->removeEventFilter(this);
}

// A NaN would pass through std::clamp unchanged, hence the check first. With a length of 400 the
// upper bound is 400 - 44 - 8 = 348; with 50 it would be -2, so it is raised to 8, because
// std::clamp needs its bounds in order.
double TaniKayitFab::sinirla(double v, double uzunluk, double varsayilan) {
  if (!std::isfinite(v))
    v = varsayilan;
  const double alt = kKenar;
  const double ust = std::max(alt, uzunluk - kBoyut - kKenar);
  return std::clamp(v, alt, ust);
}

void TaniKayitFab::alanAyarla(const QRect &alan) {
  alan_ = alan;
  yerlestir();
}

// The first show reads the store; later ones keep the place in memory, so hiding and showing does
// not undo a drag. Until yuklendi_ is set the event filter ignores presses.
void TaniKayitFab::yukle() {
  if (yuklendi_)
    return;
  if (TercihDeposu *d = TaniDebugYardimcisi::depo()) {
    konum_.setX(d->ondalik(kAnahtarX).value_or(kVarsayilanX));
    konum_.setY(d->ondalik(kAnahtarY).value_or(kVarsayilanY));
  }
  if (!std::isfinite(konum_.x()))
    konum_.setX(kVarsayilanX);
  if (!std::isfinite(konum_.y()))
    konum_.setY(kVarsayilanY);
  yuklendi_ = true;
}

void TaniKayitFab::yerlestir() {
  const QRect a = alan_.isValid() ? alan_ : (parentWidget() ? parentWidget()->rect() : QRect());
  konum_ = {sinirla(konum_.x(), a.width(), kVarsayilanX), sinirla(konum_.y(), a.height(), kVarsayilanY)};
  move(a.left() + int(std::lround(konum_.x())), a.top() + int(std::lround(konum_.y())));
}

void TaniKayitFab::showEvent(QShowEvent *olay) {
  QWidget::showEvent(olay);
  yukle();
  yerlestir();
  raise();
  if (!dinliyor_) {
    qApp->installEventFilter(this);
    dinliyor_ = true;
  }
}

void TaniKayitFab::hideEvent(QHideEvent *olay) {
  QWidget::hideEvent(olay);
  if (dinliyor_) {
    qApp->removeEventFilter(this);
    dinliyor_ = false;
  }
  // Stops the long-press timer too, so a button hidden in mid-press opens no menu.
  birak();
}

bool TaniKayitFab::icinde(const QPointF &global) const {
  return isVisible() && QRectF(mapToGlobal(QPointF(0, 0)), QSizeF(size())).contains(global);
}

void TaniKayitFab::birak() {
  izleniyor_ = false;
  kaydi_ = false;
  if (uzunBasma_)
    uzunBasma_->durdur();
}

// The press reaches the button itself too: it takes it, so nothing below reacts.
void TaniKayitFab::mousePressEvent(QMouseEvent *olay) { olay->accept(); }
void TaniKayitFab::mouseReleaseEvent(QMouseEvent *olay) { olay->accept(); }

bool TaniKayitFab::eventFilter(QObject *nesne, QEvent *olay) {
  const QEvent::Type tur = olay->type();
  // The yeni test comes last because it casts to an input event and remembers what it saw; only
  // the three mouse types may get that far.
  if (!yuklendi_ || !isVisible() ||
      (tur != QEvent::MouseButtonPress && tur != QEvent::MouseMove && tur != QEvent::MouseButtonRelease) ||
      !suzgec_.yeni(nesne, olay))
    return QWidget::eventFilter(nesne, olay);
  switch (tur) {
  case QEvent::MouseButtonPress: {
    auto *m = static_cast<QMouseEvent *>(olay);
    const QPointF g = m->globalPosition();
    if (!icinde(g))
      break;
    const QPoint pencereKonumu = window()->mapFromGlobal(g.toPoint());
    if (m->buttons() == Qt::RightButton) {
      TaniMenusu::baslat(this, pencereKonumu);
      break;
    }
    izleniyor_ = true;
    basmaGlobal_ = sonGlobal_ = g;
    basmaMs_ = saat().monotonMs();
    kaydi_ = false;
    ateslendi_ = false;
    if (!uzunBasma_)
      uzunBasma_ = saat().zamanlayiciYap();
    uzunBasma_->baslat(kUzunBasmaMs, false, [this, pencereKonumu] {
      if (izleniyor_ && !kaydi_ && !ateslendi_) {
        ateslendi_ = true;
        TaniMenusu::baslat(this, pencereKonumu);
      }
    });
    break;
  }
  case QEvent::MouseMove: {
    if (!izleniyor_)
      break;
    const QPointF g = static_cast<QMouseEvent *>(olay)->globalPosition();
    if (!kaydi_ && QLineF(basmaGlobal_, g).length() > kKaymaEsigi) {
      kaydi_ = true;
      // The first step covers the whole way from the press: pressed at x = 100 and moved to 111,
      // the button shifts by 11 pixels and keeps its place under the pointer.
      sonGlobal_ = basmaGlobal_;
    }
    if (kaydi_) {
      konum_ += g - sonGlobal_;
      sonGlobal_ = g;
      yerlestir();
    }
    break;
  }
  case QEvent::MouseButtonRelease: {
    if (!izleniyor_)
      break;
    const QPointF g = static_cast<QMouseEvent *>(olay)->globalPosition();
    // A press of 499 ms still toggles, one of 500 ms does not, even if the timer has not fired
    // yet.
    const bool kisa = saat().monotonMs() - basmaMs_ < kUzunBasmaMs;
    // birak clears kaydi_, so the flag is copied first for the save below.
    const bool suruklendi = kaydi_;
    if (!kaydi_ && !ateslendi_ && kisa && icinde(g))
      TaniDebugYardimcisi::kayitToggle();
    birak();
    if (suruklendi)
      if (TercihDeposu *d = TaniDebugYardimcisi::depo()) {
        // The lambda captures nothing: the place and the guarded store pointer are parameters,
        // copied into the coroutine frame, so the writes do not depend on the button. The store
        // may be destroyed during the first write, hence the second check.
        arkaPlandaBaslat(
            [](QPointer<TercihDeposu> d, QPointF k) -> QCoro::Task<void> {
              auto x = d->ondalikYaz(kAnahtarX, k.x());
              co_await std::move(x);
              if (!d)
                co_return;
              auto y = d->ondalikYaz(kAnahtarY, k.y());
              co_await std::move(y);
            }(QPointer<TercihDeposu>(d), konum_),
            u"TaniKayitFab"_s);
      }
    break;
  }
  default:
    break;
  }
  return QWidget::eventFilter(nesne, olay);
}

void TaniKayitFab::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool kayit = GeciciIslemLogServisi::kayitAktif().deger();
  // The inset of 2 leaves room for the outline, which reaches 1 pixel outside r, and for the
  // shadow drawn 1.5 lower.
  const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  p.drawEllipse(r.translated(0, 1.5));
  p.setBrush(QColor(20, 20, 24, 235));
  p.setPen(QPen(kayit ? QColor(0xE53935) : QColor(255, 255, 255, 70), 2));
  p.drawEllipse(r);
  if (kayit) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE53935));
    p.drawEllipse(r.center(), 7, 7);
    return;
  }
  // An insect: body, head and legs.
  const QPointF m = r.center();
  p.setPen(QPen(QColor(235, 235, 235), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(m.x() - 5, m.y() - 4, 10, 12));
  p.drawEllipse(QRectF(m.x() - 3, m.y() - 9, 6, 5));
  for (int i = -1; i <= 1; ++i) {
    p.drawLine(QPointF(m.x() - 5, m.y() + 2 + 3 * i), QPointF(m.x() - 9, m.y() + 3 * i));
    p.drawLine(QPointF(m.x() + 5, m.y() + 2 + 3 * i), QPointF(m.x() + 9, m.y() + 3 * i));
  }
}

} // namespace kavilo
