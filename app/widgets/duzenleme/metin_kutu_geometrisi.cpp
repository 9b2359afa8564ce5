/*
 * Computes how pointers, handles and zoom act on a text box and on the canvas around it. For a
 * handle drag, hangiTutamak picks the handle, tutamakGuncelle moves the matching sides and
 * rectToKutu stores the result in the box. IkiParmakKutuJesti carries the last two-finger measures
 * from one move to the next; the canvas functions build on tabanOfset, the offset that centres the
 * picture.
 */
#include "widgets/duzenleme/metin_kutu_geometrisi.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace MetinKutuYardimcisi {

namespace {
double yakinlik(double zoom) { return zoom > 0 ? zoom : 1; }
} // namespace

double koseYaricapi(double zoom) { return std::clamp(36 / yakinlik(zoom), 20.0, 80.0); }
double kenarBandi(double zoom) { return std::clamp(28 / yakinlik(zoom), 16.0, 64.0); }

// Bands reach both inside and outside the rectangle, so the order of the tests decides. On a 240 ×
// 88 box at zoom 1, (30, 20) is just over 36 from the corner but within 28 of the top and gives 5;
// (120, 44) is outside the bands and gives the body.
std::optional<int> hangiTutamak(QPointF n, const QRectF &r, double zoom) {
  const double rc = koseYaricapi(zoom), b = kenarBandi(zoom);
  const QPointF koseler[] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  for (int i = 0; i < 4; ++i)
    if (std::hypot(n.x() - koseler[i].x(), n.y() - koseler[i].y()) < rc)
      return i;
  const bool inX = r.left() - b <= n.x() && n.x() <= r.right() + b;
  const bool inY = r.top() - b <= n.y() && n.y() <= r.bottom() + b;
  if (inX && std::abs(n.y() - r.top()) <= b)
    return 5;
  if (inY && std::abs(n.x() - r.right()) <= b)
    return 6;
  if (inX && std::abs(n.y() - r.bottom()) <= b)
    return 7;
  if (inY && std::abs(n.x() - r.left()) <= b)
    return 8;
  if (r.contains(n))
    return kGovde;
  return std::nullopt;
}

QRectF tutamakGuncelle(QPointF d, int handle, const QRectF &r) {
  double l = r.left(), t = r.top(), rr = r.right(), b = r.bottom();
  const bool sol = handle == 0 || handle == 3 || handle == 8;
  const bool sag = handle == 1 || handle == 2 || handle == 6;
  const bool ust = handle == 0 || handle == 1 || handle == 5;
  const bool alt = handle == 2 || handle == 3 || handle == 7;
  if (handle == kGovde)
    return r.translated(d);
  if (handle < 0 || handle > 8)
    return r;
  // The opposite side stays put and limits the move: with sides at 0 and 240, dragging the left
  // one by 230 stops it at 210.
  if (sol)
    l = std::min(l + d.x(), rr - 30);
  if (sag)
    rr = std::max(rr + d.x(), l + 30);
  if (ust)
    t = std::min(t + d.y(), b - 30);
  if (alt)
    b = std::max(b + d.y(), t + 30);
  return QRectF(QPointF(l, t), QPointF(rr, b));
}

void rectToKutu(DraggedTextBox &kutu, const QRectF &r) {
  kutu.x = r.left();
  kutu.y = r.top();
  kutu.width = std::max(80.0, r.width());
  kutu.height = std::max(36.0, r.height());
}

QPointF yerelSuruklemeyiSayfaya(QPointF d, double a) {
  if (a == 0)
    return d;
  // A positive angle turns x towards y: (10, 0) at π/2 becomes (0, 10). Passing the negated angle
  // turns a surface movement into the box's own axes.
  const double c = std::cos(a), s = std::sin(a);
  return {d.x() * c - d.y() * s, d.x() * s + d.y() * c};
}

// In a 1000 × 500 picture a tap at (900, 450) gives (760, 412), so the new box fits. The inner max
// keeps the clamp bounds in order when the picture is smaller than the box, which then starts at
// 0.
QPointF yeniKutuKonumu(QPointF n, QSizeF resim) {
  return {std::clamp(n.x(), 0.0, std::max(0.0, resim.width() - kYeniKutuGenislik)),
          std::clamp(n.y(), 0.0, std::max(0.0, resim.height() - kYeniKutuYukseklik))};
}

} // namespace MetinKutuYardimcisi

double MetinKutuTutamakPainter::yaricap(double zoom) { return std::clamp(8 / (zoom > 0 ? zoom : 1), 4.0, 12.0); }

void MetinKutuTutamakPainter::paint(QPainter &p) const {
  const double r = yaricap(zoom);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen kalem(QColor::fromRgba(0xFF2196F3), 1.5);
  for (const QPointF &k : {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()}) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFFFFFFF));
    p.drawEllipse(k, r, r);
    p.setPen(kalem);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(k, r, r);
  }
  p.restore();
}

namespace NotCizimYardimcisi {

double ikiParmakMesafe(const Isaretciler &p) {
  if (p.size() < 2)
    return 0;
  const QPointF d = p[1].second - p[0].second;
  return std::hypot(d.x(), d.y());
}

double ikiParmakAci(const Isaretciler &p) {
  if (p.size() < 2)
    return 0;
  const QPointF d = p[1].second - p[0].second;
  return std::atan2(d.y(), d.x());
}

} // namespace NotCizimYardimcisi

bool IkiParmakKutuJesti::uygula(DraggedTextBox &kutu, double d, double a) {
  if (d < 8)
    return false;
  bool degisti = false;
  if (sonMesafe && *sonMesafe > 8) {
    const double oran = std::clamp(d / *sonMesafe, 0.4, 2.5);
    const double g = std::max(80.0, kutu.width * oran), y = std::max(36.0, kutu.height * oran);
    // Half the size change is taken off the position to keep the centre: fingers going from 100 to
    // 150 apart turn a width of 200 at x 50 into 300 at x 0.
    kutu.x += (kutu.width - g) / 2;
    kutu.y += (kutu.height - y) / 2;
    kutu.width = g;
    kutu.height = y;
    degisti = true;
  }
  if (sonAci) {
    // When the angle wraps from 3.1 to -3.1 the difference is -6.2, which draws the same as the
    // small turn of about 0.08.
    const double fark = a - *sonAci;
    if (std::abs(fark) > 0.02) {
      kutu.rotation += fark;
      degisti = true;
    }
  }
  sonMesafe = d;
  sonAci = a;
  return degisti;
}

namespace tuval_geometrisi {

double olcekSinirla(double o) { return std::clamp(o, kEnKucukOlcek, kEnBuyukOlcek); }

QPointF tabanOfset(QSizeF alan, QSizeF resim, double olcek) {
  if (resim.isEmpty())
    return {};
  return {(alan.width() - resim.width() * olcek) / 2, (alan.height() - resim.height() * olcek) / 2};
}

QPointF solUst(QSizeF alan, QSizeF resim, double olcek, QPointF pan) { return tabanOfset(alan, resim, olcek) + pan; }

double tekerlekCarpani(double birim) { return std::pow(1.1, birim / 120.0); }

QPointF noktaEtrafindaPan(QSizeF alan, QSizeF resim, double eski, double yeni, QPointF pan, QPointF nokta) {
  if (eski <= 0)
    return pan;
  // Finds the picture point under `nokta` at the old zoom, then solves for the pan that puts it
  // back there. Across an area of 800 and a picture of 1000, going from 0.5 to 1 at x 200 with no
  // pan: the offset is 150, the picture point 100, and the new pan 200 - 100 + 100 = 200.
  const QPointF resimNoktasi = (nokta - solUst(alan, resim, eski, pan)) / eski;
  return nokta - resimNoktasi * yeni - tabanOfset(alan, resim, yeni);
}

// 218 is half the panel's width, while 444 and 80 are its width and height plus the margin of 8.
// The outer max wins in a small window: at a width of 400 the right limit is -44, so x becomes 8.
QPointF fontPaneliKonumu(const QRectF &d, QSizeF pencere) {
  // std::clamp's bounds would cross under 452 × 88
  const double x = std::max(8.0, std::min(d.left() + d.width() / 2 - 218, pencere.width() - 444));
  const double y = std::max(8.0, std::min(d.bottom() + 4, pencere.height() - 80));
  return {x, y};
}

} // namespace tuval_geometrisi

} // namespace kavilo
