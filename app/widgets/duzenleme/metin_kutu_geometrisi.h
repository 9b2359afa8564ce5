#pragma once

// The geometry the editor screens need of a text box and of their canvas: which handle a
// pointer grabbed, how a handle drag changes the box, where a tapped box goes, what two
// fingers do to a box, where the canvas sits in its area and how the zoom follows a pinch
// or the wheel. Pure functions; the handles' painter draws the four resize circles.

#include "turev/duzenleme/metin_kutusu.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace kavilo {

namespace MetinKutuYardimcisi {
// Handle codes: corners 0…3 (top-left, top-right, bottom-right, bottom-left), body 4,
// edges 5…8 (top, right, bottom, left).
constexpr int kGovde = 4;
// Corner radius 36/zoom within 20…80, edge band 28/zoom within 16…64 (zoom ≤ 0 counts as 1).
double koseYaricapi(double zoom);
double kenarBandi(double zoom);
// The handle under `nokta` (same frame as `r`), or none; corners first, then top, right,
// bottom, left, then the body.
std::optional<int> hangiTutamak(QPointF nokta, const QRectF &r, double zoom);
// The rectangle after `handle` moved by `delta`; a moved edge stays 30 from its opposite.
QRectF tutamakGuncelle(QPointF delta, int handle, const QRectF &r);
// Writes a rectangle back into the box: at least 80 × 36, growing right and down.
void rectToKutu(DraggedTextBox &kutu, const QRectF &r);
// A movement in the box's own (turned) frame, in surface units.
QPointF yerelSuruklemeyiSayfaya(QPointF delta, double aci);
// Where a tapped box (240 × 88) begins inside a picture of `resim`.
QPointF yeniKutuKonumu(QPointF dokunus, QSizeF resim);
constexpr double kYeniKutuGenislik = 240, kYeniKutuYukseklik = 88;
} // namespace MetinKutuYardimcisi

// The four resize circles of a box: radius 8/zoom within 4…12, white with a blue rim.
struct MetinKutuTutamakPainter {
  QRectF rect;
  double zoom = 1;

  static double yaricap(double zoom);
  void paint(QPainter &p) const;
  bool yenidenCizilmeli(const MetinKutuTutamakPainter &eski) const { return rect != eski.rect || zoom != eski.zoom; }
};

// The first two pointers of a gesture, in the order they went down.
namespace NotCizimYardimcisi {
using Isaretciler = std::vector<std::pair<int, QPointF>>;
double ikiParmakMesafe(const Isaretciler &p);
double ikiParmakAci(const Isaretciler &p);
} // namespace NotCizimYardimcisi

// What two fingers do to the active box between two moves. Under 8 apart nothing changes
// (and nothing is recorded); the first measure only records; the size follows the ratio of
// the distances (0.4…2.5, at least 80 × 36, centre kept) and the turn follows the angle
// unless it moved 0.02 rad or less.
struct IkiParmakKutuJesti {
  std::optional<double> sonMesafe, sonAci;

  void sifirla() {
    sonMesafe.reset();
    sonAci.reset();
  }
  // True when the box changed.
  bool uygula(DraggedTextBox &kutu, double mesafe, double aci);
};

namespace tuval_geometrisi {
constexpr double kEnKucukOlcek = 0.2, kEnBuyukOlcek = 5.0;
double olcekSinirla(double olcek);
// The offset that centres the zoomed picture in the area (zero while there is no picture).
QPointF tabanOfset(QSizeF alan, QSizeF resim, double olcek);
// The canvas's top-left corner: the centring offset plus the pan.
QPointF solUst(QSizeF alan, QSizeF resim, double olcek, QPointF pan);
// ×1.1 per 120 units of wheel.
double tekerlekCarpani(double birim);
// The pan that keeps the picture point under `nokta` in place when the zoom becomes `yeni`.
QPointF noktaEtrafindaPan(QSizeF alan, QSizeF resim, double eski, double yeni, QPointF pan, QPointF nokta);
// The font picker's top-left for a button at `dugme` in a window of `pencere`: centred
// under the button, 8 from the window's edges; in a window narrower than the panel it
// stays at 8 (the panel then scrolls).
QPointF fontPaneliKonumu(const QRectF &dugme, QSizeF pencere);
constexpr double kFontPaneliGenislik = 436, kFontPaneliYukseklik = 72;
} // namespace tuval_geometrisi

} // namespace kavilo
