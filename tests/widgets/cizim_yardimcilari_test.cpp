// The soft shadows' blur: the bytes of three plain box passes (along the rows, then the
// columns, pixels outside the picture counting as 0), whatever shortcut it takes.

#include "destek/maske_farki.h"
#include "widgets/cizim_yardimcilari.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

using namespace kavilo;
using kavilo::test::maskeYap;

namespace {

// One box pass of half-width r, each pixel read afresh from the line as it was.
QImage kutuGecisi(const QImage &m, int r, bool yatay) {
  QImage sonuc(m.size(), QImage::Format_Alpha8);
  const int g = m.width(), y = m.height(), pencere = 2 * r + 1;
  for (int j = 0; j < y; ++j)
    for (int i = 0; i < g; ++i) {
      int toplam = 0;
      for (int d = -r; d <= r; ++d) {
        const int x = yatay ? i + d : i, h = yatay ? j : j + d;
        if (x >= 0 && x < g && h >= 0 && h < y)
          toplam += m.constScanLine(h)[x];
      }
      sonuc.scanLine(j)[i] = static_cast<uchar>((toplam + pencere / 2) / pencere);
    }
  return sonuc;
}

// The reference: the box sizes whose three passes approximate a Gaussian of sigma.
QImage duzBulaniklik(QImage m, double sigma) {
  m = m.convertToFormat(QImage::Format_Alpha8);
  const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  int alt = static_cast<int>(std::floor(ideal));
  if (alt % 2 == 0)
    --alt;
  const double kac = std::round((12.0 * sigma * sigma - 3.0 * alt * alt - 12.0 * alt - 9.0) / (-4.0 * alt - 4.0));
  for (int i = 0; i < 3; ++i) {
    const int r = ((i < kac ? alt : alt + 2) - 1) / 2;
    if (r <= 0)
      continue;
    m = kutuGecisi(kutuGecisi(m, r, true), r, false);
  }
  return m;
}

struct Durum {
  const char *ad;
  QImage maske;
  double sigma;
};

} // namespace

// A home cover's shadow and smaller ones (straight sides that the blur may take once), an
// ellipse and a dot beside a box (no straight run), a picture that is not Alpha8 yet, and
// a blur wider than the picture.
TEST(AlfaBulaniklastir, DuzKutuGecisleriyleAyniBaytlar) {
  const auto kutu = [](QSize boyut, QRectF r, qreal yaricap, QImage::Format bicim = QImage::Format_Alpha8) {
    return maskeYap(boyut, bicim, [=](QPainter &p) { p.drawRoundedRect(r, yaricap, yaricap); });
  };
  const Durum durumlar[] = {
      {"kapak", kutu({1262, 330}, QRectF(11, 11, 1240, 308), 22), widgets::bulaniklikSigmasi(12)},
      {"küçük kart", kutu({300, 140}, QRectF(9, 9, 282, 122), 16), widgets::bulaniklikSigmasi(8)},
      {"kesirli", kutu({211, 97}, QRectF(6.4, 5.6, 198.3, 85.1), 10), 3.3},
      {"elips", maskeYap({180, 120}, QImage::Format_Alpha8, [](QPainter &p) { p.drawEllipse(QRectF(20, 20, 140, 80)); }),
       4},
      {"nokta", maskeYap({240, 120}, QImage::Format_Alpha8,
                         [](QPainter &p) {
                           p.drawRect(QRectF(20, 20, 200, 80));
                           p.drawRect(QRectF(119, 10, 2, 2));
                         }),
       5},
      {"ARGB", kutu({200, 90}, QRectF(10, 10, 180, 70), 12, QImage::Format_ARGB32_Premultiplied), 4},
      {"geniş bulanıklık", kutu({40, 30}, QRectF(5, 5, 30, 20), 6), 14},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    QImage sonuc = d.maske;
    widgets::alfaBulaniklastir(sonuc, d.sigma);
    EXPECT_EQ(sonuc.format(), QImage::Format_Alpha8);
    EXPECT_EQ(test::ilkMaskeFarki(sonuc, duzBulaniklik(d.maske, d.sigma)), "");
  }
}

// A shadow painted without the pixmap cache (as a worker paints it) has the pixels of the
// cached one, at 1× and 2×, for a box, a pill and a spread shadow with an offset.
TEST(GolgeCiz, OnbelleksizOnbellekliyleAyniPikseller) {
  struct Durum {
    QRectF kutu;
    qreal yaricap;
    widgets::Golge golge;
  };
  const Durum durumlar[] = {
      {QRectF(16, 16, 120, 80), 18, {QColor(0, 0, 0, 26), QPointF(0, 2), 6, 0}},
      {QRectF(20, 12, 90, 30), 15, {QColor(0, 0, 0, 89), QPointF(0, 0), 10, 0}},
      {QRectF(24, 24, 60, 60), 8, {QColor(20, 40, 200, 120), QPointF(3, 4), 4, 2}},
  };
  for (const Durum &d : durumlar)
    for (const qreal dpr : {1.0, 2.0}) {
      SCOPED_TRACE(std::to_string(d.kutu.width()) + "@" + std::to_string(dpr));
      const auto boya = [&](bool onbellekli) {
        QImage r((QSizeF(180, 140) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        r.setDevicePixelRatio(dpr);
        r.fill(Qt::transparent);
        QPainter p(&r);
        p.setRenderHint(QPainter::Antialiasing);
        widgets::golgeCiz(p, d.kutu, d.yaricap, d.golge, onbellekli);
        p.end();
        return r;
      };
      const QImage onbellekli = boya(true), onbelleksiz = boya(false);
      // The shadow reached the picture at all (under the box's middle).
      const QPointF orta = d.kutu.center() * dpr;
      EXPECT_NE(qAlpha(onbellekli.pixel(orta.toPoint())), 0);
      EXPECT_EQ(onbelleksiz, onbellekli);
    }
}
