#pragma once

// The collage's value types: the cell shapes with their bounds and outlines, a cell, a
// layout (a template or the free layout) and the settings the layout picker hands the
// editor; and the one routine that paints a photo into a rectangle as its `FotoAyar`
// says. Pure; any thread (the export draws on a worker).
//
// Rectangles of a layout are fractions of the paper (0…1, origin top left); painting
// works in the painter's units.

#include "turev/duzenleme/foto_ayar.h"

#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QImage;
class QPainter;

namespace kavilo {

// The index is the value's place in this list (the geometry keys write it).
enum class KolajSekil {
  dikdortgen,
  daire,
  kalp,
  elips,
  karo,
  kare,
  yuvarlak
};

inline constexpr int kKolajSekilSayisi = 7;

// "KolajSekil." and the value's name.
QString kolajSekilMetni(KolajSekil s);
// Whether the shape is drawn in the centred square of its rectangle.
bool kolajSekilKare(KolajSekil s);
// The bounds the shape is drawn in: the centred square of the shorter side for `daire`,
// `kalp`, `karo` and `kare`; `alan` itself for the others.
QRectF kolajSekilSiniri(KolajSekil s, const QRectF &alan);
// The closed outline of the shape in those bounds.
QPainterPath kolajSekilYolu(KolajSekil s, const QRectF &alan);

struct KolajHucre {
  QRectF alan; // fractions of the paper
  KolajSekil sekil = KolajSekil::dikdortgen;

  KolajHucre sekilli(KolajSekil s) const { return {alan, s}; }
  bool operator==(const KolajHucre &) const = default;
};

struct KolajSema {
  QString ad;   // "<count>-<family>", "_y" appended in landscape; "serbest" for the free layout
  int grup = 0; // 1…8 for templates, 0 for the free layout
  QList<KolajHucre> hucreler;

  bool serbestMi() const { return ad == QLatin1String("serbest"); }
  // The landscape form: the axes of every cell swapped, "_y" appended; the free layout
  // stays itself.
  KolajSema yatay() const;
  bool operator==(const KolajSema &) const = default;
};

// The free layout: "serbest", group 0, no cells.
const KolajSema &serbestSema();

struct KolajAyar {
  int adet = 15;
  bool yatay = false;
  bool cerceveli = false;
  KolajSema sema = serbestSema();

  bool serbest() const { return sema.serbestMi(); }
  // The free layout's settings: 15 photos, unframed, in the given orientation.
  static KolajAyar serbestAyar(bool yatay);
  bool operator==(const KolajAyar &) const = default;
};

// Paints `gorsel` into `alan` of `tuval`: scaled to cover `alan` (the larger of the two
// ratios), moved by `kaydirma` × the width of `alan` (both axes), turned by `aci`, zoomed
// by `olcek`, through the paint `ayar.boya(olcekDegeri)`. The colour matrix and the blur
// work on the pixels of `alan` as drawn (so σ is in output pixels whatever the decode
// size); without them the photo goes straight onto the canvas. It does not clip beyond
// `alan`: the caller clips to the cell's shape. An empty `alan` or image draws nothing.
void kolajGorselCiz(QPainter &tuval, const QImage &gorsel, const QRectF &alan, const FotoAyar &ayar,
                    double olcekDegeri);

} // namespace kavilo
