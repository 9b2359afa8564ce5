/*
 * Checks how preview pictures are found inside files, first on bare byte blocks and name lists
 * through the gomulu functions, then on real files through gomuluOnizlemeCikar,
 * resimOnizlemeDecode and klasorAlbumKapagiTara. The file tests write their input into the
 * fixture's temporary folder, run the extraction, and measure the optional bytes that come back
 * with boyutu and jpegBicimi. Writing is asserted before anything is expected of the result, since
 * a file that was never written would also give no preview. Pictures get different sizes where
 * several could be chosen, so the measured size tells which one was taken.
 */
#include "turev/gomulu_onizleme.h"
#include "turev/gomulu_onizleme_bicim.h"
#include "turev/zip_okuyucu.h"

#include "destek/test_ortami.h"
#include "turev/turev_fikstur.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// A missing preview gives QSize(), which is invalid (-1 × -1), while bytes that QImage cannot
// decode give 0 × 0. A table row expecting {} therefore passes only when nothing was returned, not
// when broken bytes were.
QSize boyutu(const std::optional<QByteArray> &b) {
  if (!b)
    return {};
  return QImage::fromData(*b).size();
}

// A missing preview gives an empty array, which never equals the signature.
QByteArray jpegBicimi(const std::optional<QByteArray> &b) { return b ? b->left(3) : QByteArray(); }

// The start-of-image marker plus the first byte of the next marker, so it fits JPEGs whatever
// segment follows.
const QByteArray jpegImzasi("\xFF\xD8\xFF", 3);

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and may
// reuse file names.
class GomuluOnizleme : public ::testing::Test {
protected:
  QTemporaryDir klasor;
  // Only joins the path and creates nothing, so it can also name files and folders that must not
  // exist.
  QString yol(const QString &ad) const { return klasor.filePath(ad); }
};

} // namespace

// ---- byte and name rules ----

TEST(GomuluBicim, Id3EtiketBoyu) {
  struct Durum {
    QByteArray baslik;
    std::optional<qint64> beklenen;
  };
  // Each size byte counts for 7 bits, and the 10-byte header is added: 02 01 is 2 × 128 + 1 = 257,
  // giving 267. The explicit lengths are needed because the headers contain zero bytes, at which a
  // plain C string would end.
  const QList<Durum> durumlar{
      {QByteArray("ID3\x03\0\0\0\0\x02\x01", 10), 257 + 10},
      {QByteArray("ID3\x03\0\0\x7f\x7f\x7f\x7f", 10), 0x0FFFFFFF + 10},
      // Top bits are not masked: a broken writer's bytes give a larger length.
      {QByteArray("ID3\x03\0\0\xff\0\0\0", 10), (qint64(0xff) << 21) + 10},
      {QByteArray("ID2\x03\0\0\0\0\0\0", 10), std::nullopt},
      {QByteArray("ID3\x03\0", 5), std::nullopt},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(gomulu::id3EtiketBoyu(d.baslik), d.beklenen) << d.baslik.toHex().constData();
}

TEST(GomuluBicim, ResimTaramasi) {
  // The literal is split after E0 because a hex escape takes every hex digit that follows, and
  // "aa" would be read as part of it.
  const QByteArray jpegA("\xFF\xD8\xFF\xE0"
                         "aa"
                         "\xFF\xD9",
                         8);
  const QByteArray jpegB("\xFF\xD8\xFF\xE0"
                         "bb"
                         "\xFF\xD9",
                         8);
  const QByteArray png("\x89PNG\r\n\x1a\n"
                       "pp",
                       10);
  // Two pictures: from the first's start up to the last FF D9 of the block.
  const QByteArray iki = "xyz" + jpegA + "--" + jpegB + "tail";
  // The end is exclusive: 3 bytes of "xyz", 8 of the first picture, 2 dashes and 8 of the second
  // make 21, which leaves "tail" out.
  EXPECT_EQ(gomulu::resimTara(iki, 3), (gomulu::ResimAraligi{3, 3 + 8 + 2 + 8}));
  // A PNG runs to the end of the block.
  EXPECT_EQ(gomulu::resimTara("ab" + png + "zz", 4), (gomulu::ResimAraligi{2, 14}));
  // A JPEG without an end marker runs to the end.
  EXPECT_EQ(gomulu::resimTara(QByteArray("\0\xFF\xD8\xFF\x01\x02", 6), 3), (gomulu::ResimAraligi{1, 6}));
  EXPECT_FALSE(gomulu::resimTara("no picture here", 3));
  EXPECT_FALSE(gomulu::resimTara({}, 4));
  // FF D8 alone is not enough; the third signature byte must be there too.
  EXPECT_FALSE(gomulu::resimTara(QByteArray("\xFF\xD8", 2), 3));
}

TEST(GomuluBicim, ZipOnizlemeSecimi) {
  struct Durum {
    QStringList adlar;
    std::optional<qsizetype> beklenen;
  };
  // The expected value is an index into the name list. Letter case is ignored, and an image in an
  // EPUB counts only when its name marks it as the cover, so page1.jpg gives nothing.
  const QList<Durum> durumlar{
      {{"OEBPS/content.opf", "OEBPS/Images/Cover.JPG"}, 1},
      {{"mimetype", "OEBPS/Images/page1.jpg"}, std::nullopt},
      // The first test wins over an earlier entry passing a later test.
      {{"media/cover.png", "Thumbnails/thumbnail.png", "docProps/Thumbnail.JPEG"}, 2},
      {{"media/kapak.jpeg", "thumbnails/thumbnail.png"}, 1},
      {{"word/document.xml"}, std::nullopt},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(gomulu::zipOnizlemeSec(d.adlar), d.beklenen) << d.adlar.join(u',').toStdString();
}

TEST(GomuluBicim, ApkIkonuSecimi) {
  struct Durum {
    QStringList adlar;
    std::optional<qsizetype> beklenen;
  };
  // The first two rows hold the same names in both orders, so the plain icon must beat the round
  // one by score and not by position. In the third, xhdpi wins over mdpi, hdpi and drawable
  // despite its -v4 suffix. XML icons and pictures outside res are no candidates.
  const QList<Durum> durumlar{
      {{"res/mipmap-xxxhdpi/ic_launcher.png", "res/mipmap-xxxhdpi/ic_launcher_round.png"}, 0},
      {{"res/mipmap-xxxhdpi/ic_launcher_round.png", "res/mipmap-xxxhdpi/ic_launcher.png"}, 1},
      {{"res/mipmap-mdpi/ic_launcher.png", "res/mipmap-hdpi/ic_launcher.webp", "res/mipmap-xhdpi-v4/ic_launcher.png",
        "res/drawable/ic_launcher.png"},
       2},
      // Ties go to the earlier entry; the first candidate is taken even at score −1.
      {{"res/a/ic_launcher_round.png", "res/b/ic_launcher_round.png"}, 0},
      {{"res/mipmap-anydpi-v26/ic_launcher.xml", "assets/ic_launcher.png"}, std::nullopt},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(gomulu::apkIkonuSec(d.adlar), d.beklenen) << d.adlar.join(u',').toStdString();
}

TEST(GomuluBicim, AlbumKapagiSecimi) {
  struct Durum {
    QStringList resimler;
    std::optional<qsizetype> beklenen;
  };
  // The rows run against Song.mp3. A picture sharing the song's base name beats AlbumArtSmall,
  // which beats folder.png. With no known name a picture is taken only if it is the sole one; two
  // strangers are ambiguous and give nothing.
  const QList<Durum> durumlar{
      {{"AlbumArtSmall.jpg", "song.JPG"}, 1},
      {{"folder.png", "AlbumArtSmall.jpg"}, 1},
      {{"a.jpg", "b.png"}, std::nullopt},
      {{"only.webp"}, 0},
      {{}, std::nullopt},
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(gomulu::albumKapagiSec(d.resimler, u"Song.mp3"_qs), d.beklenen) << d.resimler.join(u',').toStdString();
  EXPECT_TRUE(gomulu::albumResmiUzantisi(u"X.BMP"_qs));
  EXPECT_FALSE(gomulu::albumResmiUzantisi(u"x.gif"_qs));
  EXPECT_EQ(gomulu::kucukUzanti(u"/a.b/Dosya.DocX"_qs), u".docx"_qs);
  // Neither the dot in the folder name nor the leading dot of a hidden file starts an extension.
  EXPECT_EQ(gomulu::kucukUzanti(u"/a.b/.gizli"_qs), QString());
}

// ---- containers ----

TEST_F(GomuluOnizleme, OfisVeKitapKapaklari) {
  const QByteArray buyuk = kodla(ornekResim(1024, 768), "JPEG");
  const QByteArray kucuk = kodla(ornekResim(300, 200), "PNG");
  struct Durum {
    QString ad;
    QList<ZipGirdi> girdiler;
    QSize beklenen; // invalid: none
  };
  // Longer sides are brought down to 480 (1024 × 768 times 0.46875 is 480 × 360) and smaller
  // pictures keep their size. The "word/" folder entry in the first row shifts the container's
  // numbering against the list of file names, so mixing the two up would open document.xml instead
  // of the thumbnail.
  const QList<Durum> durumlar{
      {"buyuk.docx", {{"word/", {}}, {"word/document.xml", "<w:p/>"}, {"docProps/thumbnail.jpeg", buyuk}}, {480, 360}},
      {"kucuk.docx", {{"docProps/thumbnail.png", kucuk}}, {300, 200}},
      {"kapaksiz.docx", {{"word/document.xml", "<w:p/>"}}, {}},
      {"kapak.epub", {{"mimetype", "application/epub+zip"}, {"OEBPS/Images/Cover.JPG", buyuk}}, {480, 360}},
      {"kapaksiz.epub", {{"mimetype", "application/epub+zip"}, {"OEBPS/Images/p1.jpg", buyuk}}, {}},
      {"belge.odt", {{"content.xml", "<x/>"}, {"Thumbnails/thumbnail.png", kucuk}}, {300, 200}},
      {"bozuk.pptx", {{"docProps/thumbnail.jpeg", "not a picture"}}, {}},
      {"ikon.apk",
       {{"res/mipmap-xxxhdpi/ic_launcher.png", kodla(ornekResim(192, 192), "PNG")},
        {"res/mipmap-xxxhdpi/ic_launcher_round.png", kodla(ornekResim(64, 64), "PNG")}},
       {192, 192}},
      {"xml.apk", {{"res/mipmap-anydpi-v26/ic_launcher.xml", "<adaptive-icon/>"}}, {}},
  };
  for (const auto &d : durumlar) {
    ASSERT_TRUE(zipYaz(yol(d.ad), d.girdiler)) << d.ad.toStdString();
    const auto sonuc = gomuluOnizlemeCikar(yol(d.ad));
    EXPECT_EQ(boyutu(sonuc), d.beklenen) << d.ad.toStdString();
    // The signature is checked only where a preview is due; PNG sources must come out as JPEG too.
    if (d.beklenen.isValid()) {
      EXPECT_EQ(jpegBicimi(sonuc), jpegImzasi) << d.ad.toStdString();
    }
  }
}

TEST_F(GomuluOnizleme, BozukVeBosDosyalar) {
  ASSERT_TRUE(dosyaYaz(yol("bos.docx"), {}));
  ASSERT_TRUE(dosyaYaz(yol("zip_degil.docx"), "PK\x03\x04 but nothing more"));
  ASSERT_TRUE(dosyaYaz(yol("bos.jpg"), {}));
  ASSERT_TRUE(dosyaYaz(yol("bozuk.jpg"), QByteArray("\xFF\xD8\xFF\xE0 garbage")));
  // At four bytes a pixel, 200000 × 200000 would take 160 GB. The JPEG below stays at 65000
  // because that format stores each side in 16 bits.
  ASSERT_TRUE(dosyaYaz(yol("dev.png"), devBoyutluPng(200000, 200000)));
  ASSERT_TRUE(dosyaYaz(yol("dev.jpg"), devBoyutluJpeg(65000, 65000)));
  ASSERT_TRUE(dosyaYaz(yol("bos.mp3"), {}));
  ASSERT_TRUE(dosyaYaz(yol("bos.ico"), {}));
  // yok.epub and dosya.xyz are never written. bos.jpg lies beside bos.mp3 under the same base
  // name, but it is empty and so cannot serve as album art.
  for (const char *ad : {"bos.docx", "zip_degil.docx", "bos.mp3", "bos.ico", "yok.epub", "dosya.xyz"})
    EXPECT_FALSE(gomuluOnizlemeCikar(yol(ad))) << ad;
  for (const char *ad : {"bos.jpg", "bozuk.jpg", "dev.png", "dev.jpg", "yok.jpg"})
    EXPECT_FALSE(resimOnizlemeDecode(yol(ad))) << ad;
}

TEST_F(GomuluOnizleme, ZipBombasiSinirda) {
  // 256 MiB of zeros as the thumbnail: the container is tiny, the entry far above the cap.
  ASSERT_TRUE(zipYaz(yol("bomba.docx"), {{"docProps/thumbnail.jpeg", QByteArray(1 << 20, '\0'), 256}}));
  // Shows that the zeros really were compressed; otherwise the file would hold the full 256 MiB.
  EXPECT_LT(QFileInfo(yol("bomba.docx")).size(), 2 * 1024 * 1024);
  EXPECT_FALSE(gomuluOnizlemeCikar(yol("bomba.docx")));
  // Reaching the limit is not a failure: the first 1000 bytes come back with kesildi set, and the
  // caller has to look at that flag.
  const auto p = ZipOkuyucu::oku(yol("bomba.docx"), 0, 1000);
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->kesildi);
  EXPECT_EQ(p->veri.size(), 1000);
}

TEST_F(GomuluOnizleme, ZipGirdisiBulunur) {
  ASSERT_TRUE(zipYaz(yol("a.zip"), {{"Dir/", {}}, {"Dir/A.txt", "bir"}, {"b.txt", "iki"}}));
  const auto adlar = ZipOkuyucu::dosyaAdlari(yol("a.zip"));
  ASSERT_TRUE(adlar);
  EXPECT_EQ(*adlar, (QStringList{"Dir/A.txt", "b.txt"}));
  EXPECT_EQ(ZipOkuyucu::bul(*adlar, u"dir/a.TXT"_qs), 0);
  EXPECT_FALSE(ZipOkuyucu::bul(*adlar, u"c.txt"_qs));
  // Indexes count files only, as in dosyaAdlari: 1 is b.txt, although it is the container's third
  // entry.
  const auto p = ZipOkuyucu::oku(yol("a.zip"), 1, ZipOkuyucu::metinSiniri);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->veri, "iki");
  EXPECT_FALSE(p->kesildi);
  // Two files end at index 1, so 2 is out of range even though the container has three entries.
  EXPECT_FALSE(ZipOkuyucu::oku(yol("a.zip"), 2, 10));
}

// ---- images ----

TEST_F(GomuluOnizleme, ResimBoyutuVeYonelim) {
  struct Durum {
    QString ad;
    QByteArray veri;
    QSize beklenen;
  };
  // The longer side decides the scale: 400 × 1000 times 0.48 is 192 × 480. With orientation 6 the
  // sides also swap, so 1024 × 512 becomes 240 × 480.
  const QList<Durum> durumlar{
      {"kucuk.png", kodla(ornekResim(300, 200), "PNG"), {300, 200}},
      {"buyuk.jpg", kodla(ornekResim(1024, 768), "JPEG"), {480, 360}},
      {"dik.jpg", kodla(ornekResim(400, 1000), "JPEG"), {192, 480}},
      // EXIF orientation 6 (turned a quarter clockwise): a 1024 × 512 picture stands up.
      {"yonelim6.jpg", exifliJpeg(ornekResim(1024, 512), 6), {240, 480}},
      {"yonelim6_kucuk.jpg", exifliJpeg(ornekResim(300, 200), 6), {200, 300}},
  };
  for (const auto &d : durumlar) {
    ASSERT_TRUE(dosyaYaz(yol(d.ad), d.veri));
    const auto sonuc = resimOnizlemeDecode(yol(d.ad));
    EXPECT_EQ(boyutu(sonuc), d.beklenen) << d.ad.toStdString();
    EXPECT_EQ(jpegBicimi(sonuc), jpegImzasi) << d.ad.toStdString();
  }
  // The red corner of the upright picture lies top right after orientation 6.
  const QImage dik = QImage::fromData(*resimOnizlemeDecode(yol("yonelim6.jpg")));
  // The size alone cannot tell a clockwise turn from a counter-clockwise or mirrored one; the
  // corner's place can. Sampling 10 px inside with wide thresholds allows for JPEG loss.
  EXPECT_GT(qRed(dik.pixel(dik.width() - 10, 10)), 200);
  EXPECT_LT(qRed(dik.pixel(10, 10)), 100);
}

TEST_F(GomuluOnizleme, IkonDosyasiPngOlur) {
  ASSERT_TRUE(ornekResim(48, 48).save(yol("simge.ico"), "ICO"));
  const auto sonuc = gomuluOnizlemeCikar(yol("simge.ico"));
  ASSERT_TRUE(sonuc);
  // Icons stay PNG, which can carry transparency where JPEG cannot.
  EXPECT_TRUE(sonuc->startsWith("\x89PNG"));
  EXPECT_EQ(boyutu(sonuc), QSize(48, 48));
}

// ---- audio ----

TEST_F(GomuluOnizleme, Mp3KapagiId3Etiketinden) {
  ASSERT_TRUE(ornekResim(600, 600).save(yol("kapak.png")));
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v",
                          "error",
                          "-y",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=d=1",
                          "-i",
                          yol("kapak.png"),
                          "-map",
                          "0",
                          "-map",
                          "1",
                          "-c:a",
                          "libmp3lame",
                          "-c:v",
                          "png",
                          "-id3v2_version",
                          "3",
                          "-disposition:v",
                          "attached_pic",
                          yol("sarki.mp3")});
  // False if ffmpeg could not be started or ran past 30 seconds. A run that ends with an error
  // still counts as finished, hence the exit code check.
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
  QFile::remove(yol("kapak.png")); // no album art beside it: the cover comes from the tag
  EXPECT_EQ(boyutu(gomuluOnizlemeCikar(yol("sarki.mp3"))), QSize(480, 480));
}

TEST_F(GomuluOnizleme, ElleYazilmisEtiketler) {
  const QByteArray kapak = kodla(ornekResim(100, 80), "JPEG");
  const QByteArray ses(4000, '\x55');
  // Takes the four size bytes raw, so a tag can claim a length that does not match its content.
  auto etiket = [&](quint8 b6, quint8 b7, quint8 b8, quint8 b9, const QByteArray &icerik) {
    QByteArray t("ID3\x03\0\0", 6);
    t += char(b6), t += char(b7), t += char(b8), t += char(b9);
    return t + icerik;
  };
  // The picture starts 22 bytes into the frame (4 + 6 + 10 + 2), or 32 into the file. kisa.mp3
  // claims 4 bytes, so its tag ends at 14, before the picture. dogru.mp3 stores the size in two
  // 7-bit bytes, which holds only while the frame stays under 16384 bytes.
  const QByteArray apic = QByteArray("APIC") + QByteArray(6, '\0') + "image/jpeg" + QByteArray(2, '\0') + kapak;
  // A sound tag: sized right; sized with garbage (far past the file); sized too short to
  // hold the picture's start.
  ASSERT_TRUE(dosyaYaz(yol("dogru.mp3"),
                       etiket(0, 0, quint8((apic.size() >> 7) & 0x7f), quint8(apic.size() & 0x7f), apic) + ses));
  ASSERT_TRUE(dosyaYaz(yol("cop.mp3"), etiket(0xff, 0xff, 0xff, 0xff, apic) + ses));
  ASSERT_TRUE(dosyaYaz(yol("kisa.mp3"), etiket(0, 0, 0, 4, apic) + ses));
  ASSERT_TRUE(dosyaYaz(yol("etiketsiz.mp3"), ses));
  EXPECT_EQ(boyutu(gomuluOnizlemeCikar(yol("dogru.mp3"))), QSize(100, 80));
  EXPECT_EQ(boyutu(gomuluOnizlemeCikar(yol("cop.mp3"))), QSize(100, 80));
  EXPECT_FALSE(gomuluOnizlemeCikar(yol("kisa.mp3")));
  EXPECT_FALSE(gomuluOnizlemeCikar(yol("etiketsiz.mp3")));
  // Other audio is scanned from its start; a PNG runs to the end of what was read.
  ASSERT_TRUE(dosyaYaz(yol("ses.flac"), QByteArray("fLaC") + QByteArray(60, '\0') + kodla(ornekResim(50, 40), "PNG")));
  EXPECT_EQ(boyutu(gomuluOnizlemeCikar(yol("ses.flac"))), QSize(50, 40));
}

TEST_F(GomuluOnizleme, YanindakiAlbumKapagi) {
  // Carries no tag and no picture signature, so a cover can come only from the folder.
  const QByteArray ses(4000, '\x55');
  ASSERT_TRUE(dosyaYaz(yol("Song.mp3"), ses));
  ASSERT_TRUE(dosyaYaz(yol("AlbumArtSmall.jpg"), kodla(ornekResim(60, 60), "JPEG")));
  ASSERT_TRUE(dosyaYaz(yol("song.JPG"), kodla(ornekResim(70, 70), "JPEG")));
  EXPECT_EQ(boyutu(gomuluOnizlemeCikar(yol("Song.mp3"))), QSize(70, 70));
  // The removals run from the strongest match down, so each step leaves the next rule to decide.
  QFile::remove(yol("song.JPG"));
  EXPECT_EQ(boyutu(klasorAlbumKapagiTara(yol("Song.mp3"))), QSize(60, 60));
  QFile::remove(yol("AlbumArtSmall.jpg"));
  ASSERT_TRUE(dosyaYaz(yol("a.jpg"), kodla(ornekResim(60, 60), "JPEG")));
  ASSERT_TRUE(dosyaYaz(yol("b.png"), kodla(ornekResim(60, 60), "PNG")));
  EXPECT_FALSE(klasorAlbumKapagiTara(yol("Song.mp3")));
  // A folder that does not exist gives no cover, like one without a match.
  EXPECT_FALSE(klasorAlbumKapagiTara(yol("yok/Song.mp3")));
}
