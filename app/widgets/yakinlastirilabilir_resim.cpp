/*
 * Paints a still picture, an animation or a failure text, and lets the user zoom and pan. The view
 * is held in two values, olcek_ (relative to the contained scale) and kayma_ (offset of the
 * centre), which resimAlani() turns into the rectangle that paintEvent() draws into. Wheel, pinch,
 * double click and double tap change the scale through olcekAyarla(), and pans are limited by
 * kaydirmaSinirla(). At the contained scale a still picture is copied from a pixmap cache, while a
 * zoomed one is resampled from resim_. Mouse clicks and touch taps share the timer tekTik_, whose
 * timeout reports dokunuldu.
 */
#include "widgets/yakinlastirilabilir_resim.h"

#include <QApplication>
#include <QMouseEvent>
#include <QMovie>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>

namespace kavilo {

YakinlastirilabilirResim::YakinlastirilabilirResim(QWidget *ust) : QWidget(ust) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without this attribute Qt sends the widget no touch events, and dokunmaOlayi() would not run.
  setAttribute(Qt::WA_AcceptTouchEvents);
  tekTik_.setSingleShot(true);
  connect(&tekTik_, &QTimer::timeout, this, &YakinlastirilabilirResim::dokunuldu);
}

YakinlastirilabilirResim::~YakinlastirilabilirResim() = default;

// The scale is relative to the contained size, so another resolution of the same picture can keep
// it: in a view 500 wide and high, 1000 x 500 has a base scale of 0.5 and 2000 x 1000 one of 0.25,
// and both cover 500 x 250.
void YakinlastirilabilirResim::resimAyarla(QImage resim, bool yenidenCozum) {
  if (film_)
    film_->deleteLater();
  resim_ = std::move(resim);
  hata_.clear();
  // The cache must be emptied by hand: onbellekHazirla() compares size and pixel ratio, not
  // content, and would keep the old pixels for a new picture of equal size.
  onbellek_ = {};
  if (!yenidenCozum)
    sifirla();
  onbellekHazirla();
  update();
}

void YakinlastirilabilirResim::hareketliAyarla(const QString &yol) {
  if (film_)
    film_->deleteLater();
  resim_ = {};
  onbellek_ = {};
  hata_.clear();
  film_ = new QMovie(yol, QByteArray(), this);
  film_->setCacheMode(QMovie::CacheNone);
  connect(film_, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
  sifirla();
  film_->start();
  update();
}

void YakinlastirilabilirResim::hataAyarla(const QString &metin) {
  if (film_)
    film_->deleteLater();
  resim_ = {};
  onbellek_ = {};
  hata_ = metin;
  sifirla();
  update();
}

void YakinlastirilabilirResim::renkAyarla(QColor arkaPlan, QColor onPlan) {
  arka_ = arkaPlan;
  on_ = onPlan;
  update();
}

QSize YakinlastirilabilirResim::resimBoyutu() const {
  if (film_)
    return film_->currentImage().size();
  return resim_.size();
}

QSizeF YakinlastirilabilirResim::kaynakBoyutu() const { return QSizeF(resimBoyutu()); }

// View pixels per picture pixel at scale 1. For 1600 x 900 in a view of 800 x 600 the ratios are
// 0.5 and 0.667; the smaller one shows the picture whole. An empty picture or view gives 1, which
// avoids a division by zero here and in kaplayanOlcek().
qreal YakinlastirilabilirResim::tabanOlcek() const {
  const QSizeF k = kaynakBoyutu();
  if (k.isEmpty() || width() <= 0 || height() <= 0)
    return 1;
  return std::min(width() / k.width(), height() / k.height());
}

// The scale, relative to the contained one, at which no background is left. In the same example it
// is 0.667 / 0.5 = 1.33, so the zoom limit is 4. It is about 1 when picture and view have the same
// proportions.
qreal YakinlastirilabilirResim::kaplayanOlcek() const {
  const QSizeF k = kaynakBoyutu();
  if (k.isEmpty() || width() <= 0 || height() <= 0)
    return 1;
  const qreal kapla = std::max(width() / k.width(), height() / k.height());
  return std::max<qreal>(1, kapla / tabanOlcek());
}

QRectF YakinlastirilabilirResim::resimAlani() const {
  const QSizeF k = kaynakBoyutu() * (tabanOlcek() * olcek_);
  const QPointF merkez = QRectF(rect()).center() + kayma_;
  return QRectF(merkez.x() - k.width() / 2, merkez.y() - k.height() / 2, k.width(), k.height());
}

// The flag is cleared before the signal goes out, and the signal is sent only if the view was
// zoomed in. Nothing is repainted here; the callers in this class call update() afterwards.
void YakinlastirilabilirResim::sifirla() {
  olcek_ = 1;
  kayma_ = {};
  if (std::exchange(sonYakinlasik_, false))
    emit yakinlastirmaDegisti(false);
}

// The offset may be at most half of what overhangs: a picture 1000 wide in a view of 800 may move
// 100 either way. On an axis where the picture fits, the limit is 0 and it is centred again.
void YakinlastirilabilirResim::kaydirmaSinirla() {
  const QSizeF k = kaynakBoyutu() * (tabanOlcek() * olcek_);
  const qreal mx = std::max<qreal>(0, (k.width() - width()) / 2);
  const qreal my = std::max<qreal>(0, (k.height() - height()) / 2);
  kayma_.setX(std::clamp(kayma_.x(), -mx, mx));
  kayma_.setY(std::clamp(kayma_.y(), -my, my));
}

void YakinlastirilabilirResim::olcekAyarla(qreal olcek, QPointF nokta) {
  if (!resimVar())
    return;
  const qreal yeni = std::clamp(olcek, qreal(1), enBuyukOlcek());
  const QPointF merkez = QRectF(rect()).center();
  // The picture point under `nokta` stays there.
  const qreal oran = yeni / olcek_;
  // With the view's centre at 400, `nokta` at 600, no offset and scale 1 to 2, the offset becomes
  // 200 - 200 * 2 = -200: the point 200 right of the picture's centre is now 400 right of it,
  // still at 600. The ratio uses the limited scale, so zooming on at the maximum moves nothing.
  // The limit applied afterwards may shift the point near an edge.
  kayma_ = nokta - merkez - (nokta - merkez - kayma_) * oran;
  olcek_ = yeni;
  kaydirmaSinirla();
  update();
  const bool yakin = yakinlasik();
  if (yakin != sonYakinlasik_) {
    sonYakinlasik_ = yakin;
    emit yakinlastirmaDegisti(yakin);
  }
}

void YakinlastirilabilirResim::onbellekHazirla() {
  if (resim_.isNull() || width() <= 0 || height() <= 0)
    return;
  const qreal dpr = devicePixelRatioF();
  // In device pixels, so the copy is sharp on dense screens: 1000 x 500 in a view of 500 x 500 at
  // ratio 2 gives 1000 x 500, drawn as 500 x 250 once the ratio is set on the pixmap.
  const QSize hedef = (QSizeF(resim_.size()) * tabanOlcek() * dpr).toSize();
  if (!onbellek_.isNull() && onbellek_.size() == hedef && onbellekDpr_ == dpr)
    return;
  // A very flat picture can round to nothing: 10000 x 10 in a view 400 wide at ratio 1 comes to
  // 400 x 0.
  if (hedef.isEmpty())
    return;
  // Scaled once, so that paging and repaints only copy pixels.
  onbellek_ = QPixmap::fromImage(resim_.scaled(hedef, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  onbellek_.setDevicePixelRatio(dpr);
  onbellekDpr_ = dpr;
}

void YakinlastirilabilirResim::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), arka_);
  if (!hata_.isEmpty()) {
    QColor c = on_;
    c.setAlphaF(0.7);
    p.setPen(c);
    p.drawText(rect().adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, hata_);
    return;
  }
  const QRectF alan = resimAlani();
  if (film_) {
    const QImage kare = film_->currentImage();
    if (kare.isNull())
      return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(alan, kare);
  } else if (!resim_.isNull()) {
    if (olcek_ <= 1.001) {
      // Checked again at paint time because the pixel ratio can change without a resize, for
      // example on a move to another screen.
      onbellekHazirla();
      p.drawPixmap(alan.topLeft(), onbellek_);
    } else {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Only the visible part of the picture is scaled.
      const QRectF gorunen = alan.intersected(rect());
      // Picture pixels per view pixel, the same on both axes because the proportions are kept. A
      // picture 2000 wide drawn 1000 wide gives 2, so with 300 pixels hidden at the left the
      // source begins at 600.
      const qreal k = resim_.width() / alan.width();
      const QRectF kaynak((gorunen.left() - alan.left()) * k, (gorunen.top() - alan.top()) * k, gorunen.width() * k,
                          gorunen.height() * k);
      p.drawImage(gorunen, resim_, kaynak);
    }
  } else {
    return;
  }
  // Sent once in the widget's life, not once per picture. A failure text or an animation without a
  // frame has returned before this point.
  if (!std::exchange(boyandi_, true))
    emit boyandi();
}

void YakinlastirilabilirResim::resizeEvent(QResizeEvent *olay) {
  QWidget::resizeEvent(olay);
  // The contained scale follows the view's size while olcek_ stays, so the allowed overhang
  // changes and the offset must be limited again.
  kaydirmaSinirla();
  onbellekHazirla();
}

void YakinlastirilabilirResim::wheelEvent(QWheelEvent *olay) {
  const QPoint d = olay->angleDelta();
  if (!resimVar() || std::abs(d.x()) > std::abs(d.y()) || d.y() == 0) {
    olay->ignore();
    return;
  }
  // A power makes steps multiply: a notch of 120 scales by about 1.2, the same as eight steps of
  // 15, and turning back undoes it unless a limit was met.
  olcekAyarla(olcek_ * std::pow(1.0015, d.y()), olay->position());
  olay->accept();
}

void YakinlastirilabilirResim::mousePressEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  basis_ = olay->position();
  sonNokta_ = olay->position();
  suruklendi_ = false;
}

void YakinlastirilabilirResim::mouseMoveEvent(QMouseEvent *olay) {
  if (!basis_)
    return;
  // Stays set until the next press, so a drag that returns to its start is not taken for a click.
  if ((olay->position() - *basis_).manhattanLength() > QApplication::startDragDistance())
    suruklendi_ = true;
  if (yakinlasik()) {
    kayma_ += olay->position() - sonNokta_;
    kaydirmaSinirla();
    update();
  }
  // Kept up to date even when not zoomed, so a zoom in the middle of a drag does not make the
  // picture jump at the next move.
  sonNokta_ = olay->position();
}

void YakinlastirilabilirResim::mouseReleaseEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton || !basis_) {
    olay->ignore();
    return;
  }
  basis_.reset();
  if (!suruklendi_ && !tekTik_.isActive())
    tekTik_.start(QApplication::doubleClickInterval());
}

void YakinlastirilabilirResim::mouseDoubleClickEvent(QMouseEvent *olay) {
  if (olay->button() != Qt::LeftButton) {
    olay->ignore();
    return;
  }
  tekTik_.stop();
  // The release that follows a double click finds no press and starts no new click timer.
  basis_.reset();
  ciftTik(olay->position());
}

void YakinlastirilabilirResim::ciftTik(QPointF nokta) {
  if (yakinlasik())
    olcekAyarla(1, nokta);
  else
    olcekAyarla(kaplayanOlcek() > 1.001 ? kaplayanOlcek() : 2, nokta);
}

void YakinlastirilabilirResim::dokunmaOlayi(QTouchEvent *olay) {
  QList<QPointF> basili;
  for (const QEventPoint &n : olay->points())
    if (n.state() != QEventPoint::Released)
      basili << n.position();
  if (olay->type() == QEvent::TouchBegin) {
    dokunBas_ = basili.isEmpty() ? QPointF() : basili.front();
    dokunSuruklendi_ = false;
    dokunCoklu_ = false;
    // With zero fingers on record the first contact does not count as unchanged, so it sets the
    // reference position without panning.
    dokunParmak_ = 0;
  }
  if (olay->type() == QEvent::TouchCancel) {
    dokunBas_.reset();
    dokunParmak_ = 0;
    return;
  }
  // A finger more or fewer starts from where the fingers are now, so the picture does
  // not jump.
  const bool ayni = int(basili.size()) == dokunParmak_;
  dokunParmak_ = int(basili.size());
  if (basili.size() >= 2) {
    // Stays set until the next touch begins, so lifting one finger after the other at the end of a
    // pinch is not a tap.
    dokunCoklu_ = true;
    const QPointF merkez = (basili[0] + basili[1]) / 2;
    const qreal aralik = QLineF(basili[0], basili[1]).length();
    if (ayni && resimVar()) {
      // Zoom about the middle of the fingers, then follow it.
      if (dokunAralik_ > 1 && aralik > 1)
        olcekAyarla(olcek_ * aralik / dokunAralik_, dokunMerkez_);
      kayma_ += merkez - dokunMerkez_;
      kaydirmaSinirla();
      update();
    }
    dokunMerkez_ = merkez;
    dokunAralik_ = aralik;
  } else if (basili.size() == 1) {
    const QPointF nokta = basili.front();
    if (dokunBas_ && (nokta - *dokunBas_).manhattanLength() > QApplication::startDragDistance())
      dokunSuruklendi_ = true;
    if (ayni && yakinlasik()) {
      kayma_ += nokta - dokunMerkez_;
      kaydirmaSinirla();
      update();
    }
    dokunMerkez_ = nokta;
  }
  if (olay->type() != QEvent::TouchEnd)
    return;
  const std::optional<QPointF> bas = std::exchange(dokunBas_, std::nullopt);
  if (!bas || dokunSuruklendi_ || dokunCoklu_)
    return;
  // A tap: the first is reported once the double-click interval has passed without a
  // second; a second near it before then is a double tap.
  if (tekTik_.isActive() && (*bas - sonDokunusYeri_).manhattanLength() < 40) {
    tekTik_.stop();
    ciftTik(*bas);
    return;
  }
  // A second tap too far from the first takes its place: the timer starts again and a single
  // dokunuldu is sent for both.
  sonDokunusYeri_ = *bas;
  tekTik_.start(QApplication::doubleClickInterval());
}

bool YakinlastirilabilirResim::event(QEvent *olay) {
  switch (olay->type()) {
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::TouchCancel:
    dokunmaOlayi(static_cast<QTouchEvent *>(olay));
    // An accepted touch start keeps the updates coming and stops Qt from turning the touches into
    // mouse events, which would count a tap twice.
    olay->accept();
    return true;
  default:
    break;
  }
  if (olay->type() == QEvent::NativeGesture) {
    auto *j = static_cast<QNativeGestureEvent *>(olay);
    if (j->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture value is the change since the last event: 0.1 multiplies the scale by 1.1.
      olcekAyarla(olcek_ * (1 + j->value()), mapFromGlobal(j->globalPosition()));
      return true;
    }
  }
  return QWidget::event(olay);
}

} // namespace kavilo
