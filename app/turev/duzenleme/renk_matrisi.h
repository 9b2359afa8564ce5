#pragma once

// What a photo is seen through: a colour matrix and a Gaussian blur, applied to pixels
// (QPainter has neither). `GorselBoya` is the paint of a view; `uygula` turns a picture
// into what that paint shows. Pure; any thread (workers filter copies of pixels).
//
// The matrix works on unpremultiplied ARGB in 0…255: each output channel is its row's
// weights times the input channels plus the row's offset, rounded and clamped. The blur is
// three box passes whose combined variance matches σ², edge pixels repeated (a transparent
// border would darken the edge of a JPEG).

#include "veri/kolaj_filtreleri.h"

#include <QImage>

#include <array>
#include <optional>

namespace kavilo {

// The matrix of applying `a` first and `b` after it: out[i][j] = Σk b[i][k]·a[k][j], plus
// b[i][4] in the offset column (both read as 4×5 with an implicit last row 0 0 0 0 1).
RenkMatrisi kolajMatrisBirlestir(const RenkMatrisi &a, const RenkMatrisi &b);

struct GorselBoya {
  std::optional<RenkMatrisi> matris;
  double sigma = 0; // Gaussian blur in pixels, the same on both axes; 0 = none

  bool bos() const { return !matris && !(sigma > 0); }
  bool operator==(const GorselBoya &) const = default;
};

namespace gorsel_boya {

// The three box widths (odd, ascending) whose passes approximate a Gaussian of `sigma`;
// all 1 for σ below about 0.8.
std::array<int, 3> kutuGenislikleri(double sigma);

// `resim` through the matrix (an ARGB32 picture; RGB32 stays RGB32 when the alpha row
// leaves alpha alone).
QImage matrisUygula(const QImage &resim, const RenkMatrisi &m);
// `resim` blurred; a picture with transparency is blurred premultiplied.
QImage bulaniklastir(const QImage &resim, double sigma);
// The matrix first, then the blur; `resim` itself when the paint is empty.
QImage uygula(const QImage &resim, const GorselBoya &boya);

} // namespace gorsel_boya
} // namespace kavilo
