// Peer previews decoded with bounds: text that is not strict Base64, 64 KiB of "A", a
// picture that claims 60000 × 60000 or one that is no picture give nothing; a real small
// JPEG comes back blurred, and a large one no larger than 512 pixels. A worker's picture
// is handed over in the form a pixmap keeps without a copy.

#include "ekranlar/iletisim/iletisim_onizleme.h"

#include "ekranlar/png_basligi.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QString _jpeg(int w, int h) {
  QImage r(w, h, QImage::Format_RGB32);
  r.fill(Qt::white);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w / 2; ++x)
      r.setPixel(x, y, qRgb(0, 0, 0));
  QByteArray b;
  QBuffer tampon(&b);
  tampon.open(QIODevice::WriteOnly);
  r.save(&tampon, "JPEG", 90);
  return QString::fromLatin1(b.toBase64());
}

TEST(IletisimOnizleme, SinirlarDisindaHicbirSey) {
  EXPECT_TRUE(onizlemeCoz(QStringLiteral("!!"), 3).isNull());
  EXPECT_TRUE(onizlemeCoz(QString(64 * 1024, u'A'), 3).isNull());
  EXPECT_TRUE(onizlemeCoz({}, 3).isNull());
  EXPECT_TRUE(onizlemeCoz(QString::fromLatin1(test::devPngBasligi(60000, 60000).toBase64()), 3).isNull());
  EXPECT_TRUE(onizlemeCoz(QString(kOnizlemeMetinSiniri + 4, u'A'), 3).isNull());
  // A valid preview with a character Base64 does not have in the middle.
  QString bozuk = _jpeg(32, 24);
  bozuk.insert(8, u'*');
  EXPECT_TRUE(onizlemeCoz(bozuk, 3).isNull());
}

TEST(IletisimOnizleme, GecerliOnizlemeBulanikVeSinirli) {
  const QImage r = onizlemeCoz(_jpeg(32, 24), 3);
  ASSERT_FALSE(r.isNull());
  EXPECT_EQ(r.size(), QSize(32, 24));
  // The sharp black/white edge is softened: the pixel beside it is neither.
  const int gri = qGray(r.pixel(16, 12));
  EXPECT_GT(gri, 30);
  EXPECT_LT(gri, 225);
  const QImage buyuk = onizlemeCoz(_jpeg(2000, 1000), 3);
  ASSERT_FALSE(buyuk.isNull());
  EXPECT_LE(std::max(buyuk.width(), buyuk.height()), kOnizlemeKenar);
}

// Opaque pictures become RGB32 and others premultiplied ARGB32, their colours kept; the
// UI thread's QPixmap::fromImage then shares the worker's pixels instead of copying them.
TEST(IletisimOnizleme, PixmapBicimindeRenkleriKoruyupKopyasizVerilir) {
  const auto yap = [](QImage::Format bicim, bool saydamNokta) {
    QImage r(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x)
        r.setPixel(x, y, qRgb(20 * x, 30 * y, 90));
    if (saydamNokta)
      r.setPixel(4, 3, qRgba(10, 20, 30, 40));
    return r.convertToFormat(bicim);
  };
  struct Durum {
    const char *ad;
    QImage resim;
    QImage::Format beklenen;
  };
  const Durum durumlar[] = {
      {"RGB32", yap(QImage::Format_RGB32, false), QImage::Format_RGB32},
      {"opak ARGB32", yap(QImage::Format_ARGB32, false), QImage::Format_RGB32},
      {"opak önçarpımlı", yap(QImage::Format_ARGB32_Premultiplied, false), QImage::Format_RGB32},
      {"gri", yap(QImage::Format_Grayscale8, false), QImage::Format_RGB32},
      {"RGB888", yap(QImage::Format_RGB888, false), QImage::Format_RGB32},
      {"bir saydam nokta", yap(QImage::Format_ARGB32, true), QImage::Format_ARGB32_Premultiplied},
      {"önçarpımlı saydam", yap(QImage::Format_ARGB32_Premultiplied, true), QImage::Format_ARGB32_Premultiplied},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const QImage r = pixmapBiciminde(d.resim);
    EXPECT_EQ(r.format(), d.beklenen);
    ASSERT_EQ(r.size(), d.resim.size());
    // Opaque pixels exactly; others as premultiplying rounds them.
    const QImage beklenen = d.resim.convertToFormat(d.beklenen);
    for (int y = 0; y < r.height(); ++y)
      for (int x = 0; x < r.width(); ++x)
        ASSERT_EQ(r.pixel(x, y), beklenen.pixel(x, y)) << x << "," << y;
    if (d.beklenen == QImage::Format_RGB32) {
      EXPECT_EQ(r.pixel(1, 1), d.resim.pixel(1, 1));
    }
    const QPixmap pm = QPixmap::fromImage(r);
    EXPECT_EQ(pm.toImage().constBits(), r.constBits());
  }
  EXPECT_TRUE(pixmapBiciminde(QImage()).isNull());
}

} // namespace
