// Thumbnails and medium images made from generated files: orientation, transparency,
// sizes of both decoding paths, PDFs, broken and hostile input, reuse, forced redo and
// key names.

#include "cekirdek/kripto.h"
#include "destek/test_ortami.h"
#include "turev/goruntu_onbellegi.h"
#include "turev/kucuk_resim_servisi.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// 32 lower-case hex digits are the form that dosyaAdiAnahtari passes through unchanged, so the
// tests can predict the path as key plus .jpg.
const QString kAnahtar = u"0123456789abcdef0123456789abcdef"_qs;

QImage oku(const QString &yol) { return QImage(yol); }

// The alpha channel of ARGB32 is what lets the transparent PNG below be made here too. The check
// is an EXPECT because an ASSERT can't be used in a function that returns a value.
QString resimYaz(const QTemporaryDir &d, const QString &ad, QSize boyut, QColor renk, const char *bicim) {
  QImage r(boyut, QImage::Format_ARGB32);
  r.fill(renk);
  const QString yol = d.filePath(ad);
  EXPECT_TRUE(r.save(yol, bicim));
  return yol;
}

// Sets the EXIF orientation in a file that already exists. The metadata is read before it is
// changed, so that writing it back keeps the other entries. The cast matters: Exiv2 picks the
// stored type from the C++ type, and orientation is a 16-bit unsigned value.
void yonelimYaz(const QString &yol, int yon) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto resim = Exiv2::ImageFactory::open(QFile::encodeName(yol).toStdString());
  ASSERT_TRUE(resim.get());
  resim->readMetadata();
  resim->exifData()["Exif.Image.Orientation"] = uint16_t(yon);
  resim->writeMetadata();
#pragma GCC diagnostic pop
}

} // namespace

TEST(KucukResimServisi, ResimlerYonelimSaydamlikVeBoyutlar) {
  GeciciEv ev;
  QTemporaryDir d;
  KucukResimServisi s;
  // A 4000×3000 photo taken in portrait (EXIF orientation 6): an upright 360×480 thumbnail.
  const QString foto = resimYaz(d, u"foto.jpg"_qs, {4000, 3000}, Qt::darkGreen, "JPG");
  // The tag has to be in the file before the first request, as a later request under the same key
  // would only return the finished thumbnail.
  yonelimYaz(foto, 6);
  const QString t1 = tamamla(s.uret(foto, u"resim"_qs, kAnahtar));
  ASSERT_FALSE(t1.isEmpty());
  EXPECT_EQ(t1, KucukResimServisi::thumbKlasoru() + u'/' + kAnahtar + u".jpg"_qs);
  EXPECT_EQ(QImageReader(t1).size(), QSize(360, 480));
  EXPECT_EQ(QImageReader(t1).format(), QByteArray("jpeg"));

  // Transparent pixels are laid over white; a small image keeps its size.
  const QString png = resimYaz(d, u"saydam.png"_qs, {300, 200}, QColor(0, 0, 0, 0), "PNG");
  const QString t2 = tamamla(s.uret(png, u"resim"_qs, u"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"_qs));
  ASSERT_FALSE(t2.isEmpty());
  const QImage k = oku(t2);
  EXPECT_EQ(k.size(), QSize(300, 200));
  // The source pixels are black with zero alpha, so dropping the alpha without a white ground
  // would give a grey value near 0. The limit of 250 leaves room for JPEG loss.
  EXPECT_GT(qGray(k.pixel(150, 100)), 250);

  // The codec path resizes to exactly 480 on the longer side.
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QImage codec;
  // Unlike uret, which left this same 300×200 picture at its size, this path also enlarges: 480 /
  // 300 is 1.6, and 200 × 1.6 is 320.
  codec.loadFromData(KucukResimServisi::resimIsleIzole(f.readAll(), 480));
  EXPECT_EQ(codec.size(), QSize(480, 320));

  // Medium image: 1280 on the longer side, remade only when the source is newer.
  const QString orta = tamamla(s.ortaUret(foto, kAnahtar));
  ASSERT_FALSE(orta.isEmpty());
  // The upright photo is 3000×4000, and 1280 / 4000 is 0.32, which gives 960×1280.
  EXPECT_EQ(QImageReader(orta).size(), QSize(960, 1280));
  QFile::remove(orta);
  QFile(orta).open(QIODevice::WriteOnly); // an empty newer file is reused as it is
  EXPECT_EQ(tamamla(s.ortaUret(foto, kAnahtar)), orta);
  // Still empty means that the call returned the path without writing; a remade image would have
  // filled the file.
  EXPECT_EQ(QFileInfo(orta).size(), 0);
  {
    // ReadWrite opens the file without truncating it, which setFileTime needs. One day back makes
    // it older than the photo, and the block closes the handle before the next request.
    QFile eski(orta);
    ASSERT_TRUE(eski.open(QIODevice::ReadWrite));
    ASSERT_TRUE(eski.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(tamamla(s.ortaUret(foto, kAnahtar)), orta);
  EXPECT_GT(QFileInfo(orta).size(), 0) << "older than its source: made again";
}

TEST(KucukResimServisi, KotuGirdiBosSonucVeEskiThumbKorunur) {
  GeciciEv ev;
  QTemporaryDir d;
  KucukResimServisi s;
  const QString bos = d.filePath(u"bos.jpg"_qs);
  QFile(bos).open(QIODevice::WriteOnly);
  const QString bozuk = d.filePath(u"bozuk.png"_qs);
  {
    // The block closes the file, so the header is on disk before the service reads it.
    QFile f(bozuk);
    f.open(QIODevice::WriteOnly);
    // A PNG header that declares 100000 × 100000 pixels, then nothing.
    f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a008060000001f15c489"));
  }
  // No bytes, a header without image data and a missing file must all end in an empty result. They
  // share one key, so a single check afterwards covers the three.
  for (const QString &yol : {bos, bozuk, d.filePath(u"yok.jpg"_qs)})
    EXPECT_TRUE(tamamla(s.uret(yol, u"resim"_qs, u"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"_qs)).isEmpty())
        << yol.toStdString();
  EXPECT_FALSE(QFileInfo::exists(KucukResimServisi::thumbKlasoru() + u"/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.jpg"_qs));

  // An existing thumbnail is reused without decoding; a failed redo keeps it whole.
  const QString iyi = resimYaz(d, u"iyi.jpg"_qs, {800, 600}, Qt::red, "JPG");
  const QString t = tamamla(s.uret(iyi, u"resim"_qs, kAnahtar));
  ASSERT_FALSE(t.isEmpty());
  // The bytes are kept now, to be compared after the failed redo.
  const QByteArray once = [&] {
    QFile f(t);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  // Reuse depends on the key alone: the source is the broken file here, yet the good thumbnail
  // comes back.
  EXPECT_EQ(tamamla(s.uret(bozuk, u"resim"_qs, kAnahtar)), t);
  // The last argument forces a new decode. It fails and the result is empty, while the file under
  // the key must stay as it was.
  EXPECT_TRUE(tamamla(s.uret(bozuk, u"resim"_qs, kAnahtar, true)).isEmpty());
  QFile f(t);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), once);
  // The filter matches .jpg anywhere in a name, so a leftover such as x.yeni.jpg would raise the
  // count above one.
  EXPECT_TRUE(QDir(KucukResimServisi::thumbKlasoru()).entryList(QDir::Files).filter(u".jpg"_qs).size() == 1)
      << "no temporary file is left behind";
}

TEST(KucukResimServisi, AnahtarDosyaAdiVeAyniAnahtaraEsZamanliIstek) {
  EXPECT_EQ(KucukResimServisi::dosyaAdiAnahtari(kAnahtar), kAnahtar);
  // A climbing path, a name with a colon and slashes, and upper-case hex are not taken as file
  // names: the SHA-256 of the UTF-8 text stands in for them. Upper case counts as a different form
  // even though the digits are the same.
  for (const QString &kotu :
       {u"../../etc/passwd"_qs, u"gezgin:/ev/a.jpg"_qs, u"0123456789ABCDEF0123456789ABCDEF"_qs, u""_qs}) {
    const QString ad = KucukResimServisi::dosyaAdiAnahtari(kotu);
    EXPECT_EQ(ad, kripto::sha256Hex(kotu.toUtf8()));
    EXPECT_FALSE(ad.contains(u'/'));
  }
  GeciciEv ev;
  QTemporaryDir d;
  const QString foto = resimYaz(d, u"a.jpg"_qs, {2000, 1000}, Qt::blue, "JPG");
  // Two separate services show that the agreement doesn't rest on the state of one object. Both
  // requests are made before either result is awaited, so they can overlap on one target file.
  KucukResimServisi s1, s2;
  auto g1 = s1.uret(foto, u"resim"_qs, u"../kacak"_qs);
  auto g2 = s2.uret(foto, u"resim"_qs, u"../kacak"_qs);
  const QString a = tamamla(std::move(g1));
  const QString b = tamamla(std::move(g2));
  EXPECT_EQ(a, b);
  // The key begins with ../, but the file must still lie directly in the thumbnail folder.
  EXPECT_EQ(QFileInfo(a).absolutePath(), KucukResimServisi::thumbKlasoru());
  EXPECT_EQ(QImageReader(a).size(), QSize(480, 240));
}

TEST(KucukResimServisi, PdfIlkSayfasi) {
  GeciciEv ev;
  QTemporaryDir d;
  const QString pdf = d.filePath(u"belge.pdf"_qs);
  {
    // The painter is destroyed before the writer it draws on, and both before the block ends; only
    // then is the PDF complete and ready to be read.
    QPdfWriter yazici(pdf);
    yazici.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&yazici);
    p.setFont(QFont(u"Sans"_qs, 40));
    p.drawText(QRect(0, 0, yazici.width(), yazici.height() / 3), Qt::AlignCenter, u"Kavilo"_qs);
  }
  KucukResimServisi s;
  const QString t = tamamla(s.uret(pdf, u"dokuman"_qs, kAnahtar));
  ASSERT_FALSE(t.isEmpty());
  const QImage k = oku(t);
  EXPECT_EQ(k.width(), 480);
  // A4 is 210×297 mm, so a page 480 wide is about 679 high. Pages are sized by width, like videos.
  EXPECT_NEAR(double(k.height()) / k.width(), 297.0 / 210.0, 0.01);
  // The text fills only the top third, so the lower left corner shows the bare page.
  EXPECT_GT(qGray(k.pixel(5, k.height() - 5)), 250) << "white page";
  QFile bozuk(d.filePath(u"bozuk.pdf"_qs));
  bozuk.open(QIODevice::WriteOnly);
  bozuk.write("%PDF-1.4 bozuk");
  bozuk.close();
  EXPECT_FALSE(tamamla(KucukResimServisi::pdfIlkSayfaJpeg(bozuk.fileName(), 480)));
}

// A rewritten thumbnail must not be drawn from any decode width held before.
TEST(GoruntuOnbellegi, AtmakHerGenisligiDusurur) {
  // The cache is shared by the whole process, so it is emptied here and again at the end to keep
  // entries from leaking between tests.
  goruntu_onbellegi::temizle();
  QPixmap p(8, 8);
  p.fill(Qt::red);
  const QString yol = QStringLiteral("/tmp/a.jpg");
  const QString diger = QStringLiteral("/tmp/b.jpg");
  for (int g : {0, 120, 240, 333})
    goruntu_onbellegi::ekle(yol, g, p);
  // The same width under another path: a drop that went by width instead of path would remove this
  // one too.
  goruntu_onbellegi::ekle(diger, 240, p);
  QPixmap bulunan;
  // Proves that an entry was there before the drop; without it, the failed lookups below would say
  // nothing.
  ASSERT_TRUE(goruntu_onbellegi::bul(yol, 333, &bulunan));

  // This drop goes through the service, while the one further down calls the cache directly; both
  // must clear the path.
  KucukResimServisi::goruntuOnbellegindenAt(yol);
  for (int g : {0, 120, 240, 333})
    EXPECT_FALSE(goruntu_onbellegi::bul(yol, g, &bulunan)) << g;
  EXPECT_TRUE(goruntu_onbellegi::bul(diger, 240, &bulunan));

  // Adding again after the drop is remembered again.
  goruntu_onbellegi::ekle(yol, 512, p);
  goruntu_onbellegi::at(yol);
  EXPECT_FALSE(goruntu_onbellegi::bul(yol, 512, &bulunan));
  goruntu_onbellegi::temizle();
}
