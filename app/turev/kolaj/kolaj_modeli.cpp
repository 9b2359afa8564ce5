/*
 * Turns a cell shape into bounds and an outline, a layout into its landscape form, and a photo
 * with its settings into pixels. The outline is built inside the bounds chosen by the square test,
 * so the shape functions agree with each other. A photo without paint goes straight onto the
 * canvas; with paint, the same placement routine draws into a layer that is then composed.
 */
#include "turev/kolaj/kolaj_modeli.h"

#include "turev/kolaj/kolaj_katmani.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace kavilo {

QString kolajSekilMetni(KolajSekil s) {
  // Indexed by the enum's value, so the order must follow KolajSekil; a shape added there without
  // a name here would read past the end.
  static const char *const adlar[] = {"dikdortgen", "daire", "kalp", "elips", "karo", "kare", "yuvarlak"};
  return QStringLiteral("KolajSekil.") + QLatin1String(adlar[static_cast<int>(s)]);
}

bool kolajSekilKare(KolajSekil s) {
  return s == KolajSekil::daire || s == KolajSekil::kalp || s == KolajSekil::karo || s == KolajSekil::kare;
}

QRectF kolajSekilSiniri(KolajSekil s, const QRectF &alan) {
  if (!kolajSekilKare(s))
    return alan;
  // A 300 × 200 area at the origin gives a square of side 200 at (50, 0).
  const double k = std::min(alan.width(), alan.height());
  return {alan.center().x() - k / 2, alan.center().y() - k / 2, k, k};
}

QPainterPath kolajSekilYolu(KolajSekil s, const QRectF &alan) {
  const QRectF b = kolajSekilSiniri(s, alan);
  QPainterPath yol;
  const double l = b.left(), t = b.top(), w = b.width(), h = b.height();
  const double cx = b.center().x(), cy = b.center().y();
  switch (s) {
  case KolajSekil::dikdortgen:
  case KolajSekil::kare:
    yol.addRect(b);
    break;
  case KolajSekil::daire:
  case KolajSekil::elips:
    yol.addEllipse(b);
    break;
  case KolajSekil::karo:
    yol.moveTo(cx, t);
    yol.lineTo(l + w, cy);
    yol.lineTo(cx, t + h);
    yol.lineTo(l, cy);
    yol.closeSubpath();
    break;
  case KolajSekil::yuvarlak: {
    const double r = 0.12 * std::min(w, h);
    yol.addRoundedRect(b, r, r);
    break;
  }
  case KolajSekil::kalp: {
    // The heart fills a centred box of 86 % × 80 %. It starts at the notch, runs down the left
    // side to the tip and returns by the mirrored curve (0.12 and −0.3 become 0.88 and 1.3).
    const double kw = 0.86 * w, kh = 0.8 * h;
    const double kl = cx - kw / 2, kt = cy - kh / 2;
    yol.moveTo(kl + kw / 2, kt + 0.28 * kh);
    yol.cubicTo(kl + 0.12 * kw, kt - 0.08 * kh, kl - 0.3 * kw, kt + 0.5 * kh, kl + kw / 2, kt + kh);
    yol.cubicTo(kl + 1.3 * kw, kt + 0.5 * kh, kl + 0.88 * kw, kt - 0.08 * kh, kl + kw / 2, kt + 0.28 * kh);
    yol.closeSubpath();
    break;
  }
  }
  return yol;
}

KolajSema KolajSema::yatay() const {
  // The free layout is recognised by its name alone, so appending "_y" would stop it from being
  // free.
  if (serbestMi())
    return *this;
  KolajSema y{ad + QStringLiteral("_y"), grup, {}};
  y.hucreler.reserve(hucreler.size());
  for (const KolajHucre &h : hucreler) {
    const QRectF &a = h.alan;
    y.hucreler.push_back({QRectF(QPointF(a.top(), a.left()), QPointF(a.bottom(), a.right())), h.sekil});
  }
  return y;
}

const KolajSema &serbestSema() {
  static const KolajSema s{QStringLiteral("serbest"), 0, {}};
  return s;
}

KolajAyar KolajAyar::serbestAyar(bool yatay) { return KolajAyar{15, yatay, false, serbestSema()}; }

namespace {

// The photo placed in `alan` (no paint): cover fit, pan by the width, turn, zoom.
void gorseliYerlestir(QPainter &p, const QImage &g, const QRectF &alan, const FotoAyar &a) {
  const double iw = g.width(), ih = g.height();
  const double w = alan.width(), h = alan.height();
  // A 4000 × 3000 photo in a 300 × 300 area takes max(0.075, 0.1) = 0.1 and covers it at 400 ×
  // 300.
  const double s = std::max(w / iw, h / ih);
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The painter applies these steps to the photo in reverse: centred, zoomed, turned, then moved,
  // so the pan is neither turned nor zoomed.
  p.translate(alan.center().x() + a.kaydirma.x() * w, alan.center().y() + a.kaydirma.y() * w);
  p.rotate(a.aci * 180.0 / M_PI);
  p.scale(s * a.olcek, s * a.olcek);
  p.drawImage(QPointF(-iw / 2, -ih / 2), g);
  p.restore();
}

} // namespace

void kolajGorselCiz(QPainter &tuval, const QImage &gorsel, const QRectF &alan, const FotoAyar &ayar,
                    double olcekDegeri) {
  if (gorsel.isNull() || gorsel.width() <= 0 || gorsel.height() <= 0 || !(alan.width() > 0) || !(alan.height() > 0))
    return;
  const GorselBoya boya = ayar.boya(olcekDegeri);
  if (boya.bos()) {
    gorseliYerlestir(tuval, gorsel, alan, ayar);
    return;
  }
  KolajKatmani k;
  k.kutu = alan;
  k.boya = boya;
  // Captures the arguments by reference, so the layer must not outlive this call.
  k.icerik = [&](QPainter &p) { gorseliYerlestir(p, gorsel, alan, ayar); };
  kolajKatmanCiz(tuval, k);
}

} // namespace kavilo
