/*
 * Draws line icons as vector strokes and keeps icons and style sheets in step with the theme. A
 * call such as temaliSimge wraps simgeIkonu in a drawing function and hands it to a small QObject,
 * a child of the widget, which colours and sets the icon at once and again after a palette or
 * style change. temaliStil does the same with a function that yields style sheet text. The helpers
 * store functions rather than colours, so a redraw picks up the theme in force at that moment, and
 * later calls for the same widget reuse its helper.
 */
#include "widgets/cizgi_simgeleri.h"

#include "tema/sakin_yuzey.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kavilo {

// Draws in fractions of the box, so one set of numbers serves many sizes. There is no default
// case: a value without a case draws nothing. The painter's state is saved and restored round the
// switch, so a case may change brush, pen or composition mode.
void simgeCiz(QPainter &p, Simge s, const QRectF &a, const QColor &renk) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const qreal w = a.width();
  // A twelfth of the width, but at least 1.2: a box of 24 gets 2, one of 12 would get 1 and is
  // raised to 1.2. The floor holds below 14.4.
  QPen kalem(renk, std::max<qreal>(1.2, w / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(kalem);
  p.setBrush(Qt::NoBrush);
  // The inset leaves room for the stroke's outer half: at 24 it is 1.92 a side against half a pen
  // of 1. Top and bottom are inset by a share of the width as well.
  const QRectF r = a.adjusted(w * 0.08, w * 0.08, -w * 0.08, -w * 0.08);
  const QPointF m = r.center();
  // Maps 0..1 to the inset box, with y downwards. Values outside that range land beyond it;
  // several arcs use them for the part of an ellipse that is not drawn.
  auto nokta = [&](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
  switch (s) {
  case Simge::tamEkran:
    for (auto [x, y, dx, dy] : {std::array<qreal, 4>{0, 0, 1, 1}, {1, 0, -1, 1}, {0, 1, 1, -1}, {1, 1, -1, -1}}) {
      const QPointF k = nokta(x, y);
      p.drawLine(k, k + QPointF(dx * r.width() * 0.35, 0));
      p.drawLine(k, k + QPointF(0, dy * r.height() * 0.35));
    }
    break;
  case Simge::eksi:
    p.drawLine(nokta(0.1, 0.5), nokta(0.9, 0.5));
    break;
  case Simge::kare:
    p.drawRect(r.adjusted(w * 0.06, w * 0.06, -w * 0.06, -w * 0.06));
    break;
  case Simge::kapat:
    p.drawLine(nokta(0.1, 0.1), nokta(0.9, 0.9));
    p.drawLine(nokta(0.9, 0.1), nokta(0.1, 0.9));
    break;
  case Simge::yenile: {
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. From 60 the arc
    // runs 290 degrees to 350, leaving a gap of 70 at the right for the arrowhead.
    p.drawArc(r.adjusted(w * 0.05, w * 0.05, -w * 0.05, -w * 0.05), 60 * 16, 290 * 16);
    const QPointF u = nokta(0.78, 0.08);
    p.drawLine(u, u + QPointF(0, r.height() * 0.28));
    p.drawLine(u + QPointF(0, r.height() * 0.28), u + QPointF(-r.width() * 0.28, r.height() * 0.28));
    break;
  }
  case Simge::ara:
    // QRectF takes a corner and a size here; with two nokta() results it takes opposite corners.
    // Mixing them up changes the shape without a compile error.
    p.drawEllipse(QRectF(nokta(0.05, 0.05), QSizeF(r.width() * 0.62, r.height() * 0.62)));
    p.drawLine(nokta(0.6, 0.6), nokta(0.95, 0.95));
    break;
  case Simge::parlaklik: {
    p.drawEllipse(m, r.width() * 0.22, r.height() * 0.22);
    for (int i = 0; i < 8; ++i) {
      const qreal aci = i * M_PI / 4;
      p.drawLine(m + QPointF(std::cos(aci), std::sin(aci)) * r.width() * 0.36,
                 m + QPointF(std::cos(aci), std::sin(aci)) * r.width() * 0.48);
    }
    break;
  }
  case Simge::galeri:
    // The corner radius of 2 is in painter units, so unlike the fractions it does not grow with
    // the box.
    p.drawRoundedRect(QRectF(nokta(0.2, 0.0), nokta(1.0, 0.8)), 2, 2);
    p.drawPolyline(QPolygonF({nokta(0.0, 0.2), nokta(0.0, 1.0), nokta(0.8, 1.0)}));
    p.drawPolyline(QPolygonF({nokta(0.3, 0.7), nokta(0.5, 0.45), nokta(0.65, 0.6), nokta(0.75, 0.5), nokta(0.9, 0.7)}));
    break;
  case Simge::kamera:
    p.drawPolygon(QPolygonF({nokta(0.0, 0.28), nokta(0.28, 0.28), nokta(0.38, 0.12), nokta(0.62, 0.12),
                             nokta(0.72, 0.28), nokta(1.0, 0.28), nokta(1.0, 0.9), nokta(0.0, 0.9)}));
    p.drawEllipse(QRectF(nokta(0.32, 0.4), nokta(0.68, 0.76)));
    break;
  case Simge::flasAcik:
  case Simge::flasOtomatik:
  case Simge::flasKapali: {
    // a bolt; automatic adds an "A" at its right, off a stroke across it
    const qreal sag = s == Simge::flasOtomatik ? 0.62 : 0.78, sol = s == Simge::flasOtomatik ? 0.08 : 0.22;
    // Plain bolts span 0.22 to 0.78 about 0.5; the automatic one spans 0.08 to 0.62 about 0.35,
    // which frees the strip from 0.7 on for the letter.
    const qreal orta = (sol + sag) / 2;
    p.drawPolygon(QPolygonF({nokta(orta + 0.08, 0.0), nokta(sol, 0.56), nokta(orta, 0.56), nokta(orta - 0.08, 1.0),
                             nokta(sag, 0.44), nokta(orta, 0.44)}));
    if (s == Simge::flasOtomatik) {
      p.drawPolyline(QPolygonF({nokta(0.7, 1.0), nokta(0.85, 0.5), nokta(1.0, 1.0)}));
      p.drawLine(nokta(0.75, 0.82), nokta(0.95, 0.82));
    } else if (s == Simge::flasKapali) {
      p.drawLine(nokta(0.05, 0.05), nokta(0.95, 0.95));
    }
    break;
  }
  case Simge::fener: // a torch lit upwards: its head, its handle and three rays
    p.drawPolygon(QPolygonF({nokta(0.22, 0.32), nokta(0.78, 0.32), nokta(0.64, 0.52), nokta(0.36, 0.52)}));
    p.drawRect(QRectF(nokta(0.38, 0.52), nokta(0.62, 1.0)));
    p.drawLine(nokta(0.5, 0.0), nokta(0.5, 0.18));
    p.drawLine(nokta(0.16, 0.06), nokta(0.26, 0.2));
    p.drawLine(nokta(0.84, 0.06), nokta(0.74, 0.2));
    break;
  case Simge::resimEkle:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.2), nokta(0.75, 0.95)), 2, 2);
    p.drawPolyline(QPolygonF({nokta(0.08, 0.85), nokta(0.3, 0.6), nokta(0.45, 0.72), nokta(0.6, 0.55),
                              nokta(0.72, 0.68)}));
    p.drawLine(nokta(0.85, 0.0), nokta(0.85, 0.3));
    p.drawLine(nokta(0.7, 0.15), nokta(1.0, 0.15));
    break;
  case Simge::boyaKovasi:
    p.drawPolygon(QPolygonF({nokta(0.1, 0.45), nokta(0.45, 0.1), nokta(0.8, 0.45), nokta(0.45, 0.8)}));
    p.drawLine(nokta(0.1, 0.45), nokta(0.8, 0.45));
    p.drawLine(nokta(0.45, 0.1), nokta(0.3, -0.02));
    p.drawEllipse(QRectF(nokta(0.84, 0.62), nokta(0.98, 0.8)));
    break;
  case Simge::gulenYuz:
    p.drawEllipse(r);
    p.drawPoint(nokta(0.35, 0.38));
    p.drawPoint(nokta(0.65, 0.38));
    // From 200 through 270 (the bottom) to 340 degrees: the lower part of the ellipse, a smile.
    p.drawArc(QRectF(nokta(0.28, 0.35), nokta(0.72, 0.75)), 200 * 16, 140 * 16);
    break;
  case Simge::oneGetir:
    p.drawRect(QRectF(nokta(0.0, 0.35), nokta(0.55, 0.9)));
    // The brush is set after the rear square, so that one stays an outline and the filled front
    // square covers the overlap.
    p.setBrush(renk);
    p.drawRect(QRectF(nokta(0.4, 0.1), nokta(0.95, 0.65)));
    break;
  case Simge::arkayaGonder:
    p.setBrush(renk);
    p.drawRect(QRectF(nokta(0.4, 0.1), nokta(0.95, 0.65)));
    p.setBrush(Qt::NoBrush);
    // The filled square was drawn first, so the overlap has to be emptied before the outline goes
    // on top. Clear sets colour and alpha to zero, whatever was there, which suits a transparent
    // pixmap like simgeIkonu's; SourceOver must come back first, or the outline would erase
    // instead of draw.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRectF(nokta(0.0, 0.35), nokta(0.55, 0.9)), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawRect(QRectF(nokta(0.0, 0.35), nokta(0.55, 0.9)));
    break;
  case Simge::cihazlar:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.1), nokta(0.65, 0.75)), 2, 2);
    p.drawLine(nokta(0.15, 0.9), nokta(0.5, 0.9));
    p.drawRoundedRect(QRectF(nokta(0.75, 0.3), nokta(1.0, 0.95)), 2, 2);
    break;
  case Simge::klasor:
    p.drawPolygon(QPolygonF(
        {nokta(0, 0.15), nokta(0.38, 0.15), nokta(0.48, 0.3), nokta(1, 0.3), nokta(1, 0.88), nokta(0, 0.88)}));
    break;
  case Simge::album:
    p.drawRoundedRect(QRectF(nokta(0.05, 0.0), nokta(0.95, 1.0)), 2, 2);
    p.drawLine(nokta(0.25, 0.0), nokta(0.25, 1.0));
    p.drawEllipse(QRectF(nokta(0.45, 0.3), QSizeF(r.width() * 0.3, r.height() * 0.3)));
    break;
  case Simge::kure:
    p.drawEllipse(r);
    p.drawEllipse(QRectF(nokta(0.28, 0), nokta(0.72, 1)));
    p.drawLine(nokta(0, 0.5), nokta(1, 0.5));
    break;
  case Simge::ayarlar: {
    p.drawEllipse(m, r.width() * 0.16, r.height() * 0.16);
    p.drawEllipse(m, r.width() * 0.36, r.height() * 0.36);
    for (int i = 0; i < 6; ++i) {
      const qreal aci = i * M_PI / 3;
      p.drawLine(m + QPointF(std::cos(aci), std::sin(aci)) * r.width() * 0.36,
                 m + QPointF(std::cos(aci), std::sin(aci)) * r.width() * 0.5);
    }
    break;
  }
  case Simge::gecmis:
    p.drawArc(r, 100 * 16, 300 * 16);
    p.drawPolyline(QPolygonF({nokta(0.5, 0.22), nokta(0.5, 0.5), nokta(0.7, 0.65)}));
    p.drawLine(nokta(0.1, 0.18), nokta(0.12, 0.42));
    break;
  case Simge::yayin:
  case Simge::yayinBagli:
    p.drawPolyline(QPolygonF({nokta(0.0, 0.3), nokta(0.0, 0.05), nokta(1.0, 0.05), nokta(1.0, 0.9), nokta(0.6, 0.9)}));
    // Both arcs are quarters, from three o'clock to twelve, of circles round the same point (0,
    // 0.9): -0.45 + 0.45 = 0 and -0.25 + 0.25 = 0. Changing a size means moving its corner by half
    // as much.
    p.drawArc(QRectF(nokta(-0.45, 0.45), QSizeF(r.width() * 0.9, r.height() * 0.9)), 0, 90 * 16);
    p.drawArc(QRectF(nokta(-0.25, 0.65), QSizeF(r.width() * 0.5, r.height() * 0.5)), 0, 90 * 16);
    if (s == Simge::yayinBagli)
      p.fillRect(QRectF(nokta(0.2, 0.2), nokta(0.85, 0.75)), renk);
    break;
  case Simge::baglantiEkle:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.35), nokta(0.45, 0.65)), r.height() * 0.15, r.height() * 0.15);
    p.drawRoundedRect(QRectF(nokta(0.3, 0.35), nokta(0.75, 0.65)), r.height() * 0.15, r.height() * 0.15);
    p.drawLine(nokta(0.88, 0.3), nokta(0.88, 0.7));
    p.drawLine(nokta(0.7, 0.5), nokta(1.0, 0.5));
    break;
  case Simge::baglanti: // two links of a chain
    p.drawRoundedRect(QRectF(nokta(0.0, 0.3), nokta(0.58, 0.7)), r.height() * 0.2, r.height() * 0.2);
    p.drawRoundedRect(QRectF(nokta(0.42, 0.3), nokta(1.0, 0.7)), r.height() * 0.2, r.height() * 0.2);
    break;
  case Simge::arti:
    p.drawLine(nokta(0.5, 0.1), nokta(0.5, 0.9));
    p.drawLine(nokta(0.1, 0.5), nokta(0.9, 0.5));
    break;
  case Simge::solOk:
    p.drawPolyline(QPolygonF({nokta(0.65, 0.15), nokta(0.3, 0.5), nokta(0.65, 0.85)}));
    break;
  case Simge::sagOk:
    p.drawPolyline(QPolygonF({nokta(0.35, 0.15), nokta(0.7, 0.5), nokta(0.35, 0.85)}));
    break;
  case Simge::onay:
    p.drawPolyline(QPolygonF({nokta(0.08, 0.55), nokta(0.38, 0.85), nokta(0.92, 0.2)}));
    break;
  case Simge::hata:
    p.drawEllipse(r);
    p.drawLine(nokta(0.5, 0.22), nokta(0.5, 0.58));
    p.drawPoint(nokta(0.5, 0.78));
    break;
  case Simge::bilgi:
    p.drawEllipse(r);
    p.drawPoint(nokta(0.5, 0.25));
    p.drawLine(nokta(0.5, 0.44), nokta(0.5, 0.78));
    break;
  case Simge::oklar:
    p.drawLine(nokta(0.3, 0.05), nokta(0.3, 0.95));
    p.drawPolyline(QPolygonF({nokta(0.1, 0.25), nokta(0.3, 0.05), nokta(0.5, 0.25)}));
    p.drawLine(nokta(0.7, 0.05), nokta(0.7, 0.95));
    p.drawPolyline(QPolygonF({nokta(0.5, 0.75), nokta(0.7, 0.95), nokta(0.9, 0.75)}));
    break;
  // The links stop at 0.42 and start at 0.58, the same numbers between which those of baglanti
  // overlap, so here a gap is left and a stroke crosses it.
  case Simge::baglantiYok:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.35), nokta(0.42, 0.65)), r.height() * 0.15, r.height() * 0.15);
    p.drawRoundedRect(QRectF(nokta(0.58, 0.35), nokta(1.0, 0.65)), r.height() * 0.15, r.height() * 0.15);
    p.drawLine(nokta(0.1, 0.05), nokta(0.9, 0.95));
    break;
  case Simge::wifi:
    // Corner (0.5 - k / 2, 0.85 - k / 2) with size k centres the three arcs on (0.5, 0.85). Each
    // covers 45 to 135 degrees, a quarter facing up; for k = 0.95 the top is at 0.85 - 0.475 =
    // 0.375.
    for (const qreal k : {0.95, 0.65, 0.35})
      p.drawArc(QRectF(nokta(0.5 - k / 2, 0.85 - k / 2), QSizeF(r.width() * k, r.height() * k)), 45 * 16, 90 * 16);
    p.drawPoint(nokta(0.5, 0.82));
    break;
  case Simge::hucresel:
    // Four bars on one base line at 0.95; the tops climb by 0.22: 0.75, 0.53, 0.31, 0.09.
    for (int i = 0; i < 4; ++i)
      p.drawLine(nokta(0.12 + i * 0.25, 0.95), nokta(0.12 + i * 0.25, 0.75 - i * 0.22));
    break;
  case Simge::ay: {
    QPainterPath yol;
    yol.addEllipse(QRectF(nokta(0.08, 0.08), nokta(0.92, 0.92)));
    QPainterPath oyuk;
    oyuk.addEllipse(QRectF(nokta(0.35, -0.05), nokta(1.1, 0.7)));
    p.drawPath(yol.subtracted(oyuk));
    break;
  }
  case Simge::engel:
    p.drawEllipse(r);
    p.drawLine(nokta(0.2, 0.2), nokta(0.8, 0.8));
    break;
  case Simge::gruplar:
    p.drawEllipse(QRectF(nokta(0.3, 0.05), QSizeF(r.width() * 0.4, r.height() * 0.4)));
    // The ellipse runs down to 1.35, below the box, but its upper half alone is drawn: shoulders
    // from 0.95 up to 0.55.
    p.drawArc(QRectF(nokta(0.1, 0.55), nokta(0.9, 1.35)), 0, 180 * 16);
    p.drawEllipse(QRectF(nokta(0.0, 0.2), QSizeF(r.width() * 0.25, r.height() * 0.25)));
    p.drawEllipse(QRectF(nokta(0.75, 0.2), QSizeF(r.width() * 0.25, r.height() * 0.25)));
    break;
  case Simge::belge:
    p.drawPolygon(
        QPolygonF({nokta(0.15, 0.0), nokta(0.62, 0.0), nokta(0.85, 0.25), nokta(0.85, 1.0), nokta(0.15, 1.0)}));
    for (const qreal y : {0.45, 0.62, 0.79})
      p.drawLine(nokta(0.3, y), nokta(0.7, y));
    break;
  case Simge::muzik:
    p.drawEllipse(QRectF(nokta(0.1, 0.65), QSizeF(r.width() * 0.32, r.height() * 0.3)));
    p.drawLine(nokta(0.42, 0.8), nokta(0.42, 0.05));
    p.drawLine(nokta(0.42, 0.05), nokta(0.85, 0.2));
    break;
  case Simge::sohbet:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.05), nokta(0.7, 0.6)), r.height() * 0.1, r.height() * 0.1);
    // An open line that starts on the lower edge of the first bubble and ends on its right edge,
    // so the second bubble seems to lie behind without any erasing.
    p.drawPolyline(
        QPolygonF({nokta(0.3, 0.6), nokta(0.3, 0.82), nokta(1.0, 0.82), nokta(1.0, 0.28), nokta(0.7, 0.28)}));
    break;
  case Simge::raptiye:
    p.drawLine(nokta(0.35, 0.05), nokta(0.65, 0.05));
    p.drawPolyline(QPolygonF(
        {nokta(0.4, 0.05), nokta(0.4, 0.4), nokta(0.2, 0.6), nokta(0.8, 0.6), nokta(0.6, 0.4), nokta(0.6, 0.05)}));
    p.drawLine(nokta(0.5, 0.6), nokta(0.5, 1.0));
    break;
  case Simge::ucNokta:
    for (const qreal y : {0.15, 0.5, 0.85})
      p.drawEllipse(nokta(0.5, y), w * 0.045, w * 0.045);
    break;
  case Simge::kalem:
    p.drawPolygon(
        QPolygonF({nokta(0.05, 0.95), nokta(0.1, 0.72), nokta(0.72, 0.1), nokta(0.9, 0.28), nokta(0.28, 0.9)}));
    p.drawLine(nokta(0.6, 0.22), nokta(0.78, 0.4));
    break;
  case Simge::grupEkle:
    p.drawEllipse(QRectF(nokta(0.15, 0.05), QSizeF(r.width() * 0.36, r.height() * 0.36)));
    p.drawArc(QRectF(nokta(0.0, 0.55), nokta(0.66, 1.3)), 0, 180 * 16);
    p.drawLine(nokta(0.82, 0.3), nokta(0.82, 0.66));
    p.drawLine(nokta(0.64, 0.48), nokta(1.0, 0.48));
    break;
  case Simge::gonder:
    p.drawPolygon(QPolygonF({nokta(0.0, 0.1), nokta(1.0, 0.5), nokta(0.0, 0.9), nokta(0.12, 0.5)}));
    p.drawLine(nokta(0.12, 0.5), nokta(0.55, 0.5));
    break;
  case Simge::sil:
    p.drawLine(nokta(0.05, 0.18), nokta(0.95, 0.18));
    p.drawPolyline(QPolygonF({nokta(0.35, 0.18), nokta(0.38, 0.04), nokta(0.62, 0.04), nokta(0.65, 0.18)}));
    p.drawPolygon(QPolygonF({nokta(0.15, 0.18), nokta(0.22, 0.98), nokta(0.78, 0.98), nokta(0.85, 0.18)}));
    break;
  case Simge::bilgisayar:
    p.drawRoundedRect(QRectF(nokta(0.0, 0.05), nokta(1.0, 0.7)), 2, 2);
    p.drawLine(nokta(0.5, 0.7), nokta(0.5, 0.9));
    p.drawLine(nokta(0.25, 0.92), nokta(0.75, 0.92));
    break;
  case Simge::tablet:
    p.drawRoundedRect(QRectF(nokta(0.1, 0.0), nokta(0.9, 1.0)), 3, 3);
    p.drawPoint(nokta(0.5, 0.88));
    break;
  case Simge::telefon:
    p.drawRoundedRect(QRectF(nokta(0.25, 0.0), nokta(0.75, 1.0)), 3, 3);
    p.drawLine(nokta(0.42, 0.88), nokta(0.58, 0.88));
    break;
  case Simge::izgara:
    for (const qreal x : {0.0, 0.56})
      for (const qreal y : {0.0, 0.56})
        p.drawRect(QRectF(nokta(x, y), QSizeF(r.width() * 0.44, r.height() * 0.44)));
    break;
  case Simge::depolama:
    for (const qreal y : {0.05, 0.38, 0.71}) {
      p.drawRoundedRect(QRectF(nokta(0.0, y), QSizeF(r.width(), r.height() * 0.26)), 2, 2);
      p.drawPoint(nokta(0.18, y + 0.13));
    }
    break;
  case Simge::uygulamalar:
    for (const qreal x : {0.1, 0.5, 0.9})
      for (const qreal y : {0.1, 0.5, 0.9})
        p.drawEllipse(nokta(x, y), w * 0.06, w * 0.06);
    break;
  case Simge::vurguKalemi:
    p.drawPolygon(QPolygonF{nokta(0.62, 0.05), nokta(0.88, 0.31), nokta(0.45, 0.74), nokta(0.19, 0.48)});
    p.drawLine(nokta(0.32, 0.61), nokta(0.2, 0.78));
    p.drawLine(nokta(0.0, 0.96), nokta(1.0, 0.96));
    break;
  case Simge::geriAl:
    p.drawArc(QRectF(nokta(0.15, 0.25), nokta(0.95, 0.95)), 0, 180 * 16);
    p.drawLine(nokta(0.15, 0.6), nokta(0.02, 0.42));
    p.drawLine(nokta(0.15, 0.6), nokta(0.33, 0.47));
    break;
  case Simge::temizle:
    p.drawPolygon(QPolygonF{nokta(0.5, 0.08), nokta(0.95, 0.32), nokta(0.5, 0.56), nokta(0.05, 0.32)});
    p.drawPolyline(QPolygonF{nokta(0.05, 0.55), nokta(0.5, 0.79), nokta(0.95, 0.55)});
    p.drawLine(nokta(0.1, 0.1), nokta(0.9, 0.95));
    break;
  case Simge::disariAc:
    p.drawPolyline(QPolygonF{nokta(0.45, 0.1), nokta(0.1, 0.1), nokta(0.1, 0.9), nokta(0.9, 0.9), nokta(0.9, 0.55)});
    p.drawLine(nokta(0.45, 0.55), nokta(0.92, 0.08));
    p.drawPolyline(QPolygonF{nokta(0.62, 0.08), nokta(0.92, 0.08), nokta(0.92, 0.38)});
    break;
  case Simge::goz: {
    QPainterPath yol(nokta(0.0, 0.5));
    // A quadratic curve goes halfway to its control point: the lids reach (0.5 + 2 * 0.05 + 0.5) /
    // 4 = 0.275 and 0.725, not 0.05 and 0.95, which leaves the pupil, 0.36 to 0.64, clear of them.
    yol.quadTo(nokta(0.5, 0.05), nokta(1.0, 0.5));
    yol.quadTo(nokta(0.5, 0.95), nokta(0.0, 0.5));
    p.drawPath(yol);
    p.drawEllipse(m, r.width() * 0.14, r.height() * 0.14);
    break;
  }
  case Simge::kilitAcik:
  case Simge::kilit:
    p.drawRoundedRect(QRectF(nokta(0.15, 0.45), nokta(0.85, 0.98)), w * 0.06, w * 0.06);
    // Closed, the shackle is centred on 0.5 like the body. Open, it is shifted right by 0.22 and
    // up by 0.05, so its right leg at 0.94 hangs outside the body's edge at 0.85.
    if (s == Simge::kilit)
      p.drawArc(QRectF(nokta(0.28, 0.05), nokta(0.72, 0.8)), 0, 180 * 16);
    else
      p.drawArc(QRectF(nokta(0.5, 0.0), nokta(0.94, 0.75)), 0, 180 * 16);
    p.drawLine(nokta(0.5, 0.65), nokta(0.5, 0.78));
    break;
  // geriAl mirrored, each x becoming 1 - x: the arrow meets the arc's end at 0.85 instead of 0.15.
  // Both arrow strokes start from that end, so arc and arrow must move together.
  case Simge::ileriAl:
    p.drawArc(QRectF(nokta(0.05, 0.25), nokta(0.85, 0.95)), 0, 180 * 16);
    p.drawLine(nokta(0.85, 0.6), nokta(0.98, 0.42));
    p.drawLine(nokta(0.85, 0.6), nokta(0.67, 0.47));
    break;
  case Simge::el:
    for (int i = 0; i < 4; ++i)
      p.drawLine(nokta(0.3 + i * 0.14, 0.55), nokta(0.3 + i * 0.14, 0.12 + (i == 0 || i == 3 ? 0.12 : 0)));
    p.drawLine(nokta(0.3, 0.55), nokta(0.12, 0.42));
    p.drawPolyline(QPolygonF{nokta(0.3, 0.55), nokta(0.3, 0.75), nokta(0.45, 0.95), nokta(0.72, 0.95),
                             nokta(0.72, 0.55)});
    break;
  case Simge::dondur:
    // From twelve o'clock counter-clockwise to three, leaving the upper right quarter open; the
    // arrowhead's tip sits on the arc's start at (0.5, 0.12) and points into that gap.
    p.drawArc(QRectF(nokta(0.12, 0.12), nokta(0.88, 0.88)), 90 * 16, 270 * 16);
    p.drawPolyline(QPolygonF{nokta(0.38, 0.0), nokta(0.5, 0.12), nokta(0.38, 0.24)});
    break;
  case Simge::kirp:
    p.drawPolyline(QPolygonF{nokta(0.25, 0.0), nokta(0.25, 0.75), nokta(1.0, 0.75)});
    p.drawPolyline(QPolygonF{nokta(0.0, 0.25), nokta(0.75, 0.25), nokta(0.75, 1.0)});
    break;
  case Simge::daire:
    p.drawEllipse(m, r.width() * 0.42, r.height() * 0.42);
    break;
  case Simge::cizgi:
    p.drawLine(nokta(0.05, 0.5), nokta(0.95, 0.5));
    break;
  case Simge::okSag:
    p.drawLine(nokta(0.05, 0.5), nokta(0.95, 0.5));
    p.drawPolyline(QPolygonF{nokta(0.65, 0.2), nokta(0.95, 0.5), nokta(0.65, 0.8)});
    break;
  case Simge::metin:
    p.drawRect(QRectF(nokta(0.0, 0.15), nokta(1.0, 0.85)));
    p.drawLine(nokta(0.25, 0.35), nokta(0.75, 0.35));
    p.drawLine(nokta(0.5, 0.35), nokta(0.5, 0.68));
    break;
  case Simge::filtre:
    p.drawEllipse(QRectF(nokta(0.05, 0.05), nokta(0.65, 0.65)));
    p.drawEllipse(QRectF(nokta(0.35, 0.05), nokta(0.95, 0.65)));
    p.drawEllipse(QRectF(nokta(0.2, 0.35), nokta(0.8, 0.95)));
    break;
  case Simge::sihirDegnegi:
    p.drawLine(nokta(0.05, 0.95), nokta(0.62, 0.38));
    p.drawLine(nokta(0.75, 0.05), nokta(0.75, 0.3));
    p.drawLine(nokta(0.62, 0.18), nokta(0.88, 0.18));
    p.drawLine(nokta(0.92, 0.45), nokta(0.92, 0.6));
    p.drawLine(nokta(0.85, 0.52), nokta(1.0, 0.52));
    break;
  case Simge::kaydiricilar:
    for (int i = 0; i < 3; ++i) {
      const qreal y = 0.2 + i * 0.3, x = i == 1 ? 0.65 : 0.3;
      p.drawLine(nokta(0.0, y), nokta(1.0, y));
      p.setBrush(renk);
      p.drawEllipse(nokta(x, y), w * 0.07, w * 0.07);
      p.setBrush(Qt::NoBrush);
    }
    break;
  case Simge::kalinlik:
    for (int i = 0; i < 3; ++i) {
      QPen k = kalem;
      // At a width of 24 the three lines are 0.96, raised to 1, then 2.16 and 3.36. The copy of
      // kalem keeps the colour and round caps.
      k.setWidthF(std::max<qreal>(1.0, w * (0.04 + i * 0.05)));
      p.setPen(k);
      p.drawLine(nokta(0.05, 0.2 + i * 0.3), nokta(0.95, 0.2 + i * 0.3));
    }
    break;
  }
  p.restore();
}

// Drawn at twice the pixels and marked as such, so it stays sharp on screens scaled up to 2: size
// 16 makes a pixmap of 32, yet the painter still works in units of 16.
QIcon simgeIkonu(Simge s, int boyut, const QColor &renk) {
  QPixmap pm(boyut * 2, boyut * 2);
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  simgeCiz(p, s, QRectF(0, 0, boyut, boyut), renk);
  return QIcon(pm);
}

namespace {

// Keeps a widget's icon in the colour of the theme: a child of the widget, filtering its
// palette and style changes.
class SimgeBoyayici : public QObject {
public:
  // Being a child ties its life to the widget: it is destroyed with it, and boyayici() can find it
  // among the children.
  SimgeBoyayici(QWidget *w, std::function<void(const QIcon &, int)> koy) : QObject(w), w_(w), koy_(std::move(koy)) {
    w->installEventFilter(this);
  }
  void ayarla(IkonCizici ciz, int boyut, SimgeRengi renk) {
    ciz_ = std::move(ciz);
    boyut_ = boyut;
    renk_ = std::move(renk);
    boya();
  }
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == w_ && (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange))
      boya();
    return false;
  }

private:
  void boya() {
    // The filter is installed in the constructor, before ayarla() has run; calling an empty
    // std::function would throw.
    if (ciz_ && renk_)
      koy_(ciz_(renk_(*w_)), boyut_);
  }
  QWidget *w_;
  std::function<void(const QIcon &, int)> koy_;
  IkonCizici ciz_;
  int boyut_ = 0;
  SimgeRengi renk_;
};

// Gives a widget its one helper. When there already is one, the new koy is dropped and the old
// kept; that works because koy depends on the widget alone, while drawing, size and colour come
// through ayarla().
SimgeBoyayici *boyayici(QWidget *w, std::function<void(const QIcon &, int)> koy) {
  for (QObject *c : w->children())
    if (auto *b = dynamic_cast<SimgeBoyayici *>(c))
      return b;
  return new SimgeBoyayici(w, std::move(koy));
}

// Keeps a widget's own style sheet in the colours of the theme, like SimgeBoyayici its
// icon. A theme switch sets the application's palette (children get a palette change;
// Qt 6.4 gives none to a top-level widget) and then its style sheet, which sends every
// widget, top-level ones too, a style change: by then the theme is the new one.
class StilBoyayici : public QObject {
public:
  explicit StilBoyayici(QWidget *w) : QObject(w), w_(w) { w->installEventFilter(this); }
  void ayarla(StilYapici stil) {
    stil_ = std::move(stil);
    koy();
  }
  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == w_ && (e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange))
      koy();
    return false;
  }

private:
  void koy() {
    if (koyuyor_ || !stil_)
      return;
    const QString yeni = stil_();
    // An unchanged sheet is not set again, as that would restyle the widget and its children for
    // nothing; the second event of one theme switch can end here.
    if (yeni == w_->styleSheet())
      return;
    koyuyor_ = true; // setting it sends the widget a style change of its own
    w_->setStyleSheet(yeni);
    koyuyor_ = false;
  }
  QWidget *w_;
  StilYapici stil_;
  bool koyuyor_ = false;
};

} // namespace

void temaliStil(QWidget *w, StilYapici stil) {
  // The loop stores failed casts too, so b is null after it unless the break was taken. Reusing
  // the found helper matters: two of them would keep replacing each other's sheet.
  StilBoyayici *b = nullptr;
  for (QObject *c : w->children())
    if ((b = dynamic_cast<StilBoyayici *>(c)))
      break;
  if (!b)
    b = new StilBoyayici(w);
  b->ayarla(std::move(stil));
}

// The role is a pointer to a member of RenkSemasi, resolved against SakinYuzey::gecerli() on each
// call; a stored QColor would stay with the old theme.
SimgeRengi temaRengi(QColor RenkSemasi::*rol) {
  return [rol](const QWidget &) { return SakinYuzey::gecerli().renkler.*rol; };
}

SimgeRengi paletRengi(QPalette::ColorRole rol) {
  return [rol](const QWidget &w) { return w.palette().color(rol); };
}

// A button keeps the QIcon and picks the pixmap by its own iconSize, so the size passed on is an
// unused 0.
void temaliIkon(QAbstractButton *dugme, IkonCizici ciz, SimgeRengi renk) {
  boyayici(dugme, [dugme](const QIcon &i, int) { dugme->setIcon(i); })->ayarla(std::move(ciz), 0, std::move(renk));
}

// A label holds a pixmap, not an icon, so the size is needed here. It reaches the lambda as b from
// ayarla() instead of being captured, so a later call with another size takes effect even on a
// reused helper.
void temaliIkon(QLabel *etiket, IkonCizici ciz, int boyut, SimgeRengi renk) {
  boyayici(etiket, [etiket](const QIcon &i, int b) {
    etiket->setPixmap(i.pixmap(b, b));
  })->ayarla(std::move(ciz), boyut, std::move(renk));
}

// boyut sets how large the drawing is made, not the button's iconSize; QIcon does not enlarge a
// drawing that is smaller than the size asked for.
void temaliSimge(QAbstractButton *dugme, Simge s, int boyut, SimgeRengi renk) {
  temaliIkon(dugme, [s, boyut](const QColor &c) { return simgeIkonu(s, boyut, c); }, std::move(renk));
}

void temaliSimge(QLabel *etiket, Simge s, int boyut, SimgeRengi renk) {
  temaliIkon(etiket, [s, boyut](const QColor &c) { return simgeIkonu(s, boyut, c); }, boyut, std::move(renk));
}

} // namespace kavilo
