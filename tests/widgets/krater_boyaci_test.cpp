// The inset painter and the shell's rounded panel painted with it.

#include "destek/test_ortami.h"
#include "widgets/krater_boyaci.h"
#include "widgets/tema_renkleri.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(KraterBoyaci, SeritlerAlanaSigar) {
  KraterBoyaci k;
  struct Durum {
    QSizeF boyut;
    bool cokuk;
    qreal ust, alt, yan;
  };
  const Durum durumlar[] = {{{100, 10}, false, 5, 5, 8},
                            {{100, 40}, false, 12, 7, 8},
                            {{100, 40}, true, 16.8, 7, 8},
                            {{10, 40}, false, 12, 7, 5}};
  for (const auto &d : durumlar) {
    k.cokuk = d.cokuk;
    const auto s = k.seritler(d.boyut);
    EXPECT_DOUBLE_EQ(s.ust, d.ust);
    EXPECT_DOUBLE_EQ(s.alt, d.alt);
    EXPECT_DOUBLE_EQ(s.yan, d.yan);
  }
  KraterBoyaci b = k;
  EXPECT_FALSE(b.yenidenBoyamali(k));
  b.dolgu = QColor(Qt::red);
  EXPECT_TRUE(b.yenidenBoyamali(k));
}

TEST(KabukPaneli, DolguGolgeVeKenarYalnizYolunIcinde) {
  const SadeTema s = SadeTema::al(widgets::tema());
  QImage resim(100, 60, QImage::Format_ARGB32_Premultiplied);
  resim.fill(Qt::transparent);
  QPainterPath yol;
  yol.addRoundedRect(QRectF(0.5, 0.5, 79, 59), 18, 18);
  {
    QPainter p(&resim);
    p.setRenderHint(QPainter::Antialiasing);
    kabukPaneliCiz(p, yol, QSizeF(80, 60), s, QColor(Qt::red));
  }
  // Outside the path (the corner and right of it) nothing is painted.
  EXPECT_EQ(qAlpha(resim.pixel(1, 1)), 0);
  EXPECT_EQ(qAlpha(resim.pixel(90, 30)), 0);
  // The middle is the fill, the top edge darker by the inset shade.
  const QColor orta = resim.pixelColor(40, 30);
  EXPECT_EQ(orta, QColor(Qt::red));
  EXPECT_NE(resim.pixelColor(40, 3), orta);
  // The border runs along the path.
  EXPECT_NE(resim.pixelColor(40, 0), orta);
  EXPECT_GT(qAlpha(resim.pixel(40, 0)), 0);
}
