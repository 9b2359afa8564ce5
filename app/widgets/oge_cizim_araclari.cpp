/*
 * Turns geometric and text rules into QPainter calls: shapes are laid out as fractions of a
 * square's side, and texts are measured with QFontMetricsF before they are drawn. Nothing is
 * cached between calls; the drawing functions save the painter's state before changing it and
 * restore it after. `satirlaraSigdir` is the text core that `metinCiz` and `rozetCiz` build on,
 * and `ikonCiz` serves both the round and the text chips. The size chip takes its box from
 * `boyutRozetiBoyutu`, so a caller can reserve room with the numbers the drawing uses.
 */
#include "widgets/oge_cizim_araclari.h"

#include "widgets/bicimleyiciler.h"
#include "widgets/cizim_yardimcilari.h"
#include "widgets/emoji_parcalari.h"
#include "widgets/tema_renkleri.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include <cmath>

namespace kavilo {

// Paints three gradients over one another: the diagonal base colour, a light spot up and to the
// left, and a shadow that starts at the middle and darkens to the bottom edge. The rounded path is
// intersected with the clip the caller already set, so a cell painted in a clipped view cannot
// spill out of it.
void bombeliBoya(QPainter &p, const QRectF &alan, const QColor &taban, qreal yaricap) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath yol;
  yol.addRoundedRect(alan, yaricap, yaricap);
  p.setClipPath(yol, Qt::IntersectClip);
  QLinearGradient capraz(alan.topLeft(), alan.bottomRight());
  capraz.setColorAt(0.0, widgets::karistir(taban, Qt::white, 0.16));
  capraz.setColorAt(0.42, taban);
  capraz.setColorAt(1.0, widgets::karistir(taban, Qt::black, 0.5));
  p.fillRect(alan, capraz);
  // The spot's centre lies 0.55 of the half width left of and 0.7 of the half height above the
  // middle: in a 100 × 100 area at the origin that is (22.5, 15), with a radius of 95. The lower
  // bound of 1 keeps the radius positive for an empty area.
  const QPointF merkez(alan.center().x() - 0.55 * alan.width() / 2, alan.center().y() - 0.7 * alan.height() / 2);
  QRadialGradient isik(merkez, std::max<qreal>(1, 0.95 * std::min(alan.width(), alan.height())));
  isik.setColorAt(0.0, QColor(255, 255, 255, 0x47));
  isik.setColorAt(1.0, QColor(255, 255, 255, 0));
  p.fillRect(alan, isik);
  QLinearGradient golge(alan.center(), QPointF(alan.center().x(), alan.bottom()));
  golge.setColorAt(0.0, QColor(0, 0, 0, 0));
  golge.setColorAt(1.0, QColor(0, 0, 0, 0x40));
  p.fillRect(alan, golge);
  const qreal k = 0.8;
  p.setPen(QPen(widgets::opakligiyla(Qt::white, 0.14), k));
  p.setBrush(Qt::NoBrush);
  // The 0.8 wide outline is centred on its path, so the box and the radius both shrink by 0.4 to
  // keep it inside the clip; a smaller radius becomes 0, not negative.
  const qreal r = std::max<qreal>(0, yaricap - k / 2);
  p.drawRoundedRect(alan.adjusted(k / 2, k / 2, -k / 2, -k / 2), r, r);
  p.restore();
}

namespace {

// The largest square that shares the centre of `alan`: 40 × 20 at the origin gives side 20 from
// (10, 0).
QRectF kare(const QRectF &alan) {
  const qreal s = std::min(alan.width(), alan.height());
  return QRectF(alan.center().x() - s / 2, alan.center().y() - s / 2, s, s);
}

void tepsiVeOk(QPainter &p, const QRectF &k, qreal s) {
  const qreal x = k.center().x();
  p.drawLine(QPointF(x, k.top() + 0.22 * s), QPointF(x, k.top() + 0.62 * s));
  QPainterPath uc;
  uc.moveTo(x - 0.18 * s, k.top() + 0.45 * s);
  uc.lineTo(x, k.top() + 0.63 * s);
  uc.lineTo(x + 0.18 * s, k.top() + 0.45 * s);
  p.drawPath(uc);
  p.drawLine(QPointF(k.left() + 0.25 * s, k.top() + 0.76 * s), QPointF(k.right() - 0.25 * s, k.top() + 0.76 * s));
}

} // namespace

void ikonCiz(QPainter &p, OgeIkonu ikon, const QRectF &alan, const QColor &renk) {
  const QRectF k = kare(alan);
  const qreal s = k.width();
  if (s <= 0)
    return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The stroke is 9 % of the side but at least 1: side 20 gives 1.8, side 10 gives 1 instead of
  // 0.9.
  QPen kalem(renk, std::max<qreal>(1, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(kalem);
  p.setBrush(Qt::NoBrush);
  switch (ikon) {
  case OgeIkonu::OynatDaire: {
    p.drawEllipse(k.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
    QPainterPath ucgen;
    ucgen.moveTo(k.left() + 0.40 * s, k.top() + 0.30 * s);
    ucgen.lineTo(k.left() + 0.72 * s, k.top() + 0.50 * s);
    ucgen.lineTo(k.left() + 0.40 * s, k.top() + 0.70 * s);
    ucgen.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(renk);
    p.drawPath(ucgen);
    break;
  }
  case OgeIkonu::ResimCerceve: {
    const QRectF c = k.adjusted(s * 0.12, s * 0.18, -s * 0.12, -s * 0.18);
    p.drawRoundedRect(c, s * 0.06, s * 0.06);
    QPainterPath dag;
    dag.moveTo(c.left() + 0.08 * s, c.bottom() - 0.08 * s);
    dag.lineTo(c.left() + 0.30 * s, c.top() + 0.30 * s);
    dag.lineTo(c.left() + 0.48 * s, c.bottom() - 0.18 * s);
    dag.lineTo(c.left() + 0.58 * s, c.top() + 0.40 * s);
    dag.lineTo(c.right() - 0.08 * s, c.bottom() - 0.08 * s);
    p.drawPath(dag);
    p.setBrush(renk);
    p.drawEllipse(QPointF(c.right() - 0.18 * s, c.top() + 0.16 * s), s * 0.04, s * 0.04);
    break;
  }
  case OgeIkonu::MuzikNotasi: {
    p.setBrush(renk);
    const QPointF bas1(k.left() + 0.32 * s, k.top() + 0.74 * s), bas2(k.left() + 0.70 * s, k.top() + 0.66 * s);
    p.drawEllipse(bas1, s * 0.11, s * 0.085);
    p.drawEllipse(bas2, s * 0.11, s * 0.085);
    p.setBrush(Qt::NoBrush);
    const QPointF ust1(bas1.x() + 0.10 * s, k.top() + 0.22 * s), ust2(bas2.x() + 0.10 * s, k.top() + 0.14 * s);
    p.drawLine(QPointF(bas1.x() + 0.10 * s, bas1.y()), ust1);
    p.drawLine(QPointF(bas2.x() + 0.10 * s, bas2.y()), ust2);
    QPen kalin = kalem;
    kalin.setWidthF(s * 0.13);
    p.setPen(kalin);
    p.drawLine(ust1, ust2);
    break;
  }
  case OgeIkonu::Belge: {
    QPainterPath sayfa;
    const QRectF c = k.adjusted(s * 0.2, s * 0.1, -s * 0.2, -s * 0.1);
    sayfa.moveTo(c.topLeft());
    sayfa.lineTo(c.right() - 0.2 * s, c.top());
    sayfa.lineTo(c.right(), c.top() + 0.2 * s);
    sayfa.lineTo(c.bottomRight());
    sayfa.lineTo(c.bottomLeft());
    sayfa.closeSubpath();
    p.setBrush(renk);
    p.setPen(Qt::NoPen);
    p.drawPath(sayfa);
    break;
  }
  case OgeIkonu::Onay: {
    QPainterPath y;
    y.moveTo(k.left() + 0.22 * s, k.top() + 0.52 * s);
    y.lineTo(k.left() + 0.42 * s, k.top() + 0.72 * s);
    y.lineTo(k.left() + 0.80 * s, k.top() + 0.32 * s);
    kalem.setWidthF(std::max<qreal>(1.2, s * 0.13));
    p.setPen(kalem);
    p.drawPath(y);
    break;
  }
  case OgeIkonu::Senkron: {
    const QRectF c = k.adjusted(s * 0.18, s * 0.18, -s * 0.18, -s * 0.18);
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock: the two run
    // from 30° to 180° and from 210° to 360°, and the arrow heads below sit on the ends at 180°
    // and 0°.
    p.drawArc(c, 30 * 16, 150 * 16);
    p.drawArc(c, 210 * 16, 150 * 16);
    const qreal r = c.width() / 2;
    auto uc = [&](qreal derece, qreal yon) {
      const qreal a = qDegreesToRadians(derece);
      const QPointF u(c.center().x() + r * std::cos(a), c.center().y() - r * std::sin(a));
      p.drawLine(u, u + QPointF(yon * 0.16 * s, 0));
      p.drawLine(u, u + QPointF(0, -yon * 0.16 * s));
    };
    uc(180, 1);
    uc(0, -1);
    break;
  }
  case OgeIkonu::YukariOk: {
    const qreal x = k.center().x();
    p.drawLine(QPointF(x, k.top() + 0.20 * s), QPointF(x, k.bottom() - 0.18 * s));
    QPainterPath uc;
    uc.moveTo(x - 0.25 * s, k.top() + 0.44 * s);
    uc.lineTo(x, k.top() + 0.20 * s);
    uc.lineTo(x + 0.25 * s, k.top() + 0.44 * s);
    p.drawPath(uc);
    break;
  }
  case OgeIkonu::Indiriliyor: {
    tepsiVeOk(p, k, s);
    QPen kesikli = kalem;
    // Dash lengths count in pen widths, so the pattern scales with the icon: 1.5 is 2.7 units at
    // side 20.
    kesikli.setDashPattern({1.5, 1.5});
    p.setPen(kesikli);
    p.drawArc(k.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06), 0, 270 * 16);
    break;
  }
  case OgeIkonu::CevrimdisiIndir: {
    p.drawEllipse(k.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06));
    tepsiVeOk(p, k, s);
    break;
  }
  }
  p.restore();
}

// Lets QTextLayout break the lines before the last, then fits the rest of the text into the last
// one by measuring. With `satirSayisi` 1 the loop does not run and the whole text goes to that
// last step; empty text, no lines or no width give an empty list.
QStringList satirlaraSigdir(const QString &metin, const QFont &font, qreal genislik, int satirSayisi) {
  QStringList satirlar;
  if (metin.isEmpty() || satirSayisi < 1 || genislik <= 0)
    return satirlar;
  const QFontMetricsF olcu(font);
  QTextLayout duzen(metin, font);
  QTextOption secenek;
  secenek.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  duzen.setTextOption(secenek);
  duzen.beginLayout();
  qsizetype kalanBasi = 0;
  while (satirlar.size() < satirSayisi - 1) {
    QTextLine s = duzen.createLine();
    if (!s.isValid())
      break;
    s.setLineWidth(genislik);
    // Trimming is for display; `kalanBasi` counts the untrimmed length, so the next part starts
    // where the layout stopped.
    satirlar.append(metin.mid(s.textStart(), s.textLength()).trimmed());
    kalanBasi = s.textStart() + s.textLength();
  }
  duzen.endLayout();
  if (kalanBasi >= metin.size())
    return satirlar;
  // The last line: the rest, cut back at character boundaries until it fits with "…".
  const QString kalan = metin.mid(kalanBasi).trimmed();
  if (olcu.horizontalAdvance(kalan) <= genislik) {
    satirlar.append(kalan);
    return satirlar;
  }
  const QString uc = QStringLiteral("…");
  const QList<qsizetype> sinirlar = karakterSinirlari(kalan);
  qsizetype alt = 0, ust = sinirlar.size() - 1; // index into sinirlar of the longest fitting cut
  QString secilen;
  // Binary search over the cut positions, each candidate measured with its ellipsis: a fitting cut
  // is kept and longer ones are tried. With the indices 0 to 5, where 3 is the longest fit, it
  // tries 2, then 4, then 3.
  while (alt <= ust) {
    const qsizetype orta = (alt + ust) / 2;
    const QString aday = kalan.left(sinirlar[orta]) + uc;
    if (olcu.horizontalAdvance(aday) <= genislik) {
      secilen = aday;
      alt = orta + 1;
    } else {
      ust = orta - 1;
    }
  }
  // When not even the shortest cut fits, the ellipsis stands alone, even if it is wider than
  // `genislik`.
  satirlar.append(secilen.isEmpty() ? uc : secilen);
  return satirlar;
}

void metinCiz(QPainter &p, const QRectF &alan, const QString &metin, const QFont &font, const QColor &renk,
              int satirSayisi, bool alta, bool golgeli) {
  const QStringList satirlar = satirlaraSigdir(metin, font, alan.width(), satirSayisi);
  if (satirlar.isEmpty())
    return;
  const QFontMetricsF olcu(font);
  const qreal yukseklik = olcu.height() * satirlar.size();
  // Two lines of height 15 in an area from 0 to 100 start at 70 when bottom-aligned and at 35 when
  // centred. A block taller than the area is not clipped.
  qreal y = alta ? alan.bottom() - yukseklik : alan.center().y() - yukseklik / 2;
  p.save();
  p.setFont(font);
  for (const QString &s : satirlar) {
    const QRectF satir(alan.left(), y, alan.width(), olcu.height());
    if (golgeli) {
      p.setPen(QColor(0, 0, 0, 170));
      p.drawText(satir.translated(0, 1), Qt::AlignHCenter | Qt::AlignVCenter, s);
    }
    p.setPen(renk);
    p.drawText(satir, Qt::AlignHCenter | Qt::AlignVCenter, s);
    y += olcu.height();
  }
  p.restore();
}

namespace {
QFont rozetFontu() {
  QFont f = SakinYuzey::gecerli().metinler.labelSmall.font();
  f.setPixelSize(10);
  f.setWeight(QFont::DemiBold);
  return f;
}
} // namespace

QSizeF boyutRozetiBoyutu(qint64 bayt) {
  const QString metin = boyutFormatla(bayt);
  if (metin.isEmpty())
    return {};
  const QFontMetricsF olcu(rozetFontu());
  // Adds 5 on either side of the text and 2 above and below; `boyutRozetiCiz` centres the text in
  // this box, so both must use `rozetFontu`.
  return {olcu.horizontalAdvance(metin) + 10, olcu.height() + 4};
}

QRectF boyutRozetiCiz(QPainter &p, const QPointF &solAlt, qint64 bayt) {
  const QString metin = boyutFormatla(bayt);
  if (metin.isEmpty())
    return {};
  const QSizeF b = boyutRozetiBoyutu(bayt);
  const QRectF kutu(solAlt.x(), solAlt.y() - b.height(), b.width(), b.height());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawRoundedRect(kutu, b.height() / 2, b.height() / 2);
  p.setFont(rozetFontu());
  p.setPen(Qt::white);
  p.drawText(kutu, Qt::AlignCenter, metin);
  p.restore();
  return kutu;
}

void rozetCiz(QPainter &p, const QRectF &alan, OgeIkonu ikon, const QString &metin) {
  const Tema &t = SakinYuzey::gecerli();
  const QColor renk = widgets::yuzeyUstuIkincil(t);
  QFont f = t.metinler.labelSmall.font();
  const QFontMetricsF olcu(f);
  const qreal ikonBoyu = std::min<qreal>(alan.height(), 14);
  ikonCiz(p, ikon, QRectF(alan.left(), alan.center().y() - ikonBoyu / 2, ikonBoyu, ikonBoyu), renk);
  const QRectF metinAlani(alan.left() + ikonBoyu + 4, alan.top(), std::max<qreal>(0, alan.width() - ikonBoyu - 4),
                          alan.height());
  const QStringList s = satirlaraSigdir(metin, f, metinAlani.width(), 1);
  p.save();
  p.setFont(f);
  p.setPen(renk);
  // `value(0)` gives an empty string when there is no text or no width left for it, so the icon is
  // then drawn alone.
  p.drawText(metinAlani, Qt::AlignLeft | Qt::AlignVCenter, s.value(0));
  p.restore();
}

void daireRozetCiz(QPainter &p, const QRectF &alan, OgeIkonu ikon, const QColor &ikonRengi) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 165));
  p.drawEllipse(alan);
  p.restore();
  // A fifth of the width stays free on each side: a circle of 20 holds an icon of 12.
  const qreal pay = alan.width() * 0.2;
  ikonCiz(p, ikon, alan.adjusted(pay, pay, -pay, -pay), ikonRengi);
}

QString uzantisi(const QString &dosyaAdi) {
  // The folder part goes first, with either separator, so a dot in it does not count: "v1.2/oku"
  // has no extension, "a.tar.gz" gives "gz" and "foto." gives "".
  const qsizetype bolu = std::max(dosyaAdi.lastIndexOf(u'/'), dosyaAdi.lastIndexOf(u'\\'));
  const QString ad = bolu >= 0 ? dosyaAdi.mid(bolu + 1) : dosyaAdi;
  const qsizetype nokta = ad.lastIndexOf(u'.');
  if (nokta <= 0 || nokta == ad.size() - 1)
    return {};
  return ad.mid(nokta + 1).toLower();
}

} // namespace kavilo
