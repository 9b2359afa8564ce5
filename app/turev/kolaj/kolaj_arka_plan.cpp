/*
 * Paints the collage's background and computes the colours its panel works with. ciz fills an area
 * with one colour or a gradient, kolajArkaPlanYeni merges a change into the current background,
 * and the remaining functions turn a colour into a knob position or a position into a colour. They
 * work in HSL and take the hue from tonu, so a grey starts from 0. Nothing is shared between
 * calls: each result is a new value.
 */
#include "turev/kolaj/kolaj_arka_plan.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

double tonu(const QColor &c) { return std::max<double>(0.0, c.hslHueF()); } // a grey's −1 is read as 0

// The colour the hue scale works on: saturation 0.75 for a grey.
QColor tonRengi(const QColor &renk) {
  // Without the lent saturation a grey would look the same at every hue, so the hue knob would
  // show no effect.
  const QColor h = renk.toHsl();
  if (h.hslSaturationF() >= 0.05)
    return h;
  return QColor::fromHslF(tonu(h), 0.75, h.lightnessF(), h.alphaF());
}

} // namespace

void KolajArkaPlan::ciz(QPainter &tuval, const QRectF &alan) const {
  if (!r2) {
    tuval.fillRect(alan, r1);
    return;
  }
  // On a 400 × 200 area yari is 200, so at 0.785 rad the ends lie about 141 right and 141 down of
  // the centre, and the opposite way. The corners reach about 212 along that axis, past the ends,
  // and PadSpread gives them the end colours.
  const double yari = std::max(alan.width(), alan.height()) / 2;
  const QPointF d(std::cos(aci) * yari, std::sin(aci) * yari);
  QLinearGradient g(alan.center() - d, alan.center() + d);
  g.setColorAt(0, r1);
  g.setColorAt(1, *r2);
  g.setSpread(QGradient::PadSpread);
  tuval.fillRect(alan, g);
}

QList<KolajArkaPlan> KolajArkaPlan::hazirlar() {
  const auto r = [](const char *ad) { return QColor(QLatin1String(ad)); };
  const auto ikili = [&](const char *a, const char *b) { return KolajArkaPlan{r(a), r(b), 0.785}; };
  return {KolajArkaPlan{r("#FFFFFF"), std::nullopt, 0.785},
          KolajArkaPlan{r("#111318"), std::nullopt, 0.785},
          ikili("#FF9A9E", "#FAD0C4"),
          ikili("#A18CD1", "#FBC2EB"),
          ikili("#84FAB0", "#8FD3F4"),
          ikili("#F6D365", "#FDA085"),
          ikili("#667EEA", "#764BA2"),
          ikili("#0F2027", "#2C5364"),
          ikili("#FFECD2", "#FCB69F"),
          ikili("#43E97B", "#38F9D7"),
          ikili("#FA709A", "#FEE140"),
          ikili("#E0C3FC", "#8EC5FC")};
}

QColor kolajIkinciVarsayilan(const QColor &renk) {
  const QColor h = renk.toHsl();
  // fmod wraps past the full circle: hue 330° + 50° = 380° becomes 20°.
  const double ton = std::fmod(tonu(h) * 360.0 + 50.0, 360.0) / 360.0;
  return QColor::fromHslF(ton, std::max<double>(h.hslSaturationF(), 0.6), std::clamp(h.lightnessF() + 0.15, 0.2, 0.85),
                          h.alphaF());
}

KolajArkaPlan kolajArkaPlanYeni(const KolajArkaPlan &mevcut, bool gradyan, std::optional<double> aci,
                                std::optional<QColor> r1, std::optional<QColor> r2) {
  KolajArkaPlan y;
  y.r1 = r1.value_or(mevcut.r1);
  if (gradyan)
    y.r2 = r2 ? *r2 : mevcut.r2 ? *mevcut.r2 : kolajIkinciVarsayilan(y.r1);
  y.aci = aci.value_or(mevcut.aci);
  return y;
}

double kolajTonKonumu(const QColor &renk) { return tonu(tonRengi(renk)); }

QColor kolajTonluRenk(const QColor &renk, double t) {
  const QColor w = tonRengi(renk);
  // Stops short of 360°, which is the same red as 0°: a knob read back from that colour would jump
  // to the start.
  const double derece = std::clamp(t * 360.0, 0.0, 359.9);
  return QColor::fromHslF(derece / 360.0, w.hslSaturationF(), w.lightnessF(), w.alphaF());
}

double kolajAciklikKonumu(const QColor &renk) { return renk.toHsl().lightnessF(); }

QColor kolajAcikliRenk(const QColor &renk, double t) {
  const QColor h = renk.toHsl();
  return QColor::fromHslF(tonu(h), h.hslSaturationF(), std::clamp(t, 0.0, 1.0), h.alphaF());
}

QColor kolajAciklikOrtaRengi(const QColor &renk) {
  const QColor w = tonRengi(renk);
  return QColor::fromHslF(tonu(w), w.hslSaturationF(), 0.5, w.alphaF());
}

} // namespace kavilo
