// HEIF/HEIC photos: the test encodes its own with libheif (x265), then the thumbnail
// service must read them although no Qt image plugin does.

#include "destek/test_ortami.h"
#include "turev/heif_okuyucu.h"
#include "turev/kucuk_resim_servisi.h"
#include "turev/turev_fikstur.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Copies the picture into a libheif image, encodes it as HEVC and writes the file. Any failing
// step returns false, and the smart pointers then free what was already allocated.
bool heicYaz(const QString &yol, const QImage &kaynak) {
  // Three bytes per pixel in R, G, B order, the layout of libheif's interleaved RGB plane.
  const QImage r = kaynak.convertToFormat(QImage::Format_RGB888);
  std::unique_ptr<heif_context, void (*)(heif_context *)> baglam(heif_context_alloc(), heif_context_free);
  heif_image *resimHam = nullptr;
  if (heif_image_create(r.width(), r.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &resimHam).code !=
      heif_error_Ok)
    return false;
  std::unique_ptr<heif_image, void (*)(const heif_image *)> resim(resimHam, heif_image_release);
  if (heif_image_add_plane(resim.get(), heif_channel_interleaved, r.width(), r.height(), 8).code != heif_error_Ok)
    return false;
  int adim = 0;
  uint8_t *hedef = heif_image_get_plane(resim.get(), heif_channel_interleaved, &adim);
  // Rows are copied one at a time because Qt and libheif may pad them differently; adim is the
  // plane's own row length.
  for (int y = 0; y < r.height(); ++y)
    std::memcpy(hedef + y * adim, r.constScanLine(y), size_t(r.width()) * 3);
  heif_encoder *kodlayiciHam = nullptr;
  if (heif_context_get_encoder_for_format(baglam.get(), heif_compression_HEVC, &kodlayiciHam).code != heif_error_Ok)
    return false;
  std::unique_ptr<heif_encoder, void (*)(heif_encoder *)> kodlayici(kodlayiciHam, heif_encoder_release);
  heif_encoder_set_lossy_quality(kodlayici.get(), 90);
  if (heif_context_encode_image(baglam.get(), resim.get(), kodlayici.get(), nullptr, nullptr).code != heif_error_Ok)
    return false;
  return heif_context_write_to_file(baglam.get(), QFile::encodeName(yol).constData()).code == heif_error_Ok;
}

// The top quarter is red and the rest blue, so a flipped picture or swapped colour channels would
// show.
QImage bantliResim(int g, int y) {
  QImage r(g, y, QImage::Format_RGB32);
  r.fill(QColor(40, 90, 200));
  QPainter p(&r);
  p.fillRect(0, 0, g, y / 4, QColor(220, 40, 40));
  return r;
}

} // namespace

TEST(Heif, KucukVeOrtaResimVeBozukDosya) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString foto = d.filePath(u"IMG_0001.HEIC"_qs);
  ASSERT_TRUE(heicYaz(foto, bantliResim(800, 600)));
  ASSERT_TRUE(heif::dosyaMi(foto));
  ASSERT_FALSE(heif::dosyaMi(d.filePath(u"yok.heic"_qs)));

  KucukResimServisi s;
  const QString t = tamamla(s.uret(foto, u"resim"_qs, u"0123456789abcdef0123456789abcdef"_qs));
  ASSERT_FALSE(t.isEmpty());
  const QImage k(t);
  // 800 × 600 times 0.6. The red band's 150 rows shrink to 90, so row 20 lies inside it and row
  // 300 well below.
  ASSERT_EQ(k.size(), QSize(480, 360));
  EXPECT_GT(qRed(k.pixel(240, 20)), 180) << "red band on top";
  EXPECT_GT(qBlue(k.pixel(240, 300)), 150) << "blue below";
  const QString orta = tamamla(s.ortaUret(foto, u"0123456789abcdef0123456789abcdef"_qs));
  ASSERT_FALSE(orta.isEmpty());
  // The medium picture keeps the source size, and reading it through QImageReader shows that Qt
  // itself can open the result.
  EXPECT_EQ(QImageReader(orta).size(), QSize(800, 600)) << "never enlarged";

  // A HEIF header over garbage: no thumbnail, no crash, nothing left behind.
  QByteArray bozuk("\0\0\0\x18"
                   "ftypheic\0\0\0\0mif1heic",
                   24);
  // The 24 bytes above form a complete ftyp box (0x18 is its length), so the file is recognised
  // and fails only when it is decoded.
  bozuk += QByteArray(4000, '\x5a');
  const QString kotu = d.filePath(u"bozuk.heic"_qs);
  ASSERT_TRUE(dosyaYaz(kotu, bozuk));
  EXPECT_TRUE(heif::dosyaMi(kotu));
  EXPECT_TRUE(heif::oku(kotu, 480).isNull());
  EXPECT_TRUE(tamamla(s.uret(kotu, u"resim"_qs, u"fedcba9876543210fedcba9876543210"_qs)).isEmpty());
  // Thumbnails are stored under the key passed to uret, so a failed run must leave no file of that
  // name.
  EXPECT_FALSE(QFileInfo::exists(KucukResimServisi::thumbKlasoru() + u"/fedcba9876543210fedcba9876543210.jpg"_qs));
}
