/*
 * Renders a snapshot of the editor's state onto a QPainter, back to front, without changing that
 * state. Finished drawings and the one in progress go through the same helpers, one for freehand
 * paths and one for shapes made of two drag points, so a shape keeps its look when the drag ends.
 * Coordinates are picture units, and the crop outline and handle radius are divided by the zoom to
 * offset the view's scaling. It also spells out the video editor's tool names and draws a grid of
 * thirds.
 */
#include "turev/duzenleme/resim_cizim_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kavilo {

QString notCizimAracAdi(NotCizimArac a) {
  switch (a) {
  case NotCizimArac::kalem: return QStringLiteral("kalem");
  case NotCizimArac::duzCizgi: return QStringLiteral("duz_cizgi");
  case NotCizimArac::ok: return QStringLiteral("ok");
  case NotCizimArac::okCift: return QStringLiteral("ok_cift");
  case NotCizimArac::daire: return QStringLiteral("daire");
  case NotCizimArac::dikdortgen: return QStringLiteral("dikdortgen");
  case NotCizimArac::yildiz: return QStringLiteral("yildiz");
  case NotCizimArac::konusma: return QStringLiteral("konusma");
  case NotCizimArac::dusunce: return QStringLiteral("dusunce");
  case NotCizimArac::silgi: return QStringLiteral("silgi");
  case NotCizimArac::secim: return QStringLiteral("secim");
  }
  // The switch names every enumerator and has no default, so only a value cast from outside the
  // enum gets here; it is named as the pen.
  return QStringLiteral("kalem");
}

QString notCizimAracMetni(NotCizimArac a) {
  // Indexed by the enumerator's value, so the entries must stand in the enum's order. There is no
  // fallback here: the value must be a declared tool.
  static const char *const adlar[] = {"kalem",      "duzCizgi", "ok",      "okCift", "daire", "dikdortgen",
                                      "yildiz",     "konusma",  "dusunce", "silgi",  "secim"};
  return QStringLiteral("NotCizimArac.") + QLatin1String(adlar[int(a)]);
}

double ResimCizimPainter::tutamakYaricapi(double zoom) {
  // A zoom of zero or less counts as 1, which keeps the division defined. Zoom 1 gives 8, zoom 4
  // gives 2 raised to 4, and zoom 0.2 gives 40 cut to 20.
  const double z = zoom > 0 ? zoom : 1;
  return std::clamp(8 / z, 4.0, 20.0);
}

std::array<QPointF, 3> ResimCizimPainter::okUcu(QPointF a, QPointF b) {
  const double t = std::atan2(b.y() - a.y(), b.x() - a.x());
  const double k = M_PI / 6;
  // The tip stands in the middle so that one polyline draws both wings. From (0,0) to (100,0) the
  // points are about (87, 7.5), (100, 0) and (87, -7.5).
  return {b - 15 * QPointF(std::cos(t - k), std::sin(t - k)), b, b - 15 * QPointF(std::cos(t + k), std::sin(t + k))};
}

namespace {

QPen cizgiKalemi(QRgb renk, double kalinlik) {
  QPen k(QColor::fromRgba(renk), kalinlik);
  k.setCapStyle(Qt::RoundCap);
  k.setJoinStyle(Qt::RoundJoin);
  return k;
}

void yolCiz(QPainter &p, const QList<QPointF> &noktalar, QRgb renk, double kalinlik) {
  // first() needs a non-empty list; both callers pass at least two points.
  QPainterPath yol(noktalar.first());
  for (qsizetype i = 1; i < noktalar.size(); ++i)
    yol.lineTo(noktalar[i]);
  p.strokePath(yol, cizgiKalemi(renk, kalinlik));
}

void sekilCiz(QPainter &p, AracTip arac, QPointF a, QPointF b, QPen kalem) {
  // A drag up or to the left gives a negative width or height, which normalized() turns round.
  // Lines and arrows use the raw points, because their direction matters.
  const QRectF alan = QRectF(a, b).normalized();
  switch (arac) {
  case AracTip::daire: {
    QPainterPath y;
    y.addEllipse(alan);
    p.strokePath(y, kalem);
    break;
  }
  case AracTip::kare: {
    QPainterPath y;
    y.addRect(alan);
    p.strokePath(y, kalem);
    break;
  }
  case AracTip::cizgi:
  case AracTip::ok: {
    kalem.setCapStyle(Qt::RoundCap);
    p.setPen(kalem);
    p.drawLine(a, b);
    if (arac == AracTip::ok) {
      const auto u = ResimCizimPainter::okUcu(a, b);
      QPainterPath bas(u[0]);
      bas.lineTo(u[1]);
      bas.lineTo(u[2]);
      p.strokePath(bas, kalem);
    }
    break;
  }
  default: break;
  }
}

void aksiyonCiz(QPainter &p, const CizimAksiyonu &a) {
  if (a.arac == AracTip::kalem) {
    if (a.noktalar.size() >= 2)
      yolCiz(p, a.noktalar, a.renk, a.kalinlik);
    return;
  }
  if (a.arac == AracTip::metin || !a.baslangic || !a.bitis)
    return;
  QPen k(QColor::fromRgba(a.renk), a.kalinlik);
  k.setJoinStyle(Qt::MiterJoin);
  sekilCiz(p, a.arac, *a.baslangic, *a.bitis, k);
}

void kirpmaOverlayCiz(QPainter &p, const QRectF &c, QSizeF boyut, double zoom) {
  QPainterPath disi;
  disi.addRect(QRectF(QPointF(0, 0), boyut));
  QPainterPath ici;
  ici.addRect(c);
  // Subtracting the crop rectangle leaves its inside undimmed, so only what would be cut away is
  // darkened.
  p.fillPath(disi.subtracted(ici), QColor(0, 0, 0, 150));
  const double z = zoom > 0 ? zoom : 1;
  p.setBrush(Qt::NoBrush);
  // The width grows in picture units as the zoom falls: 2 at zoom 1, 4 at zoom 0.5.
  p.setPen(QPen(QColor(0xFF2196F3), 2 / z));
  p.drawRect(c);
  p.setPen(QPen(QColor(255, 255, 255, 100), 1 / z));
  for (int i = 1; i <= 2; ++i) {
    const double x = c.left() + c.width() * i / 3, y = c.top() + c.height() * i / 3;
    p.drawLine(QPointF(x, c.top()), QPointF(x, c.bottom()));
    p.drawLine(QPointF(c.left(), y), QPointF(c.right(), y));
  }
}

void tutamakCiz(QPainter &p, QPointF m, double r) {
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(m, r, r);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0xFF2196F3), 2));
  p.drawEllipse(m, r, r);
}

} // namespace

void ResimCizimPainter::paint(QPainter &p, QSizeF boyut) const {
  // Paired with restore(), so the pens, brushes and antialiasing set below do not leak into the
  // caller's painter.
  p.save();
  if (!resim.isNull()) {
    if (boya && !boya->bos())
      p.drawImage(QPointF(0, 0), gorsel_boya::uygula(resim, *boya));
    else
      p.drawImage(QPointF(0, 0), resim);
  }
  p.setRenderHint(QPainter::Antialiasing);
  for (const CizimAksiyonu &a : cizimler)
    aksiyonCiz(p, a);
  for (const DraggedTextBox &k : metinKutulari)
    metinKutusuCiz(p, k);
  // The stroke in progress is not an action yet, so it takes the painter's current colour and
  // width.
  if (aktifNoktalar.size() >= 2)
    yolCiz(p, aktifNoktalar, renk, kalinlik);
  if (sekilBaslangic && sekilBitis) {
    QPen k(QColor::fromRgba(renk), kalinlik);
    k.setJoinStyle(Qt::MiterJoin);
    sekilCiz(p, arac, *sekilBaslangic, *sekilBitis, k);
  }
  if (kirpmaCercevesi) {
    const QRectF &c = *kirpmaCercevesi;
    kirpmaOverlayCiz(p, c, boyut, zoom);
    const double r = tutamakYaricapi(zoom);
    for (QPointF k : {c.topLeft(), c.topRight(), c.bottomRight(), c.bottomLeft()})
      tutamakCiz(p, k, r);
    // Mid-edge handles are smaller than the corners: radius 6.8 against 8 at zoom 1.
    for (QPointF k : {QPointF(c.center().x(), c.top()), QPointF(c.right(), c.center().y()),
                      QPointF(c.center().x(), c.bottom()), QPointF(c.left(), c.center().y())})
      tutamakCiz(p, k, 0.85 * r);
  }
  p.restore();
}

void IzgaraPainter::paint(QPainter &p, QSizeF boyut) const {
  p.save();
  p.setPen(QPen(QColor(255, 255, 255, int(std::lround(0.35 * 255))), 1));
  for (int i = 1; i <= 2; ++i) {
    const double x = boyut.width() * i / 3, y = boyut.height() * i / 3;
    p.drawLine(QPointF(x, 0), QPointF(x, boyut.height()));
    p.drawLine(QPointF(0, y), QPointF(boyut.width(), y));
  }
  p.restore();
}

} // namespace kavilo
