#pragma once

// The collage's background: one colour, or a linear gradient of two colours along an
// angle; its painting, its twelve presets and the colour rules of the background panel
// (the derived second colour, how a tab or a colour change makes the next background).
// Pure; any thread (the export paints it on a worker).

#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

class QPainter;

namespace kavilo {

struct KolajArkaPlan {
  QColor r1 = Qt::white;
  std::optional<QColor> r2; // a gradient exactly when present
  double aci = 0.785;       // radians, 0 right, clockwise on screen; kept by a solid background

  bool gradyanMi() const { return r2.has_value(); }
  // Solid: `alan` filled with r1. Gradient: from the centre − d (r1) to the centre + d
  // (r2), d = (cos aci, sin aci) × half the longer side; the ends held beyond.
  void ciz(QPainter &tuval, const QRectF &alan) const;
  // The 12 presets, each a new value (white, #111318, then ten gradients).
  static QList<KolajArkaPlan> hazirlar();
  bool operator==(const KolajArkaPlan &) const = default;
};

// The default second colour for `renk`: hue + 50°, saturation at least 0.6, lightness
// + 0.15 within 0.2…0.85, `renk`'s alpha (a grey's hue counts as 0).
QColor kolajIkinciVarsayilan(const QColor &renk);

// The background the panel reports: r1 the given one or `mevcut`'s; with `gradyan` r2
// the given one, else `mevcut`'s, else the default for r1; without it none; the angle
// the given one or `mevcut`'s.
KolajArkaPlan kolajArkaPlanYeni(const KolajArkaPlan &mevcut, bool gradyan, std::optional<double> aci = {},
                                std::optional<QColor> r1 = {}, std::optional<QColor> r2 = {});

// The colour picker's two scales. W is `renk` in HSL form, with saturation 0.75 when its
// own is below 0.05. The hue knob stands at W's hue / 360 (a grey's at 0); position t gives
// W at hue t × 360 (within 0…359.9). The lightness knob stands at the lightness; position t
// gives `renk` at lightness t (within 0…1), its saturation untouched.
double kolajTonKonumu(const QColor &renk);
QColor kolajTonluRenk(const QColor &renk, double t);
double kolajAciklikKonumu(const QColor &renk);
QColor kolajAcikliRenk(const QColor &renk, double t);
// W at lightness 0.5, the middle stop of the lightness scale.
QColor kolajAciklikOrtaRengi(const QColor &renk);

} // namespace kavilo
