/*
 * Paints a round speaker button and, when it is clicked, lays a transparent layer over the whole
 * window with a small slider panel on it. Slider moves set the value, repaint the button and call
 * the owner's callback; degerAyarla carries a value the other way without calling back. While the
 * layer is open the button filters the events of both the layer and the window, to close on a
 * press outside the panel and to follow window resizes. The layer, panel and slider pointers are
 * set together in acKapa and cleared together in kapat.
 */
#include "widgets/video/ses_seviyesi_popup_butonu.h"

#include "widgets/tema_renkleri.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kavilo {

namespace {
constexpr int kAdim = 1000; // slider steps over 0 … 1
} // namespace

SesSeviyesiPopupButonu::SesSeviyesiPopupButonu(double deger, std::function<void(double)> degisti, QColor ikonRengi,
                                               qreal dugmeBoyu, PopupYonu yon, QWidget *ust)
    : QWidget(ust), deger_(deger), degisti_(std::move(degisti)), ikonRengi_(ikonRengi), yon_(yon) {
  // A size of 40 gives a 48 by 48 widget; paintEvent takes the 8 extra pixels off again, so the
  // disc itself is 40 wide.
  const int b = static_cast<int>(std::lround(dugmeBoyu));
  setFixedSize(b + 8, b + 8); // room for the shadow
  setCursor(Qt::PointingHandCursor);
}

// The layer is a child of the window, not of this button, so it would outlive the button unless it
// is closed here.
SesSeviyesiPopupButonu::~SesSeviyesiPopupButonu() { kapat(); }

// The layer can die with its window, which nulls acilir_ but leaves panel_ set; the raw pointer is
// therefore given out only while the layer exists.
QWidget *SesSeviyesiPopupButonu::panel() const { return acilir_ ? panel_ : nullptr; }

void SesSeviyesiPopupButonu::degerAyarla(double deger) {
  deger_ = deger;
  if (kaydirici_ && acilir_) {
    // Without the blocker setValue would emit valueChanged, and the owner's own value would come
    // back to it through degisti_. A value of 0.5 puts the slider at 500; one beyond 0 to 1 is
    // clamped for the slider only, while deger_ keeps it.
    const QSignalBlocker b(kaydirici_);
    kaydirici_->setValue(static_cast<int>(std::lround(std::clamp(deger, 0.0, 1.0) * kAdim)));
  }
  update();
}

void SesSeviyesiPopupButonu::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The disc leaves 2 px above and 6 px below, because the shadow is shifted down.
  const QRectF daire = QRectF(rect()).adjusted(4, 2, -4, -6);
  // The shadow: black at 25 %, 2 px down, softened over a few rings.
  p.setPen(Qt::NoPen);
  // Drawn from the widest ring inwards, with alpha 16, 21 and 32 grown by 2.4, 1.6 and 0.8 px; the
  // overlap makes the shadow darkest near the disc.
  for (int i = 3; i > 0; --i) {
    p.setBrush(QColor(0, 0, 0, 64 / (i + 1)));
    p.drawEllipse(daire.translated(0, 2).adjusted(-i * 0.8, -i * 0.8, i * 0.8, i * 0.8));
  }
  p.setBrush(widgets::yuksekYuzey(widgets::tema()));
  p.drawEllipse(daire);
  // The speaker: a body and a cone, with waves while the volume is above 0, a cross at 0.
  const QPointF m = daire.center();
  QPainterPath hoparlor;
  hoparlor.moveTo(m.x() - 7, m.y() - 3);
  hoparlor.lineTo(m.x() - 4, m.y() - 3);
  hoparlor.lineTo(m.x(), m.y() - 7);
  hoparlor.lineTo(m.x(), m.y() + 7);
  hoparlor.lineTo(m.x() - 4, m.y() + 3);
  hoparlor.lineTo(m.x() - 7, m.y() + 3);
  hoparlor.closeSubpath();
  p.setBrush(ikonRengi_);
  p.drawPath(hoparlor);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(ikonRengi_, 1.6, Qt::SolidLine, Qt::RoundCap));
  if (deger_ > 0) {
    // Angles are in sixteenths of a degree: both waves run from -50 to +50 degrees around three
    // o'clock, on the open side of the cone.
    p.drawArc(QRectF(m.x() - 3, m.y() - 4, 8, 8), -50 * 16, 100 * 16);
    p.drawArc(QRectF(m.x() - 5, m.y() - 7, 14, 14), -50 * 16, 100 * 16);
  } else {
    p.drawLine(QPointF(m.x() + 3, m.y() - 3), QPointF(m.x() + 9, m.y() + 3));
    p.drawLine(QPointF(m.x() + 9, m.y() - 3), QPointF(m.x() + 3, m.y() + 3));
  }
}

void SesSeviyesiPopupButonu::mouseReleaseEvent(QMouseEvent *olay) {
  // A press dragged off the button and released elsewhere does nothing.
  if (olay->button() == Qt::LeftButton && rect().contains(olay->position().toPoint()))
    acKapa();
}

void SesSeviyesiPopupButonu::acKapa() {
  if (acilir_)
    kapat();
  else {
    QWidget *pencere = window();
    acilir_ = new QWidget(pencere);
    acilir_->setObjectName(QStringLiteral("sesPopupKatmani"));
    acilir_->setAttribute(Qt::WA_NoSystemBackground);
    acilir_->setGeometry(pencere->rect());
    panel_ = new QWidget(acilir_);
    panel_->setObjectName(QStringLiteral("sesPopupPaneli"));
    panel_->setAutoFillBackground(true);
    QPalette pal = panel_->palette();
    pal.setColor(QPalette::Window, widgets::yuksekYuzey(widgets::tema()));
    panel_->setPalette(pal);
    auto *d = new QVBoxLayout(panel_);
    d->setContentsMargins(10, 10, 10, 10);
    kaydirici_ = new QSlider(yon_ == PopupYonu::yukari ? Qt::Vertical : Qt::Horizontal, panel_);
    kaydirici_->setRange(0, kAdim);
    // Set before the signal is connected, so opening the pop-up does not report a change to the
    // owner.
    kaydirici_->setValue(static_cast<int>(std::lround(std::clamp(deger_, 0.0, 1.0) * kAdim)));
    kaydirici_->setStyleSheet(QStringLiteral("QSlider::sub-page:horizontal,QSlider::add-page:vertical{background:%1;}")
                                  .arg(ikonRengi_.name()));
    connect(kaydirici_, &QSlider::valueChanged, this, [this](int v) {
      deger_ = double(v) / kAdim;
      update();
      if (degisti_)
        degisti_(deger_);
    });
    d->addWidget(kaydirici_);
    panel_->resize(yon_ == PopupYonu::yukari ? QSize(44, 140) : QSize(140, 44));
    // Two filters with different jobs: the layer delivers presses outside the panel, the window
    // its resizes.
    acilir_->installEventFilter(this);
    pencere->installEventFilter(this);
    yerlestir();
    acilir_->show();
    acilir_->raise();
  }
}

void SesSeviyesiPopupButonu::yerlestir() {
  if (!acilir_)
    return;
  acilir_->setGeometry(acilir_->parentWidget()->rect());
  // The painted disc in window coordinates, without the shadow margin. With the disc at (100,
  // 300), size 40, the upward 44 by 140 panel goes to (97, 152), which leaves 8 px between them;
  // the sideways 140 by 44 one goes to (148, 297).
  const QRect dugme(mapTo(window(), QPoint(4, 2)), QSize(width() - 8, height() - 8));
  QPoint sol;
  if (yon_ == PopupYonu::yukari)
    sol = QPoint(dugme.center().x() - panel_->width() / 2, dugme.top() - 8 - panel_->height());
  else
    sol = QPoint(dugme.right() + 1 + 8, dugme.center().y() - panel_->height() / 2);
  panel_->move(acilir_->mapFrom(window(), sol));
  panel_->setVisible(isVisible());
}

void SesSeviyesiPopupButonu::kapat() {
  if (!acilir_)
    return;
  // The window outlives the pop-up, so its filter is taken off by hand; the layer's goes with the
  // layer.
  if (QWidget *p = acilir_->parentWidget())
    p->removeEventFilter(this);
  // The members are cleared before the layer is hidden, so anything that runs during hide()
  // already sees the pop-up as closed.
  QWidget *a = acilir_;
  acilir_ = nullptr;
  kaydirici_ = nullptr;
  panel_ = nullptr;
  a->hide();
  // Deferred because eventFilter calls this while the layer is still receiving the press.
  a->deleteLater();
}

bool SesSeviyesiPopupButonu::eventFilter(QObject *nesne, QEvent *olay) {
  if (acilir_ && nesne == acilir_ && olay->type() == QEvent::MouseButtonPress) {
    auto *m = static_cast<QMouseEvent *>(olay);
    const QPoint kuresel = m->globalPosition().toPoint();
    if (!panel_->geometry().contains(acilir_->mapFromGlobal(kuresel))) {
      // A tap outside closes the pop-up; the tap still reaches what lies beneath (the
      // button itself sees it too, and its release must not open it again).
      kapat();
      // The lookup needs the layer hidden already, which kapat has done; otherwise childAt would
      // find the layer itself. Where only the bare window lies beneath it gives null and the press
      // is dropped.
      QWidget *alt = window()->childAt(window()->mapFromGlobal(kuresel));
      if (alt && alt != this && !isAncestorOf(alt)) {
        // The copy carries the position in the target's own coordinates; the global position stays
        // the same.
        QMouseEvent kopya(m->type(), alt->mapFromGlobal(m->globalPosition()), m->globalPosition(), m->button(),
                          m->buttons(), m->modifiers());
        QApplication::sendEvent(alt, &kopya);
      } else if (alt == this) {
        setAttribute(Qt::WA_UnderMouse);
        return true;
      }
      return true;
    }
  } else if (acilir_ && olay->type() == QEvent::Resize && nesne == acilir_->parentWidget()) {
    yerlestir();
  }
  return QWidget::eventFilter(nesne, olay);
}

void SesSeviyesiPopupButonu::hideEvent(QHideEvent *olay) {
  QWidget::hideEvent(olay);
  // The panel lies on the window's layer, so hiding the button would not take it along.
  if (panel_ && acilir_)
    panel_->hide();
}

} // namespace kavilo
