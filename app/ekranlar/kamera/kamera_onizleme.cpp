/*
 * Two widgets that turn raw input into callbacks. In the picture area, new frames and grid changes
 * only store state and ask for a repaint; `event()` routes touch sequences to `dokunmaOlayi()` and
 * sums up touchpad pinches itself, while mouse and wheel have their own handlers. In the exposure
 * bar the slider holds the position, and its `valueChanged` signal updates the percentage and
 * reports the move. The callbacks are optional and are tested before each call.
 */
#include "ekranlar/kamera/kamera_onizleme.h"

#include "turev/duzenleme/resim_cizim_painter.h"
#include "widgets/cizgi_simgeleri.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo {

KameraOnizleme::KameraOnizleme(QWidget *ust) : QWidget(ust) {
  setObjectName(u"kameraOnizleme"_s);
  // Qt does not clear the background for such a widget, so `paintEvent()` must cover every pixel;
  // its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_AcceptTouchEvents);
}

// `update()` only schedules a repaint, so when several frames arrive before the next paint just
// the last one is drawn.
void KameraOnizleme::kareKoy(const QImage &k) {
  kare_ = k;
  update();
}

void KameraOnizleme::izgaraAyarla(bool acik) {
  if (izgara_ == acik)
    return;
  izgara_ = acik;
  update();
}

// A mouse click reports on press, whereas a touch waits for the release because it may still
// become a drag or a pinch.
void KameraOnizleme::mousePressEvent(QMouseEvent *olay) {
  if (dokunus && olay->button() == Qt::LeftButton)
    dokunus(olay->position());
}

void KameraOnizleme::wheelEvent(QWheelEvent *olay) {
  if (tekerlek)
    tekerlek(olay->angleDelta().y());
}

void KameraOnizleme::resizeEvent(QResizeEvent *) {
  if (boyutDegisti)
    boyutDegisti();
}

void KameraOnizleme::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!kare_.isNull()) {
    // A 1600×1200 frame in an 800×800 widget scales to 800×600 and is drawn at y = (800 − 600) / 2
    // = 100.
    const QSize s = kare_.size().scaled(size(), Qt::KeepAspectRatio);
    p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), kare_);
  }
  if (izgara_)
    IzgaraPainter{}.paint(p, QSizeF(size()));
}

// Follows one touch sequence from begin to end. The flags collect what happened on the way, and
// only the end event decides whether it was a tap.
void KameraOnizleme::dokunmaOlayi(QTouchEvent *olay) {
  if (olay->type() == QEvent::TouchCancel) {
    dokunBas_.reset();
    ikiParmak_ = dokunCoklu_ = false;
    return;
  }
  // Points being lifted in this event are left out, so the count is of fingers still down.
  QList<QPointF> basili;
  for (const QEventPoint &n : olay->points())
    if (n.state() != QEventPoint::Released)
      basili << n.position();
  if (olay->type() == QEvent::TouchBegin) {
    dokunBas_ = basili.isEmpty() ? std::optional<QPointF>() : basili.front();
    dokunSuruklendi_ = dokunCoklu_ = ikiParmak_ = false;
  }
  if (basili.size() >= 2) {
    // Stays set until the next TouchBegin: after a pinch the last finger left down must not count
    // as a tap when it lifts.
    dokunCoklu_ = true;
    const double aralik = QLineF(basili[0], basili[1]).length();
    if (!ikiParmak_) {
      // a pinch begins (again, after a finger was lifted): its scale counts from here
      ikiParmak_ = true;
      basAralik_ = aralik;
      if (sikistirmaBasladi)
        sikistirmaBasladi();
    } else if (basAralik_ > 1 && sikistirma) {
      // With a starting span of 100 and fingers now 150 apart this reports 1.5. Spans of 1 or less
      // are not used as a divisor.
      sikistirma(aralik / basAralik_);
    }
  } else {
    ikiParmak_ = false;
    if (basili.size() == 1 && dokunBas_ &&
        (basili.front() - *dokunBas_).manhattanLength() > QApplication::startDragDistance())
      dokunSuruklendi_ = true;
  }
  if (olay->type() != QEvent::TouchEnd)
    return;
  // The stored start is taken and cleared before the callback runs. The tap reports where the
  // finger went down, not where it was lifted.
  const std::optional<QPointF> bas = std::exchange(dokunBas_, std::nullopt);
  ikiParmak_ = false;
  if (bas && !dokunSuruklendi_ && !dokunCoklu_ && dokunus)
    dokunus(*bas);
}

bool KameraOnizleme::event(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    // Accepting the begin event keeps the rest of the sequence coming, and stops Qt from also
    // sending it as mouse events, which would report a tap twice.
    dokunmaOlayi(static_cast<QTouchEvent *>(olay));
    olay->accept();
    return true;
  case QEvent::NativeGesture: {
    auto *j = static_cast<QNativeGestureEvent *>(olay);
    switch (j->gestureType()) {
    case Qt::BeginNativeGesture:
      yerelOlcek_.reset();
      return true;
    case Qt::ZoomNativeGesture:
      // the value is the change since the last event: the scale multiplies up
      if (!yerelOlcek_) {
        yerelOlcek_ = 1.0;
        if (sikistirmaBasladi)
          sikistirmaBasladi();
      }
      *yerelOlcek_ *= 1.0 + j->value();
      // Event values 0.1 and 0.1 give 1.1 and then 1.21.
      if (sikistirma)
        sikistirma(*yerelOlcek_);
      return true;
    case Qt::EndNativeGesture:
      yerelOlcek_.reset();
      return true;
    default:
      break;
    }
    break;
  }
  default:
    break;
  }
  return QWidget::event(olay);
}

// ---- the exposure bar

YatayPozlamaPaneli::YatayPozlamaPaneli(QWidget *ust) : QWidget(ust) {
  setObjectName(u"pozlamaPaneli"_s);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedHeight(44);
  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(14, 4, 14, 4);
  h->setSpacing(10);
  auto simge = [this](int boyut, const QColor &renk) {
    auto *l = new QLabel(this);
    l->setPixmap(simgeIkonu(Simge::parlaklik, boyut, renk).pixmap(boyut, boyut));
    l->setFixedSize(22, 22);
    l->setAlignment(Qt::AlignCenter);
    return l;
  };
  auto *los = simge(14, QColor(255, 255, 255, 150));
  los->setObjectName(u"pozlamaLos"_s);
  h->addWidget(los);
  kaydirici_ = new QSlider(Qt::Horizontal, this);
  kaydirici_->setObjectName(u"pozlamaKaydirici"_s);
  kaydirici_->setRange(0, kAdim);
  kaydirici_->setStyleSheet(
      u"QSlider::groove:horizontal{height:4px;background:rgba(255,255,255,70);border-radius:2px;}"
      "QSlider::sub-page:horizontal{background:#FFC107;border-radius:2px;}"
      "QSlider::handle:horizontal{background:#FFC107;width:16px;height:16px;margin:-6px 0;border-radius:8px;}"_s);
  h->addWidget(kaydirici_, 1);
  auto *parlak = simge(20, Qt::white);
  parlak->setObjectName(u"pozlamaParlak"_s);
  h->addWidget(parlak);
  yuzde_ = new QLabel(this);
  yuzde_->setObjectName(u"pozlamaYuzde"_s);
  yuzde_->setStyleSheet(u"QLabel{color:white;}"_s);
  // Room for the widest text keeps the slider from changing length as the digits change.
  yuzde_->setMinimumWidth(QFontMetrics(yuzde_->font()).horizontalAdvance(u"100%"_s) + 2);
  yuzde_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  h->addWidget(yuzde_);
  connect(kaydirici_, &QSlider::valueChanged, this, [this](int v) {
    yuzde_->setText(yuzdeMetni(double(v) / kAdim));
    if (degisti)
      degisti(double(v) / kAdim);
  });
  kesirAyarla(0.5);
}

void YatayPozlamaPaneli::kesirAyarla(double kesir) {
  // Blocking the signal also silences the handler that writes the label, so the text is set here
  // by hand.
  const QSignalBlocker sus(kaydirici_);
  // `std::clamp` would let NaN through to `lround`. Every non-finite value becomes 0, positive
  // infinity included.
  const double k = std::clamp(std::isfinite(kesir) ? kesir : 0.0, 0.0, 1.0);
  kaydirici_->setValue(int(std::lround(k * kAdim)));
  yuzde_->setText(yuzdeMetni(k));
}

// The result is a multiple of 1/1000: setting 0.12345 stores 123 and reads back 0.123.
double YatayPozlamaPaneli::kesir() const { return double(kaydirici_->value()) / kAdim; }

QString YatayPozlamaPaneli::yuzde() const { return yuzde_->text(); }

QString YatayPozlamaPaneli::yuzdeMetni(double kesir) {
  return QString::number(std::lround(std::clamp(kesir, 0.0, 1.0) * 100)) + u'%';
}

void YatayPozlamaPaneli::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath yol;
  yol.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(yol, QColor(0, 0, 0, 150));
}

} // namespace kavilo
