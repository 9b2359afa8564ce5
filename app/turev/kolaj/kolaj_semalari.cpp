/*
 * Builds the templates for a photo count from small routines that return cells as fractions of the
 * paper, and paints layouts and shapes in miniature. Each candidate passes through one filter that
 * checks its cell count and drops a geometry already listed, so the order of the calls decides
 * which name and group survive. Cells are built in portrait form and swapped to landscape only at
 * the end. Both painters take their outlines from kolajSekilYolu.
 */
#include "turev/kolaj/kolaj_semalari.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kavilo {

namespace {

using Hucreler = QList<KolajHucre>;

const QRectF kTum(0, 0, 1, 1);

// Takes the four edges, not a position and a size: kutu(0, 0.6, 1, 1) is 0.4 high.
QRectF kutu(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

Hucreler satirlar(const QRectF &alan, int n) {
  Hucreler h;
  for (int i = 0; i < n; ++i) {
    // Computed from the index instead of adding up heights, so rounding errors do not accumulate
    // down the rows.
    const double y = alan.top() + i * alan.height() / n;
    h.push_back({QRectF(alan.left(), y, alan.width(), alan.height() / n)});
  }
  return h;
}

Hucreler sutunlar(const QRectF &alan, int n) {
  Hucreler h;
  for (int i = 0; i < n; ++i) {
    const double x = alan.left() + i * alan.width() / n;
    h.push_back({QRectF(x, alan.top(), alan.width() / n, alan.height())});
  }
  return h;
}

// Rows are the square root of `n`, rounded up or down, and a row with fewer cells gets wider ones.
// Seven cells give rows of 3, 2, 2 when rounded up and 4, 3 when rounded down. A count of 0 also
// returns one cell, so a caller that passes a remainder must keep it at 1 or more.
Hucreler izgara(const QRectF &alan, int n, bool tavanSatir) {
  if (n <= 1)
    return {{alan}};
  const double kok = std::sqrt(double(n));
  const int r = tavanSatir ? static_cast<int>(std::ceil(kok)) : std::clamp(static_cast<int>(std::floor(kok)), 1, n);
  Hucreler h;
  int k = n;
  const double bant = alan.height() / r;
  for (int i = 0; i < r; ++i) {
    // The cells left divided by the rows left, rounded up; the last row divides by 1 and takes
    // whatever remains, so the total is exactly `n`.
    const int bu = (k + (r - i) - 1) / (r - i);
    h += sutunlar(QRectF(alan.left(), alan.top() + i * bant, alan.width(), bant), bu);
    k -= bu;
  }
  return h;
}

Hucreler oranliIkili(bool satirMi, double oran) {
  if (satirMi)
    return {{kutu(0, 0, 1, oran)}, {kutu(0, oran, 1, 1)}};
  return {{kutu(0, 0, oran, 1)}, {kutu(oran, 0, 1, 1)}};
}

// One cell takes 60 % of the paper at the top (0), the left (1) or the bottom (any other value),
// and the others share the rest. The big cell is first in the list for 0 and 1 but last for the
// bottom form, which matters to code that picks it by index.
Hucreler buyukArtiDiger(int n, int konum) {
  const int m = n - 1;
  Hucreler h;
  switch (konum) {
  case 0:
    h.push_back({kutu(0, 0, 1, 0.6)});
    h += izgara(kutu(0, 0.6, 1, 1), m, false);
    break;
  case 1:
    h.push_back({kutu(0, 0, 0.6, 1)});
    h += satirlar(kutu(0.6, 0, 1, 1), m);
    break;
  default:
    h += izgara(kutu(0, 0, 1, 0.4), m, false);
    h.push_back({kutu(0, 0.4, 1, 1)});
    break;
  }
  return h;
}

Hucreler buyukOrta(int n) {
  // The middle band uses one cell and the rest are split above and below, the odd one going below:
  // 6 cells give 2 above and 3 below.
  const int b = (n - 1) / 2;
  Hucreler h;
  if (b > 0)
    h += sutunlar(kutu(0, 0, 1, 0.25), b);
  h.push_back({b >= 1 ? kutu(0, 0.25, 1, 0.75) : kutu(0, 0, 1, 0.75)});
  h += sutunlar(kutu(0, 0.75, 1, 1), n - b - 1);
  return h;
}

Hucreler ikiBuyuk(int n) {
  Hucreler h{{kutu(0, 0, 0.5, 0.6)}, {kutu(0.5, 0, 1, 0.6)}};
  h += izgara(kutu(0, 0.6, 1, 1), n - 2, false);
  return h;
}

// Each step cuts the share `oran` off the remaining rectangle as a cell and then changes the
// cutting direction; the last cell is what is left. With 3 cells, a horizontal first cut and
// 0.618, the sizes are 1 × 0.618, 0.618 × 0.382 and 0.382 × 0.382.
Hucreler mozaik(int n, bool yatayKesim, double oran) {
  Hucreler h;
  QRectF kalan = kTum;
  for (int i = 0; i < n - 1; ++i) {
    if (yatayKesim) {
      const double y = kalan.top() + oran * kalan.height();
      h.push_back({kutu(kalan.left(), kalan.top(), kalan.right(), y)});
      kalan = kutu(kalan.left(), y, kalan.right(), kalan.bottom());
    } else {
      const double x = kalan.left() + oran * kalan.width();
      h.push_back({kutu(kalan.left(), kalan.top(), x, kalan.bottom())});
      kalan = kutu(x, kalan.top(), kalan.right(), kalan.bottom());
    }
    yatayKesim = !yatayKesim;
  }
  h.push_back({kalan});
  return h;
}

// Works on its own copy of the list, so the same grid can be passed again for another shape.
Hucreler hepsi(Hucreler h, KolajSekil s) {
  for (KolajHucre &c : h)
    c.sekil = s;
  return h;
}

} // namespace

// Three decimals make geometries that differ only by rounding compare equal. The order of the
// cells counts: the same rectangles listed differently give another key.
QString kolajGeometriAnahtari(const QList<KolajHucre> &hucreler) {
  QStringList parcalar;
  parcalar.reserve(hucreler.size());
  for (const KolajHucre &c : hucreler)
    parcalar << QStringLiteral("%1:%2,%3,%4,%5")
                    .arg(static_cast<int>(c.sekil))
                    .arg(c.alan.left(), 0, 'f', 3)
                    .arg(c.alan.top(), 0, 'f', 3)
                    .arg(c.alan.width(), 0, 'f', 3)
                    .arg(c.alan.height(), 0, 'f', 3);
  return parcalar.join(QLatin1Char('|'));
}

QList<KolajSema> kolajSemalari(int adet, bool yatay) {
  QList<KolajSema> liste;
  QSet<QString> anahtarlar;
  const auto ekle = [&](const char *aile, int grup, const Hucreler &h) {
    // Drops routines that cannot give this count: for one photo, "merkezDaire" still has two
    // cells.
    if (h.size() != adet)
      return;
    const QString a = kolajGeometriAnahtari(h);
    // For 2 photos the grid rounded up equals the rows and the one rounded down equals the
    // columns, so neither is listed again.
    if (anahtarlar.contains(a))
      return;
    anahtarlar.insert(a);
    liste.push_back({QString::number(adet) + QLatin1Char('-') + QLatin1String(aile), grup, h});
  };
  const Hucreler G = izgara(kTum, adet, true);
  ekle("satir", 1, satirlar(kTum, adet));
  ekle("sutun", 1, sutunlar(kTum, adet));
  ekle("izgara", 2, G);
  ekle("izgara2", 2, izgara(kTum, adet, false));
  if (adet == 2) {
    ekle("satir65", 2, oranliIkili(true, 0.65));
    ekle("sutun65", 2, oranliIkili(false, 0.65));
    ekle("satir35", 2, oranliIkili(true, 0.35));
    ekle("sutun35", 2, oranliIkili(false, 0.35));
  }
  if (adet >= 3) {
    ekle("buyukUst", 3, buyukArtiDiger(adet, 0));
    ekle("buyukSol", 3, buyukArtiDiger(adet, 1));
    ekle("buyukAlt", 3, buyukArtiDiger(adet, 2));
    ekle("buyukOrta", 4, buyukOrta(adet));
  }
  if (adet >= 4)
    ekle("ikiBuyuk", 4, ikiBuyuk(adet));
  if (adet >= 3) {
    ekle("altinOran", 5, mozaik(adet, true, 0.618));
    ekle("yarimMozaik", 5, mozaik(adet, false, 0.5));
    ekle("altinOran2", 5, mozaik(adet, false, 0.618));
  }
  ekle("yuvarlak", 6, hepsi(G, KolajSekil::yuvarlak));
  ekle("daireler", 6, hepsi(G, KolajSekil::daire));
  ekle("elipsler", 6, hepsi(satirlar(kTum, adet), KolajSekil::elips));
  ekle("karolar", 7, hepsi(G, KolajSekil::karo));
  ekle("kalpler", 7, hepsi(G, KolajSekil::kalp));
  if (adet < 3) {
    ekle("merkezDaire", 7, {{kutu(0, 0, 1, 0.65), KolajSekil::elips}, {kutu(0, 0.65, 1, 1)}});
  } else {
    Hucreler h = buyukOrta(adet);
    // Finds the big middle band by its size, as its index depends on how many cells lie above it;
    // the limits sit just under 0.5 and 1 to tolerate rounding.
    const auto it = std::find_if(h.begin(), h.end(), [](const KolajHucre &c) {
      return c.alan.height() >= 0.499999999 && c.alan.width() >= 0.999999999;
    });
    if (it != h.end()) {
      it->sekil = KolajSekil::elips;
      ekle("merkezDaire", 7, h);
    }
  }
  if (adet >= 3) {
    Hucreler h = buyukArtiDiger(adet, 0);
    // The top form puts its big cell first.
    h[0].sekil = KolajSekil::kalp;
    ekle("buyukKalp", 7, h);
  }
  {
    static const KolajSekil dongu[] = {KolajSekil::daire, KolajSekil::dikdortgen, KolajSekil::kalp, KolajSekil::karo};
    Hucreler h = G;
    for (qsizetype i = 0; i < h.size(); ++i)
      h[i].sekil = dongu[i % 4];
    ekle("karisik", 8, h);
  }
  if (adet >= 3) {
    Hucreler h = mozaik(adet, true, 0.618);
    for (qsizetype i = 0; i < h.size(); ++i)
      h[i].sekil = i % 2 ? KolajSekil::daire : KolajSekil::yuvarlak;
    ekle("karisik2", 8, h);
  }
  // Stable, so templates of one group keep the order in which they were added.
  std::stable_sort(liste.begin(), liste.end(), [](const KolajSema &a, const KolajSema &b) { return a.grup < b.grup; });
  // Swapped after the repeats are dropped, so both orientations offer the same templates in the
  // same order.
  if (yatay)
    for (KolajSema &s : liste)
      s = s.yatay();
  return liste;
}

// 37 and 100 share no factor, so a lightness repeats only after 100 cells and neighbours differ
// clearly: cells 0 to 3 get 0.38, 0.535, 0.691 and 0.426.
double kolajOnizlemeAcikligi(int i) { return std::clamp(0.38 + 0.42 * ((37 * i) % 100) / 100.0, 0.2, 0.85); }

void kolajOnizlemeCiz(QPainter &p, QSizeF boyut, const KolajSema &sema, bool cerceveli, const QColor &renk) {
  const double w = boyut.width(), h = boyut.height();
  if (!(w > 0) || !(h > 0))
    return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(QRectF(0, 0, w, h), Qt::white);
  const double ton = std::max<double>(0.0, renk.hslHueF()); // a grey's hue (−1) is read as 0
  // The stroke is centred on the outline, so half its width covers the cell: a framed tile 100
  // wide gets a line of 3, with 1.5 inside each edge.
  const QPen kalem(Qt::white, cerceveli ? 0.03 * w : 0.8);
  for (qsizetype i = 0; i < sema.hucreler.size(); ++i) {
    const KolajHucre &c = sema.hucreler[i];
    const QRectF r(c.alan.left() * w, c.alan.top() * h, c.alan.width() * w, c.alan.height() * h);
    // The outline is made after scaling to the tile, so circles and squares keep their proportions
    // on a tile that is not square.
    const QPainterPath yol = kolajSekilYolu(c.sekil, r);
    p.fillPath(yol, QColor::fromHslF(ton, renk.hslSaturationF(), kolajOnizlemeAcikligi(int(i)), renk.alphaF()));
    p.strokePath(yol, kalem);
  }
  p.restore();
}

void sekilSimgesiCiz(QPainter &p, QSizeF boyut, KolajSekil sekil, const QColor &renk, bool secili) {
  const double w = boyut.width(), h = boyut.height();
  // The wide box tells the rectangle and the ellipse apart from the square and the circle, which
  // would look the same in a square icon: 40 × 40 gives 38 × 27.2. The other shapes keep a margin
  // of 2, which leaves room for the outer half of the stroke.
  const QRectF r = sekil == KolajSekil::dikdortgen || sekil == KolajSekil::elips
                       ? QRectF((w - 0.95 * w) / 2, (h - 0.68 * h) / 2, 0.95 * w, 0.68 * h)
                       : QRectF(2, 2, w - 4, h - 4);
  if (!(r.width() > 0) || !(r.height() > 0))
    return;
  const QPainterPath yol = kolajSekilYolu(sekil, r);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (secili) {
    QColor dolgu = renk;
    // Replaces the colour's own alpha in the fill; the stroke keeps it.
    dolgu.setAlphaF(0.25);
    p.fillPath(yol, dolgu);
  }
  p.strokePath(yol, QPen(renk, 2));
  p.restore();
}

} // namespace kavilo
