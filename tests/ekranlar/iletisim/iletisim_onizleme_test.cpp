// Peer previews decoded with bounds: text that is not strict Base64, 64 KiB of "A", a
// picture that claims 60000 × 60000 or one that is no picture give nothing; a real small
// JPEG comes back blurred, and a large one no larger than 512 pixels.

#include "ekranlar/iletisim/iletisim_onizleme.h"

#include "ekranlar/png_basligi.h"

#include <QBuffer>
#include <QImage>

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

} // namespace
