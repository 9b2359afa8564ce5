#include "destek/test_ortami.h"
#include "tema/sakin_yuzey.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QImage bosTuval() {
  QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  return img;
}

int koyuluk(const QImage &img, int x, int y) { return 255 - qGray(img.pixel(x, y)); }

} // namespace

// The light shadow falls below the box, fades with distance and leaves far pixels alone.
TEST(GolgeCizimi, AcikGolgeKutununAltinaDuser) {
  const Tema acik = SakinYuzey::acik(QColor::fromRgba(0xFF1E88E5));
  QImage img = bosTuval();
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF kutu(50, 40, 100, 60);
    SakinYuzey::kutuGolgesiCiz(p, kutu, 20, SakinYuzey::neonGolge(acik, 4));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(kutu, 20, 20);
  }
  EXPECT_TRUE(img.save(QDir(test::ciktiKlasoru()).filePath("tema_golge_acik.png")));
  const int hemenAlti = koyuluk(img, 100, 103), uzakAlti = koyuluk(img, 100, 118), ust = koyuluk(img, 100, 37);
  EXPECT_GT(hemenAlti, 10);
  EXPECT_GT(hemenAlti, uzakAlti);
  EXPECT_GT(hemenAlti, ust); // offset down
  EXPECT_EQ(koyuluk(img, 5, 5), 0);
  EXPECT_EQ(koyuluk(img, 100, 70), 0); // the box itself
}

// The dark glow has no offset: the same above and below; the border side strokes the edge.
TEST(GolgeCizimi, KoyuParlamaVeKenar) {
  const Tema koyu = SakinYuzey::koyu(QColor::fromRgba(0xFF1E88E5));
  QImage img(200, 160, QImage::Format_ARGB32_Premultiplied);
  img.fill(koyu.sade->zemin);
  const QRectF kutu(50, 40, 100, 60);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    SakinYuzey::kutuGolgesiCiz(p, kutu, 20, SakinYuzey::neonGolge(koyu, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(koyu.sade->yuzey);
    p.drawRoundedRect(kutu, 20, 20);
    SakinYuzey::kenarCiz(p, kutu, 20, SakinYuzey::kenar(koyu));
  }
  EXPECT_TRUE(img.save(QDir(test::ciktiKlasoru()).filePath("tema_golge_koyu.png")));
  const QColor zemin = koyu.sade->zemin;
  auto fark = [&](int x, int y) { return std::abs(qGray(img.pixel(x, y)) - qGray(zemin.rgb())); };
  EXPECT_GT(fark(100, 36), 0);
  EXPECT_NEAR(fark(100, 36), fark(100, 103), 2);
  EXPECT_EQ(fark(5, 5), 0);
  // The border: the primary colour at 0.35 shows on the edge, not in the middle.
  EXPECT_NE(img.pixel(100, 40), QColor(koyu.sade->yuzey).rgb());
  EXPECT_EQ(img.pixel(100, 70), QColor(koyu.sade->yuzey).rgb());
}
