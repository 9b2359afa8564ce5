/*
 * Turns pointer, wheel and gesture input into calls on the editor screen and paints the marks from
 * an image cached between changes. The screen holds the edit state; this widget keeps the cached
 * image, its stale flag and the kind of press in progress. Drawing and moving points are scaled to
 * preview coordinates before they reach the screen, while panning works with global positions. A
 * press picks the kind, moves act on it and the release ends it. After a change of state yenile
 * has to be called, or the next paint shows the old image.
 */
#include "ekranlar/duzenleme/video_duzenle_katmani.h"

#include "ekranlar/duzenleme/video_duzenle_ekrani.h"
#include "turev/duzenleme/video_duzenle_isi.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace kavilo {

VideoDuzenleKatmani::VideoDuzenleKatmani(MedyaVideoGifDuzenleEkrani &ekran, QWidget *ust)
    : QWidget(ust), ekran_(ekran) {
  setObjectName(QStringLiteral("videoDuzenleKatmani"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(false);
}

// Each axis is scaled on its own by preview size over widget size: in a 400 px wide widget over an
// 800 wide preview, x 100 becomes 200. With an empty preview or widget the point comes back
// unchanged, which avoids a division by zero.
QPointF VideoDuzenleKatmani::onizlemeye(QPointF p) const {
  const QSizeF o = ekran_.onizlemeBoyutu();
  if (o.isEmpty() || width() <= 0 || height() <= 0)
    return p;
  return {p.x() * o.width() / width(), p.y() * o.height() / height()};
}

QPointF VideoDuzenleKatmani::widgeta(QPointF p) const {
  const QSizeF o = ekran_.onizlemeBoyutu();
  if (o.isEmpty())
    return p;
  return {p.x() * width() / o.width(), p.y() * height() / o.height()};
}

void VideoDuzenleKatmani::yenile() {
  gecersiz_ = true;
  update();
}

void VideoDuzenleKatmani::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  // the preview area is the picture unzoomed: the marks keep their place at any zoom
  ekran_.onizlemeBoyutuGeldi(ekran_.sigdirilmisBoyut());
  yenile();
}

void VideoDuzenleKatmani::wheelEvent(QWheelEvent *e) {
  const int adim = e->angleDelta().y();
  if (adim == 0)
    return QWidget::wheelEvent(e);
  // One notch of 120 gives 1.25 and a notch back gives 0.8, so equal turns either way cancel out.
  ekran_.yakinlastir(std::pow(1.25, adim / 120.0), e->globalPosition());
  e->accept();
}

bool VideoDuzenleKatmani::event(QEvent *e) {
  if (e->type() == QEvent::NativeGesture) {
    auto *g = static_cast<QNativeGestureEvent *>(e);
    if (g->gestureType() == Qt::ZoomNativeGesture) {
      ekran_.yakinlastir(1.0 + g->value(), g->globalPosition());
      return true;
    }
  }
  return QWidget::event(e);
}

void VideoDuzenleKatmani::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (gecersiz_) {
    // the recipe as the job will draw it, with the stroke being drawn
    MedyaDuzenleMetadata tarif = ekran_.metadataOlustur(true);
    if (const std::optional<NotCizimStroke> a = ekran_.aktifCizgi())
      tarif.strokes.append(*a);
    const qreal dpr = devicePixelRatioF();
    // Drawn in device pixels and then tagged with the ratio: a 400 px wide widget at ratio 2 gets
    // an 800 px image that still paints 400 wide.
    onbellek_ = VideoDuzenleIsi::katmanCiz(tarif, (QSizeF(size()) * dpr).toSize());
    onbellek_.setDevicePixelRatio(dpr);
    gecersiz_ = false;
  }
  if (!onbellek_.isNull())
    p.drawImage(QPointF(0, 0), onbellek_);
  const std::optional<QString> &secili = ekran_.seciliMetinId();
  if (secili && ekran_.mod() == MedyaVideoGifDuzenleEkrani::Mod::metin) {
    for (const DraggedTextBox &k : ekran_.metinKutulari()) {
      if (k.id != *secili)
        continue;
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(255, 255, 255, 220), 1.5, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(widgeta(k.rect().topLeft()), widgeta(k.rect().bottomRight())).adjusted(-2, -2, 2, 2));
    }
  }
}

void VideoDuzenleKatmani::mousePressEvent(QMouseEvent *e) {
  basisYeri_ = e->globalPosition();
  if (e->button() == Qt::MiddleButton) {
    basis_ = Basis::kaydirma;
    return e->accept();
  }
  if (e->button() != Qt::LeftButton)
    return QWidget::mousePressEvent(e);
  const QPointF n = onizlemeye(e->position());
  using Mod = MedyaVideoGifDuzenleEkrani::Mod;
  switch (ekran_.mod()) {
  case Mod::cizim:
    basis_ = Basis::cizim;
    ekran_.cizimBaslat(n);
    break;
  case Mod::metin:
  case Mod::sticker:
    // When tasimaBaslat returns false the press is kept as yok, so the moves and the release that
    // follow change nothing.
    basis_ = ekran_.tasimaBaslat(n) ? Basis::tasima : Basis::yok;
    break;
  case Mod::genel:
    basis_ = Basis::dokunus;
    break;
  }
  e->accept();
}

void VideoDuzenleKatmani::mouseMoveEvent(QMouseEvent *e) {
  const QPointF n = onizlemeye(e->position());
  if (basis_ == Basis::cizim)
    ekran_.cizimSurdur(n);
  else if (basis_ == Basis::tasima)
    ekran_.tasimaSurdur(n);
  else if (basis_ == Basis::dokunus && ekran_.yakinlik() > 1.0 &&
           (e->globalPosition() - basisYeri_).manhattanLength() > 6)
    basis_ = Basis::kaydirma; // a drag on the first page pans a zoomed picture
  // Tested after the chain above, so the move that turns a tap into a pan already pans by the
  // distance since the press.
  if (basis_ == Basis::kaydirma) {
    // screen points: this widget moves under the pointer while it pans
    ekran_.kaydir(e->globalPosition() - basisYeri_);
    basisYeri_ = e->globalPosition();
  }
  e->accept();
}

void VideoDuzenleKatmani::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::MiddleButton && basis_ == Basis::kaydirma) {
    basis_ = Basis::yok;
    return e->accept();
  }
  if (e->button() != Qt::LeftButton)
    return QWidget::mouseReleaseEvent(e);
  const Basis b = basis_;
  basis_ = Basis::yok;
  if (b == Basis::cizim) {
    ekran_.cizimSurdur(onizlemeye(e->position()));
    ekran_.cizimBitir();
  } else if (b == Basis::tasima) {
    ekran_.tasimaSurdur(onizlemeye(e->position()));
    ekran_.tasimaBitir();
  } else if (b == Basis::dokunus && rect().contains(e->position().toPoint())) {
    ekran_.oynatDuraklat();
  }
  e->accept();
}

} // namespace kavilo
