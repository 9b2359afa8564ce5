#include "destek/maske_farki.h"
#include "tema/golge_maskesi.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

using namespace kavilo;

namespace {

QImage maskeYap(QSize boyut, const std::function<void(QPainter &)> &ciz) {
  return test::maskeYap(boyut, QImage::Format_Alpha8, ciz);
}

QImage kutu(QSize boyut, QRectF r, qreal yaricap) {
  return maskeYap(boyut, [=](QPainter &p) { p.drawRoundedRect(r, yaricap, yaricap); });
}

struct Durum {
  const char *ad;
  QImage maske;
  double sigma;
};

} // namespace

// The cut blur gives the whole blur's bytes: cards of the setup's sizes at whole and
// fractional scales, boxes whose straight run is just wide enough or too short, and masks
// whose middle is not one run (a dot in the side, an ellipse, a stripe), which must be
// blurred whole.
TEST(GolgeMaskesi, DilimliBulaniklikTamBulaniklikla) {
  const Durum durumlar[] = {
      {"kart", kutu({520, 260}, QRectF(13, 13, 494, 234), 30), 8.6},
      {"kart 1.25", kutu({655, 330}, QRectF(16, 16, 617.5, 292.5), 37.5), 10.75},
      {"kart 2", kutu({1040, 520}, QRectF(26, 26, 988, 468), 60), 17.2},
      {"kesirli kenar", kutu({300, 200}, QRectF(10.3, 9.7, 279.4, 180.6), 20), 5},
      {"koyu parıltı", kutu({400, 160}, QRectF(20, 20, 360, 120), 30.5), 10.4},
      {"dar kutu", kutu({90, 90}, QRectF(15, 15, 60, 60), 28), 4},
      {"sınırda", kutu({120, 60}, QRectF(10, 10, 100, 40), 5), 3},
      {"tek yön", kutu({600, 80}, QRectF(10, 10, 580, 60), 20), 3},
      {"küçük sigma", kutu({200, 100}, QRectF(5, 5, 190, 90), 10), 0.5},
      {"kenarda nokta",
       maskeYap({400, 200},
                [](QPainter &p) {
                  p.drawRoundedRect(QRectF(20, 20, 360, 160), 20, 20);
                  p.setBrush(Qt::black);
                  p.drawRect(QRectF(200, 20, 1, 1));
                  p.drawRect(QRectF(20, 100, 1, 1));
                }),
       6},
      {"elips", maskeYap({300, 200}, [](QPainter &p) { p.drawEllipse(QRectF(20, 20, 260, 160)); }), 6},
      {"şerit",
       maskeYap({300, 200},
                [](QPainter &p) {
                  for (int x = 20; x < 280; x += 6)
                    p.drawRect(QRectF(x, 20, 3, 160));
                }),
       4},
      {"dolu", maskeYap({100, 100}, [](QPainter &p) { p.drawRect(QRectF(0, 0, 100, 100)); }), 5},
      {"boş", maskeYap({100, 100}, [](QPainter &) {}), 5},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QImage tam = d.maske;
    golge::bulaniklastir(tam, d.sigma);
    const QImage dilimli = golge::dilimliBulaniklastir(d.maske, d.sigma);
    EXPECT_EQ(test::ilkMaskeFarki(tam, dilimli), "");
    EXPECT_EQ(dilimli.format(), d.maske.format());
  }
}

// The blur spreads a box into its margin and keeps its middle: a check that the
// reference the cut form is held to blurs at all.
TEST(GolgeMaskesi, BulaniklikKenaraYayilir) {
  QImage m = kutu({200, 120}, QRectF(40, 30, 120, 60), 10);
  golge::bulaniklastir(m, 6);
  EXPECT_EQ(m.constScanLine(60)[100], 255);
  EXPECT_GT(m.constScanLine(60)[36], 0);   // just outside the left side
  EXPECT_LT(m.constScanLine(60)[44], 255); // just inside it
  EXPECT_EQ(m.constScanLine(0)[0], 0);
}
