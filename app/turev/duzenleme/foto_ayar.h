#pragma once

// How one photo is seen: `FotoAyar` (its place in a collage cell, its filter and effect)
// and, in the photo editor, `GorunumDurumu` (a `FotoAyar` of which only the filter and the
// effect are used, plus four colour adjustments). Neither is baked into the pixels while
// editing: `boya` gives the paint the canvas, the strip and the saved file apply. Plain
// values; any thread.

#include "turev/duzenleme/renk_matrisi.h"

#include <QPointF>

namespace kavilo {

struct FotoAyar {
  QPointF kaydirma;   // pan of the photo's centre, in units of the cell's width
  double olcek = 1.0; // zoom on top of the cover fit
  double aci = 0.0;   // radians, clockwise on screen
  int filtre = 0;     // index into kKolajFiltreleri (clamped where used)
  int efekt = 0;      // index into kKolajEfektleri (clamped where used)

  FotoAyar kopya() const { return *this; }
  // The filter's matrix, then the effect's; a blur of the effect's amount × `olcekDegeri`.
  GorselBoya boya(double olcekDegeri) const;
  bool operator==(const FotoAyar &) const = default;
};

// The four adjustments, each −1…1.
struct RenkAyari {
  double parlaklik = 0; // brightness: ±100 on each colour channel at ±1
  double kontrast = 0;  // contrast: −1 maps every colour to 128, +1 doubles the distance from it
  double doygunluk = 0; // saturation: −1 is the luminance grey, +1 doubles the distance from it
  double sicaklik = 0;  // temperature: red ±28, blue ∓28 at ±1

  RenkAyari kopya() const { return *this; }
  bool sifirMi() const { return parlaklik == 0 && kontrast == 0 && doygunluk == 0 && sicaklik == 0; }
  // Saturation first, then contrast and brightness, then temperature.
  RenkMatrisi matris() const;
  bool operator==(const RenkAyari &) const = default;
};

struct GorunumDurumu {
  FotoAyar foto;
  RenkAyari renk;

  // Filter 0, effect 0 and all four adjustments exactly 0.
  bool etkisiz() const { return foto.filtre == 0 && foto.efekt == 0 && renk.sifirMi(); }
  // Nothing when `etkisiz`; otherwise the filter, the effect and the adjustments in that
  // order, and the effect's blur scaled by `genislik` (the picture's width).
  std::optional<GorselBoya> boya(double genislik) const;
  bool operator==(const GorunumDurumu &) const = default;
};

} // namespace kavilo
