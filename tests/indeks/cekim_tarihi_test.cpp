/*
 * Checks how a capture date is chosen: the file's own metadata first, then a date in its name,
 * then the fallback handed in by the caller. The first tests call the format functions directly
 * with text and hand-built MP4 bytes; the fixture tests write real files and go through
 * CekimTarihi. Nearly all of them pass a fixed `kSimdi`, since a date counts only from 1990 up to
 * 48 hours ahead of now. The last test leaves it out and moves a fake clock instead. In the tables
 * an empty optional means refused, which the file tests turn into the fallback.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "indeks/cekim_tarihi.h"
#include "indeks/cekim_tarihi_bicim.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace kavilo;
using namespace Qt::StringLiterals;
namespace b = kavilo::cekim_tarihi_bicim;

namespace {

// File names and EXIF text carry no time zone here, so expected values are built in local time, as
// the parsers read them.
QDateTime yerel(int y, int a, int g, int s = 0, int d = 0, int sn = 0) {
  return QDateTime(QDate(y, a, g), QTime(s, d, sn), Qt::LocalTime);
}

// A fixed now puts the end of the window at 12:00 on 3 January 2024; the cases at 47 and 49 hours
// fall one hour either side of it.
const QDateTime kSimdi = yerel(2024, 1, 1, 12, 0, 0);
// The fallback lies outside the validity window on purpose: it is used unchanged.
const QDateTime kYedek = yerel(1975, 5, 5, 5, 5, 5);

// Milliseconds are lost in this form. The round trip is still exact for times derived from
// `kSimdi`, which has whole seconds.
QString exifBicimi(const QDateTime &t) { return t.toString(u"yyyy:MM:dd HH:mm:ss"_s); }

// --- MP4 boxes -------------------------------------------------------------------------

QByteArray be32(quint32 v) {
  // MP4 stores integers with the most significant byte first: 0x200 becomes 00 00 02 00.
  QByteArray b(4, '\0');
  qToBigEndian(v, b.data());
  return b;
}

QByteArray be64(quint64 v) {
  QByteArray b(8, '\0');
  qToBigEndian(v, b.data());
  return b;
}

// The size field counts its own four bytes and the four of the type, so an empty box has size 8.
// `tur` must have at least four characters, since exactly four are copied.
QByteArray kutu(const char *tur, const QByteArray &icerik) {
  return be32(static_cast<quint32>(8 + icerik.size())) + QByteArray(tur, 4) + icerik;
}

// MP4 times count seconds from the start of 1904 in UTC. The constant is the 24,107 days from
// there to 1970, at 86,400 seconds each.
quint64 mp4Saniye(const QDateTime &t) { return static_cast<quint64>(t.toSecsSinceEpoch() + 2'082'844'800); }

// Version 1 widens the creation time, modification time and duration to 64 bits, while the time
// scale stays at 32. Both times get the same value, so these cases can't tell which of the two is
// read.
QByteArray mvhd(int surum, quint64 olusturma) {
  QByteArray govde(1, static_cast<char>(surum));
  govde += QByteArray(3, '\0');
  if (surum == 1)
    govde += be64(olusturma) + be64(olusturma) + be32(1000) + be64(5000);
  else
    govde += be32(static_cast<quint32>(olusturma)) + be32(static_cast<quint32>(olusturma)) + be32(1000) + be32(5000);
  // Fills the fixed rest of the header: the content comes to 100 bytes in version 0 and 112 in
  // version 1.
  govde += QByteArray(80, '\0');
  return kutu("mvhd", govde);
}

const QByteArray kFtyp = kutu("ftyp", "isom" + be32(0x200) + "isommp41");

// Takes its bytes by value because QBuffer needs a pointer to an array it may modify, and the
// table entries are const.
std::optional<QDateTime> mp4(QByteArray bayt) {
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::ReadOnly);
  return b::mp4Kutularindan(tampon, kSimdi);
}

// --- images with EXIF ------------------------------------------------------------------

QByteArray resimYap(const char *bicim) {
  // A small real picture, so that exiv2 and the code under test get a valid container. It has no
  // date tags until exifEkle adds them.
  QImage resim(32, 24, QImage::Format_RGB32);
  resim.fill(Qt::darkCyan);
  QByteArray bayt;
  QBuffer tampon(&bayt);
  tampon.open(QIODevice::WriteOnly);
  EXPECT_TRUE(resim.save(&tampon, bicim));
  return bayt;
}

// Truncating matters: a test writes ever different lengths to the same path, and leftovers of an
// earlier write would spoil a cut file.
void yaz(const QString &yol, const QByteArray &bayt) {
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bayt);
}

// Uses EXPECT because the ASSERT macros return without a value and so can't stand in a function
// that returns one.
QByteArray oku(const QString &yol) {
  QFile f(yol);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// Adds the date tags with exiv2 (an empty text leaves a tag out).
void exifEkle(const QString &yol, const std::string &ozgun, const std::string &anaTarih) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto resim = Exiv2::ImageFactory::open(QFile::encodeName(yol).toStdString());
  ASSERT_TRUE(resim.get());
  // Metadata already in the file has to be loaded first, since writing replaces it with what the
  // object holds.
  resim->readMetadata();
  Exiv2::ExifData &exif = resim->exifData();
  exif["Exif.Image.Make"] = std::string("Kavilo test");
  if (!ozgun.empty())
    exif["Exif.Photo.DateTimeOriginal"] = ozgun;
  if (!anaTarih.empty())
    exif["Exif.Image.DateTime"] = anaTarih;
  // The tags exist only in memory up to here; this call changes the file on disk.
  resim->writeMetadata();
#pragma GCC diagnostic pop
}

} // namespace

TEST(CekimTarihiBicim, TarihKurmaVePencere) {
  struct Durum {
    int y, a, g, s, d, sn;
    bool kabul;
  };
  // Impossible values are refused and not carried over: 30 February does not become 1 March, nor
  // does 23:59:60 become the next midnight. The lower limit is inclusive, so the first second of
  // 1990 passes and the one before it fails.
  const Durum durumlar[] = {
      {2023, 4, 15, 12, 34, 56, true}, {1990, 1, 1, 0, 0, 0, true},      {1989, 12, 31, 23, 59, 59, false},
      {1985, 6, 1, 10, 0, 0, false},   {0, 0, 0, 0, 0, 0, false},        {2023, 0, 10, 0, 0, 0, false},
      {2023, 13, 1, 0, 0, 0, false},   {2023, 2, 30, 10, 10, 10, false}, {2024, 2, 29, 0, 0, 0, false},
      {2020, 2, 29, 0, 0, 0, true},    {2023, 4, 31, 0, 0, 0, false},    {2023, 4, 0, 0, 0, 0, false},
      {2023, 4, 15, 24, 0, 0, false},  {2023, 4, 15, 23, 60, 0, false},  {2023, 4, 15, 23, 59, 60, false},
      {2023, 4, 15, -1, 0, 0, false},  {99999, 1, 1, 0, 0, 0, false},
  };
  for (const Durum &d : durumlar) {
    const auto t = b::kur(d.y, d.a, d.g, d.s, d.d, d.sn, kSimdi);
    ASSERT_EQ(t.has_value(), d.kabul) << d.y << "-" << d.a << "-" << d.g << " " << d.s << ":" << d.d << ":" << d.sn;
    if (t) {
      EXPECT_EQ(*t, yerel(d.y, d.a, d.g, d.s, d.d, d.sn));
    }
  }
  // 2024-02-29 is refused above only because it lies after now plus 48 hours.
  EXPECT_TRUE(b::kur(2024, 2, 29, 0, 0, 0, yerel(2024, 3, 1)));
  // Strictly before now plus 48 hours.
  EXPECT_TRUE(b::gecerli(kSimdi.addSecs(47 * 3600), kSimdi));
  // The upper limit is exclusive: one millisecond below it passes, the limit itself does not.
  EXPECT_TRUE(b::gecerli(kSimdi.addMSecs(b::kGelecekPayiMs - 1), kSimdi));
  EXPECT_FALSE(b::gecerli(kSimdi.addMSecs(b::kGelecekPayiMs), kSimdi));
  EXPECT_FALSE(b::gecerli(kSimdi.addSecs(49 * 3600), kSimdi));
  EXPECT_FALSE(b::gecerli(QDateTime(), kSimdi));
}

TEST(CekimTarihiBicim, ExifMetni) {
  struct Durum {
    QString deger;
    std::optional<QDateTime> beklenen;
  };
  const QDateTime yakin = kSimdi.addSecs(47 * 3600);
  // The text is split at colons and spaces alike, so a colon between date and time is fine, while
  // dashes leave "2023-04-15" as a single field. Fields must be plain digits: a sign, a letter or
  // an empty field from a double space refuses the whole text. "2023:04:15  12:34:5" has the full
  // 19 characters and fails on its empty field alone.
  const Durum durumlar[] = {
      {u"2023:04:15 12:34:56"_s, yerel(2023, 4, 15, 12, 34, 56)},
      {u"2023:04:15 12:34:56 ek"_s, yerel(2023, 4, 15, 12, 34, 56)}, // fields after the sixth are not read
      {u"2023:04:15:12:34:56"_s, yerel(2023, 4, 15, 12, 34, 56)},
      {u"0000:00:00 00:00:00"_s, std::nullopt},
      {u"2023-04-15 12:34:56"_s, std::nullopt}, // 4 fields
      {u"1985:06:01 10:00:00"_s, std::nullopt},
      {u"2023:02:30 10:10:10"_s, std::nullopt},
      {u"2023:04:15 12:34"_s, std::nullopt},    // shorter than 19
      {u"2023:04:15  12:34:5"_s, std::nullopt}, // an empty field is no integer
      {u"2023:04:15 12:34:5x"_s, std::nullopt},
      {u"2023:04:15 +2:34:56"_s, std::nullopt},
      {u"    :  :     :  :  "_s, std::nullopt},
      {u""_s, std::nullopt},
      {u"99999999999:04:15 12:34:56"_s, std::nullopt},
      {exifBicimi(yakin), yakin},
      {exifBicimi(kSimdi.addSecs(49 * 3600)), std::nullopt},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(b::exifMetnindenTarih(d.deger, kSimdi), d.beklenen) << d.deger.toStdString();
}

TEST(CekimTarihiBicim, DosyaAdi) {
  struct Durum {
    const char *ad;
    std::optional<QDateTime> beklenen;
  };
  // Three forms are tried in turn: a date with separators, a compact date with time, and a compact
  // date alone. A form that matches but gives an impossible date hands over to the next, yet is
  // not searched again further along the name. So "20230230_101010 20230415" fails: both compact
  // forms stop at 20230230 and never reach the valid date. A name with only a date gives midnight.
  const Durum durumlar[] = {
      {"IMG_20230415_123456.jpg", yerel(2023, 4, 15, 12, 34, 56)},
      {"IMG_20230415_123456.png", yerel(2023, 4, 15, 12, 34, 56)},
      {"Screenshot_2023-04-15-12-34-56.png", yerel(2023, 4, 15, 12, 34, 56)},
      {"VID-20230415-WA0001.mp4", yerel(2023, 4, 15)},
      {"DSC_1234.JPG", std::nullopt},
      {"2019.07.01 08.15.00 party.jpg", yerel(2019, 7, 1, 8, 15, 0)},
      {"party_2019-07-01.jpg", yerel(2019, 7, 1)},
      {"PXL_20230415T123456.jpg", yerel(2023, 4, 15, 12, 34, 56)},
      {"20230415123456.jpg", yerel(2023, 4, 15, 12, 34, 56)},
      {"2023-04-15T12:34:56.jpg", yerel(2023, 4, 15, 12, 34, 56)},
      {"20230230_101010.jpg", std::nullopt},     // 30 February: both compact patterns refuse it
      {"1985-06-01 10.00.00.jpg", std::nullopt}, // matches, before 1990
      {"120230415.jpg", std::nullopt},           // a digit before
      {"202304151.jpg", std::nullopt},           // a digit after
      {"2100-01-01.jpg", std::nullopt},          // year outside the pattern
      {"2023-13-01_20230415_101010.jpg", yerel(2023, 4, 15, 10, 10, 10)}, // refused first pattern moves on
      {"20230230_101010 20230415.jpg", std::nullopt},                     // only the first match of each pattern counts
      {"C:\\Foto\\2020\\IMG_20230415_123456.jpg", yerel(2023, 4, 15, 12, 34, 56)},
      {"/foto/2019-07-01/DSC_1.jpg", std::nullopt}, // only the last segment
      {"img_2023_04_15.JPG", yerel(2023, 4, 15)},
      {"", std::nullopt},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(b::dosyaAdindan(QString::fromUtf8(d.ad), kSimdi), d.beklenen) << d.ad;

  const QDateTime yakin = kSimdi.addSecs(47 * 3600);
  const QDateTime uzak = kSimdi.addSecs(49 * 3600);
  // The fixed parts are quoted because letters such as "s" and "h" would otherwise be replaced by
  // parts of the time.
  const QString ayracli = u"'Screenshot_'yyyy-MM-dd-HH-mm-ss'.png'"_s;
  const QString kompakt = u"'IMG_'yyyyMMdd_HHmmss'.jpg'"_s;
  EXPECT_EQ(b::dosyaAdindan(yakin.toString(ayracli), kSimdi), yakin);
  // No compact date is left to try here, so the refusal is final, unlike the compact name below.
  EXPECT_EQ(b::dosyaAdindan(uzak.toString(ayracli), kSimdi), std::nullopt);
  EXPECT_EQ(b::dosyaAdindan(yakin.toString(kompakt), kSimdi), yakin);
  // A refused compact date with time is read again as a date alone: that day's midnight
  // counts when it lies within the window.
  EXPECT_EQ(b::dosyaAdindan(uzak.toString(kompakt), kSimdi), QDateTime(uzak.date(), QTime(0, 0), Qt::LocalTime));
  // 73 hours ahead falls on 4 January, whose midnight is past the limit too.
  EXPECT_EQ(b::dosyaAdindan(kSimdi.addSecs(73 * 3600).toString(kompakt), kSimdi), std::nullopt);
}

TEST(CekimTarihiBicim, Mp4Kutulari) {
  const QDateTime t = yerel(2022, 8, 9, 10, 11, 12);
  const quint64 s = mp4Saniye(t);
  const QByteArray moov0 = kutu("moov", mvhd(0, s));
  const QByteArray moov1 = kutu("moov", mvhd(1, s));
  // 127 empty boxes make the moov that follows the 128th, the last one still looked at. One more
  // in front pushes it out of reach.
  QByteArray serbestler;
  for (int i = 0; i < 127; ++i)
    serbestler += kutu("free", {});
  // A 32-bit size of 1 says that the real size follows the type as 64 bits. That size includes the
  // longer header of 16 bytes, hence 16 + 1000.
  const QByteArray buyukMdat = be32(1) + "mdat" + be64(16 + 1000) + QByteArray(1000, 'm');

  struct Durum {
    const char *ad;
    QByteArray bayt;
    std::optional<QDateTime> beklenen;
  };
  // A box of size 0 runs to the end of the file, so an mdat of that kind swallows the moov behind
  // it. A size below its own header (4 of 8, or 8 of 16) ends the search, as stepping by it would
  // land inside the same header. The zero padding before mvhd is no valid list of boxes; mvhd is
  // still found at offset 44 but not at 45. The cut moov keeps 19 content bytes, which include the
  // creation time at bytes 12 to 15, and is refused all the same.
  const Durum durumlar[] = {
      {"moov after mdat", kFtyp + kutu("mdat", QByteArray(5000, 'x')) + moov0, t},
      {"version 1", kFtyp + moov1, t},
      {"64-bit box size skipped", kFtyp + buyukMdat + moov0, t},
      {"moov of size 0 runs to the end", kFtyp + be32(0) + "moov" + mvhd(0, s), t},
      {"box of size 0 before moov", kFtyp + be32(0) + "mdat" + QByteArray(100, 'x') + moov0, std::nullopt},
      {"moov as 128th box", serbestler + moov0, t},
      {"moov as 129th box", kutu("free", {}) + serbestler + moov0, std::nullopt},
      {"mvhd at offset 44", kFtyp + kutu("moov", QByteArray(44, '\0') + mvhd(0, s)), t},
      {"mvhd at offset 45", kFtyp + kutu("moov", QByteArray(45, '\0') + mvhd(0, s)), std::nullopt},
      {"no mvhd", kFtyp + kutu("moov", kutu("trak", QByteArray(100, 't'))), std::nullopt},
      {"creation 0", kFtyp + kutu("moov", mvhd(0, 0)), std::nullopt},
      {"1985", kFtyp + kutu("moov", mvhd(0, mp4Saniye(yerel(1985, 1, 1)))), std::nullopt},
      {"49 h ahead", kFtyp + kutu("moov", mvhd(1, mp4Saniye(kSimdi.addSecs(49 * 3600)))), std::nullopt},
      {"47 h ahead", kFtyp + kutu("moov", mvhd(1, mp4Saniye(kSimdi.addSecs(47 * 3600)))), kSimdi.addSecs(47 * 3600)},
      {"huge 64-bit time", kFtyp + kutu("moov", mvhd(1, ~0ull)), std::nullopt},
      {"size smaller than header", kFtyp + be32(4) + "free" + moov0, std::nullopt},
      {"64-bit size smaller than header", kFtyp + be32(1) + "free" + be64(8) + moov0, std::nullopt},
      {"64-bit size cut off", kFtyp + be32(1) + "free" + QByteArray(4, '\0'), std::nullopt},
      {"box past the end", kFtyp + be32(0x7fffffff) + "mdat" + moov0, std::nullopt},
      {"moov content cut off", kFtyp + kutu("moov", mvhd(0, s)).left(8 + 19), std::nullopt},
      {"short file", QByteArray("\0\0\0", 3), std::nullopt},
      {"empty", QByteArray(), std::nullopt},
  };
  for (const Durum &d : durumlar)
    EXPECT_EQ(mp4(d.bayt), d.beklenen) << d.ad;
}

// Each test gets its own directory, removed with its contents when the fixture is destroyed, so
// file names may repeat between tests.
class CekimTarihiDosya : public ::testing::Test {
protected:
  QTemporaryDir klasor;
  QString yol(const QString &ad) const { return klasor.filePath(ad); }
};

TEST_F(CekimTarihiDosya, ExifTarihleriVeSiradakiKaynak) {
  const QDateTime yakin = kSimdi.addSecs(47 * 3600);
  struct Durum {
    const char *ad;
    const char *bicim;
    std::string ozgun, anaTarih;
    std::optional<QDateTime> beklenen; // nothing: the fallback
  };
  // The file name is part of the input: "sifir.jpg" and the IMG name carry the same zero EXIF
  // date, and only the latter has a date to fall back on. Names without a date lead to the
  // caller's fallback.
  const Durum durumlar[] = {
      {"foto.jpg", "JPEG", "2023:04:15 12:34:56", "", yerel(2023, 4, 15, 12, 34, 56)},
      {"ikisi.jpg", "JPEG", "2023:04:15 12:34:56", "2021:01:02 03:04:05", yerel(2023, 4, 15, 12, 34, 56)},
      {"ana.jpg", "JPEG", "", "2021:01:02 03:04:05", yerel(2021, 1, 2, 3, 4, 5)},
      {"IMG_20230415_123456.jpg", "JPEG", "0000:00:00 00:00:00", "", yerel(2023, 4, 15, 12, 34, 56)},
      {"sifir.jpg", "JPEG", "0000:00:00 00:00:00", "", std::nullopt},
      {"tireli.jpg", "JPEG", "2023-04-15 12:34:56", "", std::nullopt},
      {"party_2019-07-01.jpg", "JPEG", "1985:06:01 10:00:00", "", yerel(2019, 7, 1)},
      // A DateTimeOriginal that is present but wrong does not fall back to DateTime.
      {"bozuk_ozgun.jpg", "JPEG", "yok", "2021:01:02 03:04:05", std::nullopt},
      {"gelecek.jpg", "JPEG", exifBicimi(kSimdi.addSecs(49 * 3600)).toStdString(), "", std::nullopt},
      {"yakin.jpg", "JPEG", exifBicimi(yakin).toStdString(), "", yakin},
      {"20230230_101010.jpg", "JPEG", "", "", std::nullopt},
      {"IMG_20230415_123456.png", "PNG", "", "", yerel(2023, 4, 15, 12, 34, 56)},
      {"png_exif.png", "PNG", "2022:03:04 05:06:07", "", yerel(2022, 3, 4, 5, 6, 7)},
  };
  for (const Durum &d : durumlar) {
    const QString y = yol(QString::fromUtf8(d.ad));
    yaz(y, resimYap(d.bicim));
    // With both texts empty the picture is left as saved, which covers files without date tags.
    if (!d.ozgun.empty() || !d.anaTarih.empty())
      exifEkle(y, d.ozgun, d.anaTarih);
    EXPECT_EQ(CekimTarihi::cozEszamanli(y, u"resim"_s, kYedek, kSimdi), d.beklenen.value_or(kYedek)) << d.ad;
  }
}

TEST_F(CekimTarihiDosya, KesikVeIlk256KiBSonrasi) {
  const QString tam = yol(u"tam.jpg"_s);
  yaz(tam, resimYap("JPEG"));
  exifEkle(tam, "2023:04:15 12:34:56", "");
  const QByteArray bayt = oku(tam);
  // The cut files below prove nothing unless the whole file yields its date, so the test stops
  // here if it doesn't.
  ASSERT_EQ(CekimTarihi::exifTarihi(tam, kSimdi), yerel(2023, 4, 15, 12, 34, 56));

  // Cut inside the EXIF block: the name decides, else the fallback.
  const QString kesikAdli = yol(u"IMG_20200102_030405.jpg"_s);
  yaz(kesikAdli, bayt.left(40));
  EXPECT_EQ(CekimTarihi::cozEszamanli(kesikAdli, u"resim"_s, kYedek, kSimdi), yerel(2020, 1, 2, 3, 4, 5));
  const QString kesik = yol(u"kesik.jpg"_s);
  // The lengths run from an empty file through a cut start marker to one that breaks off after 120
  // bytes. None may fail or give a partial date.
  for (qsizetype n : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(4), qsizetype(40), qsizetype(120)}) {
    yaz(kesik, bayt.left(n));
    EXPECT_EQ(CekimTarihi::cozEszamanli(kesik, u"resim"_s, kYedek, kSimdi), kYedek) << n;
  }
  // Cut in the picture data after the metadata: the EXIF date is still read.
  yaz(kesik, bayt.left(bayt.size() - 20));
  EXPECT_EQ(CekimTarihi::exifTarihi(kesik, kSimdi), yerel(2023, 4, 15, 12, 34, 56));

  // EXIF that starts after the first 256 KiB is not looked for.
  QByteArray dolgu;
  // Each round adds one application segment of the largest size: two marker bytes and a length of
  // 0xffff, which counts its own two bytes and leaves 0xfffd of filler. That is 65,537 bytes a
  // round and 327,685 in all, more than 256 KiB.
  for (int i = 0; i < 5; ++i)
    dolgu += QByteArray("\xff\xe2\xff\xff", 4) + QByteArray(0xfffd, 'p');
  // The filler goes in behind the two bytes that open a JPEG, so the result is still a well-formed
  // picture.
  const QByteArray uzun = bayt.left(2) + dolgu + bayt.mid(2);
  ASSERT_GT(uzun.indexOf("Exif"), b::kExifOkumaSiniri);
  // Reading the same bytes from memory finds the date. This shows that the missing result for the
  // file comes from the read limit and not from a damaged picture.
  EXPECT_EQ(CekimTarihi::exifTarihiBaytlardan(uzun, kSimdi), yerel(2023, 4, 15, 12, 34, 56));
  const QString uzakExif = yol(u"uzak_exif.jpg"_s);
  yaz(uzakExif, uzun);
  EXPECT_EQ(CekimTarihi::exifTarihi(uzakExif, kSimdi), std::nullopt);

  // Not a picture at all, and a file that is not there.
  const QString metin = yol(u"metin.jpg"_s);
  yaz(metin, "bu bir resim degil");
  EXPECT_EQ(CekimTarihi::exifTarihi(metin, kSimdi), std::nullopt);
  // The file does not exist, yet the date in its name still counts: failing to open it just moves
  // on to the next source.
  EXPECT_EQ(CekimTarihi::cozEszamanli(yol(u"yok_20230415.jpg"_s), u"resim"_s, kYedek, kSimdi), yerel(2023, 4, 15));
}

TEST_F(CekimTarihiDosya, VideoSesVeBelge) {
  const QDateTime t = yerel(2022, 8, 9, 10, 11, 12);
  // The moov comes last, behind 2000 bytes of media data, so the reader has to step over a box to
  // reach it.
  const QByteArray mp4Bayt = kFtyp + kutu("mdat", QByteArray(2000, 'x')) + kutu("moov", mvhd(0, mp4Saniye(t)));
  struct Durum {
    const char *ad, *tur;
    QByteArray bayt;
    std::optional<QDateTime> beklenen;
  };
  // The same MP4 bytes are stored under other extensions, so a different result shows that the
  // extension decides whether the header is read; its case does not matter. The type text counts
  // as well: an empty one gives the fallback although the name holds a date.
  const Durum durumlar[] = {
      {"klip.mp4", "video", mp4Bayt, t},
      {"KLIP.MOV", "video", mp4Bayt, t},
      {"k.m4v", "video", mp4Bayt, t},
      {"k.3gp", "video", mp4Bayt, t},
      {"VID_20230415_101010.mp4", "video", mp4Bayt, t}, // the header wins over the name
      {"VID-20230415-WA0001.mp4", "video", kFtyp, yerel(2023, 4, 15)},
      // Other containers are never opened for metadata.
      {"VID_20230415_101010.mkv", "video", mp4Bayt, yerel(2023, 4, 15, 10, 10, 10)},
      {"klip.mkv", "video", mp4Bayt, std::nullopt},
      {"klip.webm", "video", mp4Bayt, std::nullopt},
      {"20230415.gif", "video", mp4Bayt, yerel(2023, 4, 15)},
      // Audio and documents take the fallback, whatever their name says.
      {"20230415.mp3", "ses", mp4Bayt, std::nullopt},
      {"IMG_20230415_123456.pdf", "dokuman", {}, std::nullopt},
      {"20230415.m4a", "", mp4Bayt, std::nullopt},
  };
  for (const Durum &d : durumlar) {
    const QString y = yol(QString::fromUtf8(d.ad));
    yaz(y, d.bayt);
    EXPECT_EQ(CekimTarihi::cozEszamanli(y, QString::fromUtf8(d.tur), kYedek, kSimdi), d.beklenen.value_or(kYedek))
        << d.ad;
  }
}

TEST_F(CekimTarihiDosya, CozSaattekiSimdiyiKullanir) {
  SahteSaat sahte;
  // `coz` takes no time argument, so the fake clock has to be in place before the first call and
  // stay there until the last.
  SaatKapsami kapsam(sahte);
  const QDateTime simdi = sahte.simdi();
  const QDateTime yakin = simdi.addSecs(47 * 3600);
  const QDateTime uzak = simdi.addSecs(49 * 3600);
  const QString bicim = u"'IMG_'yyyy-MM-dd_HH-mm-ss'.jpg'"_s;
  // The name holds whole seconds, so the expected time drops any milliseconds the clock may carry.
  const QDateTime yakinSaniye = QDateTime::fromSecsSinceEpoch(yakin.toSecsSinceEpoch());

  // No file is created in this test; the dates come from the names alone.
  const QDateTime a = test::tamamla(CekimTarihi::coz(yol(yakin.toString(bicim)), u"resim"_s, kYedek));
  EXPECT_EQ(a, yakinSaniye);
  const QDateTime u = test::tamamla(CekimTarihi::coz(yol(uzak.toString(bicim)), u"resim"_s, kYedek));
  // The dashed form has no second try as a date alone, so the result is the fallback and not
  // midnight.
  EXPECT_EQ(u, kYedek);
  // As the clock moves on, the same name becomes acceptable.
  sahte.ilerlet(2 * 3600 * 1000);
  // Two hours later the same moment is 47 hours ahead and within the window. The file name has not
  // changed, only the clock.
  const QDateTime sonra = test::tamamla(CekimTarihi::coz(yol(uzak.toString(bicim)), u"resim"_s, kYedek));
  EXPECT_EQ(sonra, QDateTime::fromSecsSinceEpoch(uzak.toSecsSinceEpoch()));
  // The type rules out a date from the name before the window is of any concern.
  const QDateTime ses = test::tamamla(CekimTarihi::coz(yol(u"20230415.mp3"_s), u"ses"_s, kYedek));
  EXPECT_EQ(ses, kYedek);
}
