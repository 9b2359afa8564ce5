/*
 * Draws content through an offscreen layer: the content is rendered into a transparent image,
 * recoloured or blurred, cut to a mask, and then placed on the target canvas. Preparing takes the
 * device transform and records in T how painter coordinates map to layer pixels; placing undoes T
 * under the painter's current transform. The cache keeps one prepared layer per slot and prepares
 * it again when its key no longer matches. A drawing round runs from turBasla to turBitti, which
 * drops the slots not drawn in between.
 */
#include "turev/kolaj/kolaj_katmani.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace kavilo {

namespace {

// Layers above this many pixels are refused (a print-size page is 8.7 MP; a free item
// zoomed far beyond the paper must not allocate gigabytes).
constexpr qint64 kEnFazlaKatmanPikseli = 64LL * 1024 * 1024;

} // namespace

void kolajKatmanCiz(QPainter &tuval, const KolajKatmani &k) {
  kolajKatmanBirak(tuval, kolajKatmanHazirla(tuval.deviceTransform(), k));
}

// Whatever cannot be drawn (empty box, no content, collapsed transform, too many pixels) gives a
// layer with a null image, which kolajKatmanBirak skips.
HazirKatman kolajKatmanHazirla(const QTransform &D, const KolajKatmani &k) {
  if (!(k.kutu.width() > 0) || !(k.kutu.height() > 0) || !k.icerik)
    return {};
  const double det = D.m11() * D.m22() - D.m12() * D.m21();
  // Device pixels per painter unit, whatever the turn or mirroring: a turned 2 × 2 scale has
  // determinant 4 and gives 2.
  const double s = std::sqrt(std::abs(det));
  if (!(s > 1e-9) || !std::isfinite(s))
    return {};
  // Upright, evenly scaled and not mirrored: the layer can then share the device's pixel grid.
  const bool duz = std::abs(D.m12()) < 1e-9 && std::abs(D.m21()) < 1e-9 && D.m11() > 0 && D.m22() > 0 &&
                   std::abs(D.m11() - D.m22()) < 1e-9 && D.type() <= QTransform::TxScale;
  // T: painter coordinates → layer pixels.
  QTransform T;
  QSize boyut;
  if (duz || k.aygitIzgarasi) {
    QRectF r = D.mapRect(k.kutu);
    if (k.aygitSiniri)
      r &= *k.aygitSiniri;
    if (r.isEmpty())
      return {};
    // Rounded outwards to whole device pixels: 10.3 to 20.6 becomes 10 to 21, 11 pixels wide. The
    // whole-number shift in T keeps layer and device pixels aligned.
    const int x0 = static_cast<int>(std::floor(r.left())), y0 = static_cast<int>(std::floor(r.top()));
    const int x1 = static_cast<int>(std::ceil(r.right())), y1 = static_cast<int>(std::ceil(r.bottom()));
    boyut = QSize(x1 - x0, y1 - y0);
    T = D * QTransform::fromTranslate(-x0, -y0);
  } else {
    constexpr int kPay = 1;
    // Here the layer lies along the box's own axes, with a clear pixel on each side so that edges
    // can fade out when the layer is resampled.
    boyut = QSize(static_cast<int>(std::ceil(k.kutu.width() * s)) + 2 * kPay,
                  static_cast<int>(std::ceil(k.kutu.height() * s)) + 2 * kPay);
    T = QTransform::fromTranslate(-k.kutu.left(), -k.kutu.top()) * QTransform::fromScale(s, s) *
        QTransform::fromTranslate(kPay, kPay);
  }
  // Widened to 64 bits before multiplying, as the product of two int sides could overflow.
  if (boyut.isEmpty() || qint64(boyut.width()) * boyut.height() > kEnFazlaKatmanPikseli)
    return {};
  QImage katman(boyut, QImage::Format_ARGB32_Premultiplied);
  if (katman.isNull())
    return {};
  katman.fill(Qt::transparent);
  {
    QPainter p(&katman);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    p.setTransform(T);
    k.icerik(p);
  }
  if (!k.boya.bos()) {
    GorselBoya b = k.boya;
    // Sigma is in painter units and the layer in pixels: 3 at a scale of 2 becomes 6.
    b.sigma *= s;
    katman = gorsel_boya::uygula(katman, b).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  if (k.maske) {
    QImage maske(boyut, QImage::Format_ARGB32_Premultiplied);
    maske.fill(Qt::transparent);
    {
      QPainter p(&maske);
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(T);
      p.fillPath(*k.maske, Qt::white);
    }
    QPainter p(&katman);
    // Drawing the whole mask image also clears the pixels outside the path, where its alpha is 0.
    // It comes after the effects, so a blur cannot spill over the mask's edge.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, maske);
    if (k.silinenKalinlik > 0) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setTransform(T);
      p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      // The stroke is centred on the path and its outer half is already empty, so a thickness of 4
      // takes 2 units off the inside.
      p.strokePath(*k.maske, QPen(Qt::black, k.silinenKalinlik, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    }
  }
  return {std::move(katman), T, duz || k.aygitIzgarasi};
}

void kolajKatmanBirak(QPainter &tuval, const HazirKatman &h) {
  if (h.resim.isNull())
    return;
  // Layer pixels → the painter's world: T⁻¹ then the current world transform.
  tuval.save();
  // On the device grid the pixels map one to one, and smoothing could just soften them; a turned
  // layer needs it.
  tuval.setRenderHint(QPainter::SmoothPixmapTransform, !h.duz);
  tuval.setWorldTransform(h.T.inverted() * tuval.worldTransform());
  tuval.drawImage(0, 0, h.resim);
  tuval.restore();
}

void KolajKatmanOnbellegi::ciz(QPainter &tuval, int yuva, KolajKatmanAnahtari anahtar, const KolajKatmani &k) {
  // The transforms in the key are taken from the painter here, so a caller's values for them are
  // overwritten.
  anahtar.aygit = tuval.deviceTransform();
  anahtar.dunya = tuval.worldTransform();
  Kayit &kayit = kayitlar_[yuva];
  // A slot whose layer came out null is prepared again on each draw, even with the same key.
  if (kayit.anahtar == anahtar && !kayit.katman.resim.isNull()) {
    ++isabet_;
  } else {
    ++hazirlanan_;
    kayit.anahtar = anahtar;
    kayit.katman = kolajKatmanHazirla(anahtar.aygit, k);
  }
  kayit.kullanildi = true;
  kolajKatmanBirak(tuval, kayit.katman);
}

void KolajKatmanOnbellegi::yaziCiz(QPainter &tuval, int yuva, KolajYaziAnahtari anahtar,
                                   const std::function<KolajKatmani()> &kur) {
  const QTransform D = tuval.deviceTransform();
  // The shift is left out of the key, so moving text does not by itself force a new layer; `kayma`
  // judges the move instead.
  anahtar.aygit = QTransform(D.m11(), D.m12(), D.m21(), D.m22(), 0, 0);
  YaziKaydi &kayit = yazilar_[yuva];
  const QPointF kayma = QPointF(D.dx(), D.dy()) - kayit.konum;
  const auto tam = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
  // The layer's pixels are in the painter's own coordinates (T), so composed under the
  // moved transform they land moved; only whole pixels keep them unresampled.
  const bool tasinabilir = kayma.isNull() || (tam(kayma.x()) && tam(kayma.y()) && !kayit.kirpildi &&
                                              anahtar.sinir.contains(kayit.tamKutu.translated(kayma)));
  if (kayit.hazir && kayit.anahtar == anahtar && tasinabilir) {
    ++yaziIsabet_;
  } else {
    ++yaziHazirlanan_;
    // `kur` runs just on a miss, so a reused layer costs no building of its content.
    const KolajKatmani k = kur();
    kayit.hazir = true;
    kayit.anahtar = anahtar;
    // The place of preparation, not of the last draw, so later shifts are measured from the
    // pixels' own origin.
    kayit.konum = QPointF(D.dx(), D.dy());
    kayit.tamKutu = D.mapRect(k.kutu);
    kayit.kirpildi = k.aygitSiniri && !k.aygitSiniri->contains(kayit.tamKutu);
    kayit.katman = kolajKatmanHazirla(D, k);
  }
  kayit.kullanildi = true;
  kolajKatmanBirak(tuval, kayit.katman);
}

void KolajKatmanOnbellegi::turBasla() {
  for (Kayit &k : kayitlar_)
    k.kullanildi = false;
  for (YaziKaydi &k : yazilar_)
    k.kullanildi = false;
}

// Without a turBasla before the round, marks from earlier rounds would remain and keep unused
// layers in memory.
void KolajKatmanOnbellegi::turBitti() {
  for (auto it = kayitlar_.begin(); it != kayitlar_.end();)
    it = it->kullanildi ? std::next(it) : kayitlar_.erase(it);
  for (auto it = yazilar_.begin(); it != yazilar_.end();)
    it = it->kullanildi ? std::next(it) : yazilar_.erase(it);
}

} // namespace kavilo
