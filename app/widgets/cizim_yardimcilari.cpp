/*
 * Shadows are built as an alpha mask: a rounded box is drawn, blurred and then tinted, and
 * golgeCiz either paints the result directly or keeps it in QPixmapCache, the one state shared
 * between calls. The ripple runs on two animations, growth and fade, whose steps ask the owning
 * widget to repaint; that widget's paint code then calls ciz(). A press restarts the growth, and
 * the fade needs both the release and the end of the growth. The remaining functions work on the
 * painter or colour they are given and keep nothing.
 */
#include "widgets/cizim_yardimcilari.h"

#include "tema/golge_maskesi.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRegion>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kavilo::widgets {

// The 0.5 is added only for a positive radius, so a radius of 0 stays perfectly sharp. A radius of
// 12 gives 12 × 0.57735 + 0.5, about 7.43.
qreal bulaniklikSigmasi(qreal bulaniklik) { return bulaniklik > 0 ? bulaniklik * 0.57735 + 0.5 : 0; }

// The larger offset counts for all four sides, so the result is one symmetric margin. A negative
// spread counts as 0 and does not reduce it.
qreal golgeUzanimi(const Golge &g) {
  return std::max(std::abs(g.kayma.x()), std::abs(g.kayma.y())) + std::max<qreal>(g.yayilma, 0) +
         2 * bulaniklikSigmasi(g.bulaniklik);
}

void alfaBulaniklastir(QImage &resim, qreal sigma) {
  // The conversion comes before the early return, so a picture that needs no blur still leaves
  // here as Alpha8.
  if (resim.format() != QImage::Format_Alpha8)
    resim = resim.convertToFormat(QImage::Format_Alpha8);
  if (sigma <= 0 || resim.isNull())
    return;
  // The same three box passes as the setup cards' shadows, through their row pointers
  // and with a box's straight sides blurred once: a home cover's shadow, blurred whole
  // with two transposes per pass, was half of the home page's first paint.
  resim = golge::dilimliBulaniklastir(resim, sigma);
}

namespace {

// The blurred shape of a shadow under a rounded box of `sekil` (logical size, corner
// radius `r`) with `pay` logical pixels around it, at `dpr`, in `renk`. No shared state.
QImage _golgeResmi(const QSizeF &sekil, qreal r, qreal sigma, qreal pay, qreal dpr, const QColor &renk) {
  // The margin is added on both sides of each axis, which leaves the blur room to run out before
  // the image's edge.
  const QSizeF mantiksal(sekil.width() + 2 * pay, sekil.height() + 2 * pay);
  QImage alfa(QSize(static_cast<int>(std::ceil(mantiksal.width() * dpr)),
                    static_cast<int>(std::ceil(mantiksal.height() * dpr))),
              QImage::Format_Alpha8);
  // A new QImage holds uninitialised memory, so the mask must be cleared before the shape is
  // drawn.
  alfa.fill(0);
  {
    // The inner scope ends the painter before the blur replaces the image it draws on.
    QPainter ap(&alfa);
    ap.setRenderHint(QPainter::Antialiasing);
    ap.scale(dpr, dpr);
    ap.setPen(Qt::NoPen);
    ap.setBrush(Qt::black);
    ap.drawRoundedRect(QRectF(QPointF(pay, pay), sekil), r, r);
  }
  // The blur works on device pixels, so the logical sigma is scaled: 7.43 at a ratio of 2 becomes
  // 14.86.
  alfaBulaniklastir(alfa, sigma * dpr);
  QImage boyali(alfa.size(), QImage::Format_ARGB32_Premultiplied);
  boyali.fill(renk);
  {
    QPainter bp(&boyali);
    // DestinationIn keeps the filled colour and multiplies it by the mask's alpha, so a
    // translucent shadow colour keeps its own alpha as well.
    bp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    bp.drawImage(0, 0, alfa);
  }
  // The ratio is set last: set earlier, it would scale the painter above and enlarge the mask,
  // which is already in device pixels.
  boyali.setDevicePixelRatio(dpr);
  return boyali;
}

} // namespace

void golgeCiz(QPainter &p, const QRectF &kutu, qreal yaricap, const Golge &g, bool onbellekli) {
  if (!g.renk.isValid() || g.renk.alpha() == 0 || kutu.isEmpty())
    return;
  // A positive spread grows the box on each side and a negative one shrinks it. A box 20 wide with
  // a spread of -10 has no width left, and nothing is painted.
  const QRectF sekil = kutu.adjusted(-g.yayilma, -g.yayilma, g.yayilma, g.yayilma);
  if (sekil.isEmpty())
    return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const qreal sigma = bulaniklikSigmasi(g.bulaniklik);
  // Three sigmas hold nearly all of a Gaussian, and the extra pixel is spare. A sigma of 7.43
  // gives ceil(22.29) + 1 = 24.
  const qreal pay = std::ceil(3 * sigma) + 1;
  // The corner radius follows the spread, so the shadow's outline stays parallel to the box; a
  // negative spread can bring it down to square corners.
  const qreal r = std::max<qreal>(0, yaricap + g.yayilma);
  const QPointF yer = sekil.topLeft() + g.kayma - QPointF(pay, pay);
  if (!onbellekli) {
    p.drawImage(yer, _golgeResmi(sekil.size(), r, sigma, pay, dpr, g.renk));
    return;
  }
  // The colour belongs in the key because the kept pixmap is already tinted. The offset is left
  // out: it only moves the place of drawing, so shadows differing in offset alone share one
  // pixmap.
  const QString anahtar = QStringLiteral("kavilo-golge:%1x%2:%3:%4:%5:%6")
                              .arg(sekil.width(), 0, 'f', 2)
                              .arg(sekil.height(), 0, 'f', 2)
                              .arg(r, 0, 'f', 2)
                              .arg(sigma, 0, 'f', 2)
                              .arg(dpr, 0, 'f', 2)
                              .arg(g.renk.rgba(), 8, 16);
  QPixmap pm;
  if (!QPixmapCache::find(anahtar, &pm)) {
    pm = QPixmap::fromImage(_golgeResmi(sekil.size(), r, sigma, pay, dpr, g.renk));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(anahtar, pm);
  }
  p.drawPixmap(yer, pm);
}

qreal tamPikselOrani(const QPainter &p, const QRectF &alan) {
  const QTransform &d = p.deviceTransform();
  // Rotation, shear, a scale set on the painter itself, or unequal or mirrored device scaling all
  // rule out a plain copy.
  if (p.worldTransform().type() > QTransform::TxTranslate || d.type() > QTransform::TxScale || d.m11() != d.m22() ||
      d.m11() <= 0)
    return 0;
  const qreal oran = d.m11();
  const QPointF yer = p.combinedTransform().map(alan.topLeft());
  const QSizeF boyut = alan.size() * oran;
  // The corner and size must be whole in device pixels, and the size whole in logical pixels too.
  // At a ratio of 1.25 a 40 × 20 area at (8, 4) lands on (10, 5) with 50 × 25 pixels and passes;
  // at (10, 4) it lands on x = 12.5 and gives 0.
  if (yer != QPointF(yer.toPoint()) || boyut != QSizeF(boyut.toSize()) || alan.size() != QSizeF(alan.size().toSize()))
    return 0;
  return oran;
}

void birebirCiz(QPainter &p, const QPointF &yer, const QPixmap &resim) {
  const bool yumusak = p.testRenderHint(QPainter::SmoothPixmapTransform);
  if (yumusak)
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawPixmap(yer, resim);
  if (yumusak)
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QColor karistir(const QColor &a, const QColor &b, qreal t) {
  auto ara = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  // Both colours are brought to RGB first, so that colours given in another model such as HSV
  // blend by the same channels.
  const QColor x = a.toRgb(), y = b.toRgb();
  return QColor::fromRgbF(ara(x.redF(), y.redF()), ara(x.greenF(), y.greenF()), ara(x.blueF(), y.blueF()),
                          ara(x.alphaF(), y.alphaF()));
}

QColor opakligiyla(QColor renk, qreal opaklik) {
  renk.setAlphaF(static_cast<float>(std::clamp<qreal>(opaklik, 0, 1)));
  return renk;
}

void renkliIkonCiz(QPainter &p, const QIcon &ikon, const QRectF &alan, const QColor &renk) {
  if (ikon.isNull() || alan.isEmpty())
    return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QSize piksel(static_cast<int>(std::ceil(alan.width() * dpr)), static_cast<int>(std::ceil(alan.height() * dpr)));
  QImage resim(piksel, QImage::Format_ARGB32_Premultiplied);
  resim.fill(Qt::transparent);
  {
    // The icon is painted in raw device pixels, before the ratio is set. SourceIn then replaces
    // its colours and keeps its coverage, multiplied by the alpha of `renk`.
    QPainter ip(&resim);
    ikon.paint(&ip, QRect(QPoint(0, 0), piksel));
    ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
    ip.fillRect(resim.rect(), renk);
  }
  resim.setDevicePixelRatio(dpr);
  p.drawImage(alan.topLeft(), resim);
}

QEasingCurve yavaslayarakBiten() {
  QEasingCurve e(QEasingCurve::BezierSpline);
  e.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
  return e;
}

Dalga::Dalga(QWidget *sahip)
    : QObject(sahip), sahip_(sahip), buyume_(new QVariantAnimation(this)), solma_(new QVariantAnimation(this)) {
  buyume_->setStartValue(0.0);
  buyume_->setEndValue(1.0);
  buyume_->setDuration(280);
  buyume_->setEasingCurve(QEasingCurve::OutQuad);
  solma_->setStartValue(1.0);
  solma_->setEndValue(0.0);
  solma_->setDuration(220);
  auto guncelle = [this] { sahip_->update(); };
  connect(buyume_, &QVariantAnimation::valueChanged, this, guncelle);
  connect(solma_, &QVariantAnimation::valueChanged, this, guncelle);
  // the fade waits for the growth when the tap was quick
  connect(buyume_, &QVariantAnimation::finished, this, [this] {
    if (!basili_ && solma_->state() != QAbstractAnimation::Running)
      solma_->start();
  });
}

void Dalga::basildi(const QPointF &nokta, const QRectF &alan) {
  merkez_ = nokta;
  // The full radius is the distance to the farthest corner, so the grown circle covers the whole
  // area. In a 100 × 40 area pressed at (20, 10), dx is 80 and dy is 30, giving about 85.4.
  const qreal dx = std::max(nokta.x() - alan.left(), alan.right() - nokta.x());
  const qreal dy = std::max(nokta.y() - alan.top(), alan.bottom() - nokta.y());
  azamiYaricap_ = std::hypot(dx, dy);
  basili_ = true;
  // A fade left from the previous tap is stopped and rewound, so the new ripple starts at full
  // strength.
  solma_->stop();
  solma_->setCurrentTime(0);
  buyume_->stop();
  buyume_->start();
}

void Dalga::birakildi() {
  basili_ = false;
  // While the growth still runs, its finished handler starts the fade instead.
  if (buyume_->state() != QAbstractAnimation::Running)
    solma_->start();
}

// A held press counts even after the growth has ended, which keeps the full circle visible until
// the release.
bool Dalga::etkin() const {
  return basili_ || buyume_->state() == QAbstractAnimation::Running || solma_->state() == QAbstractAnimation::Running;
}

void Dalga::ciz(QPainter &p, const QPainterPath &sekil, const QColor &renk) const {
  if (!etkin())
    return;
  const qreal buyume = buyume_->currentValue().toReal();
  // Outside a running fade the strength is 1, since the ripple is then growing or held.
  const qreal solma = solma_->state() == QAbstractAnimation::Running ? solma_->currentValue().toReal() : 1.0;
  p.save();
  p.setClipPath(sekil, Qt::IntersectClip);
  p.setPen(Qt::NoPen);
  p.setBrush(opakligiyla(renk, renk.alphaF() * solma));
  // The circle starts at a fifth of the full radius, so a press shows at once: 85.4 starts at
  // about 17.
  const qreal r = azamiYaricap_ * (0.2 + 0.8 * buyume);
  p.drawEllipse(merkez_, r, r);
  p.restore();
}

// No mask is set here; the first resize event makes it, once the size is known.
YuvarlakKap::YuvarlakKap(qreal yaricap, QWidget *ust) : QWidget(ust), yaricap_(yaricap) {}

void YuvarlakKap::yaricapAyarla(qreal yaricap) {
  yaricap_ = yaricap;
  maskeyiYenile();
}

void YuvarlakKap::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  maskeyiYenile();
}

void YuvarlakKap::maskeyiYenile() {
  // With no radius or no area the mask is removed, so an earlier rounding does not linger.
  if (yaricap_ <= 0 || size().isEmpty()) {
    clearMask();
    return;
  }
  QPainterPath yol;
  yol.addRoundedRect(QRectF(rect()), yaricap_, yaricap_);
  setMask(QRegion(yol.toFillPolygon().toPolygon()));
}

} // namespace kavilo::widgets
