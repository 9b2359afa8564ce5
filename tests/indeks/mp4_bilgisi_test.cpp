// The MP4 reader over hand-built boxes: the layouts it reads, the malformed ones it must
// survive (truncations, sizes 0 and 1, sizes past the end, a movie header over the cap,
// short track headers), rotation and codec names, and the file layer.

#include "indeks/mp4_bilgisi.h"
#include "mp4_kutu_yapici.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

using namespace kavilo;
using namespace kavilo::test::mp4;

namespace kavilo {
// Printed by gtest when a comparison fails.
inline void PrintTo(const Mp4Bilgi &b, std::ostream *o) {
  *o << b.genislik << "x" << b.yukseklik << " donus " << b.donus << " faststart " << b.faststart << " codec '"
     << b.codec.toStdString() << "'";
}
} // namespace kavilo

namespace {

// Parses box bytes held in memory, so the layout, rotation and truncation tests need no disk.
// Mp4Bilgi::oku, which opens a path, is exercised in the Mp4Dosya tests.
std::optional<Mp4Bilgi> coz(const QByteArray &veri) {
  BellekMp4Okuyucu o(veri);
  return Mp4Bilgi::coz(o);
}

// The fields are filled by position, so this order must match the declaration of Mp4Bilgi.
// Swapping two int fields there would still compile and would quietly change what every
// expectation means.
Mp4Bilgi bilgi(int en, int boy, int donus, bool faststart, const char *codec) {
  return Mp4Bilgi{en, boy, donus, faststart, QString::fromLatin1(codec)};
}

// A whole trak box with its own 8-byte header. Cases that need only the contents, to wrap them in
// another header, take mid(8).
const QByteArray kVideo = trak(tkhd0(), "vide");
// What kVideo gives when the movie header comes before the media data. The same value is expected
// when there is no mdat at all, so faststart is true there too.
const Mp4Bilgi kBeklenen = bilgi(320, 240, 0, true, "h264");

// One layout and its result. An absent `beklenen` means the reader must give nothing. `ad` becomes
// part of the test name, so it has to be unique within the table.
struct Durum {
  const char *ad;
  QByteArray veri;
  std::optional<Mp4Bilgi> beklenen;
};

// Without this, gtest would print a failing parameter as a dump of the struct's raw bytes.
void PrintTo(const Durum &d, std::ostream *o) { *o << d.ad; }

class Mp4Duzen : public testing::TestWithParam<Durum> {};

TEST_P(Mp4Duzen, Okunur) {
  const auto &d = GetParam();
  EXPECT_EQ(coz(d.veri), d.beklenen);
}

// A moov of exactly `boyut` bytes: the video track and a "free" child as padding.
QByteArray moovBoyutlu(qint64 boyut, bool boyut64 = false) {
  // The padding is what remains after the outer header, the contents and the 8-byte header of
  // "free", so `boyut` counts the whole box. It must be at least the sum of those three; below
  // that the padding cannot shrink further and the box comes out larger than asked.
  const QByteArray icerik = kutu("mvhd", QByteArray(100, '\0')) + kVideo;
  // A 64-bit box carries 8 more header bytes: the 32-bit size holds 1, and the real size follows
  // the type.
  const qint64 baslik = boyut64 ? 16 : 8;
  const QByteArray dolgu = kutu("free", QByteArray(qsizetype(boyut - baslik - icerik.size() - 8), '\0'));
  return boyut64 ? kutu64("moov", icerik + dolgu) : kutu("moov", icerik + dolgu);
}

// Over the 32-bit limit, so only the 64-bit size form can state it. Used as a declared size on
// boxes whose real content is a few bytes.
const quint64 k5GiB = 5ull << 30;

// Most cases turn on where the walk over the boxes stops. A box that runs past the end stops it,
// and what was found before still counts: an oversized mdat after the moov is harmless, the same
// mdat before it hides the moov. A size of 2^64-1 checks that adding it to the offset does not
// wrap round. Among tracks, the first video track with a long enough header wins, so in
// tkhd_kisa_sonra_iyi the 83-byte header is passed over and 64x48 comes out.
INSTANTIATE_TEST_SUITE_P(
    Kutular, Mp4Duzen,
    testing::Values(
        Durum{"ftyp_moov_mdat", ftyp() + moov(kVideo) + mdat(), kBeklenen},
        Durum{"ftyp_mdat_moov", ftyp() + mdat() + moov(kVideo), bilgi(320, 240, 0, false, "h264")},
        Durum{"mdat_yok", ftyp() + moov(kVideo), kBeklenen}, Durum{"moov_yok", ftyp() + mdat(), std::nullopt},
        Durum{"ilk_free_ftypsiz", kutu("free", "x") + moov(kVideo) + mdat(), kBeklenen},
        Durum{"ilk_wide", kutu("wide") + mdat() + moov(kVideo), bilgi(320, 240, 0, false, "h264")},
        Durum{"ilk_skip", kutu("skip") + moov(kVideo), kBeklenen}, Durum{"ilk_moov", moov(kVideo) + mdat(), kBeklenen},
        Durum{"ilk_abcd", kutu("abcd") + moov(kVideo) + mdat(), std::nullopt}, Durum{"bos", QByteArray(), std::nullopt},
        Durum{"sekizden_kisa", QByteArray("\0\0\0\x08mo", 6), std::nullopt},
        // Size 0: to the end of the file.
        Durum{"mdat_boyut0_sonda", ftyp() + moov(kVideo) + baslik(0, "mdat") + "veri", kBeklenen},
        Durum{"mdat_boyut0_moovdan_once", ftyp() + baslik(0, "mdat") + moov(kVideo), std::nullopt},
        Durum{"moov_boyut0_sonda", ftyp() + mdat() + baslik(0, "moov") + kutu("mvhd", QByteArray(100, '\0')) + kVideo,
              bilgi(320, 240, 0, false, "h264")},
        // Size 1: the 64-bit size.
        Durum{"mdat_64bit", ftyp() + kutu64("mdat", QByteArray(40, 'm')) + moov(kVideo),
              bilgi(320, 240, 0, false, "h264")},
        Durum{"moov_64bit", ftyp() + kutu64("moov", kutu("mvhd", QByteArray(100, '\0')) + kVideo) + mdat(), kBeklenen},
        Durum{"mdat_64bit_dosya_sonunu_asar", ftyp() + moov(kVideo) + kutu64("mdat", "kisa", k5GiB), kBeklenen},
        Durum{"mdat_64bit_asar_moov_arkada", ftyp() + kutu64("mdat", "kisa", k5GiB) + moov(kVideo), std::nullopt},
        Durum{"boyut_2_uzeri_64_eksi_1",
              ftyp() + kutu64("free", {}, std::numeric_limits<quint64>::max()) + moov(kVideo), std::nullopt},
        Durum{"asan_kutudan_sonrasi_yurunmez",
              ftyp() + moov(kVideo) + kutu64("free", {}, std::numeric_limits<quint64>::max()) + mdat(), kBeklenen},
        Durum{"boyut1_baslik_yarim", ftyp() + moov(kVideo) + be32(1) + "mdat" + "1234", kBeklenen},
        Durum{"boyut_sekizden_kucuk", ftyp() + baslik(4, "free") + moov(kVideo), std::nullopt},
        Durum{"boyut64_basliktan_kucuk", ftyp() + kutu64("free", {}, 8) + moov(kVideo), std::nullopt},
        Durum{"moov_dosya_sonunu_asar", ftyp() + mdat() + moov(kVideo).chopped(1), std::nullopt},
        Durum{"moov_64bit_dosya_sonunu_asar", ftyp() + kutu64("moov", kutu("mvhd"), k5GiB), std::nullopt},
        // Inside the movie header.
        Durum{"alt_kutu_boyut0",
              ftyp() + kutu("moov", kutu("mvhd", QByteArray(100, '\0')) + baslik(0, "trak") + kVideo.mid(8)),
              kBeklenen},
        Durum{"alt_kutu_ustunu_asar",
              ftyp() + kutu("moov", kutu("mvhd") + be32(quint32(kVideo.size() + 1)) + kVideo.mid(4)), std::nullopt},
        Durum{"alt_kutu_boyut1_64bit", ftyp() + kutu("moov", kutu64("trak", kVideo.mid(8))), kBeklenen},
        Durum{"alt_kutu_boyut_yedi", ftyp() + kutu("moov", baslik(7, "free") + kVideo), std::nullopt},
        // Track choice.
        Durum{"ses_sonra_video", ftyp() + moov(trak(tkhd0(0, 0), "soun", "mp4a") + trak(tkhd0(640, 480), "vide")),
              bilgi(640, 480, 0, true, "h264")},
        Durum{"yalniz_ses", ftyp() + moov(trak(tkhd0(0, 0), "soun", "mp4a")), std::nullopt},
        Durum{"iki_video_ilki", ftyp() + moov(trak(tkhd0(640, 480), "vide") + trak(tkhd0(1920, 1080), "vide", "hvc1")),
              bilgi(640, 480, 0, true, "h264")},
        Durum{"tkhd_yok", ftyp() + moov(kutu("trak", kVideo.mid(8 + 8 + tkhd0().size()))), std::nullopt},
        Durum{"mdia_yok", ftyp() + moov(kutu("trak", kutu("tkhd", tkhd0()))), std::nullopt},
        Durum{"hdlr_kisa",
              ftyp() +
                  moov(kutu("trak", kutu("tkhd", tkhd0()) + kutu("mdia", kutu("hdlr", QByteArray(8, '\0') + "vid")))),
              std::nullopt},
        Durum{"hdlr_12_bayt",
              ftyp() +
                  moov(kutu("trak", kutu("tkhd", tkhd0()) + kutu("mdia", kutu("hdlr", QByteArray(8, '\0') + "vide")))),
              bilgi(320, 240, 0, true, "")},
        // Short track headers: version 0 needs 84 bytes of payload, version 1 needs 96.
        Durum{"tkhd_bos", ftyp() + moov(trak(QByteArray(), "vide")), std::nullopt},
        Durum{"tkhd_v0_83", ftyp() + moov(trak(tkhd0().left(83), "vide")), std::nullopt},
        Durum{"tkhd_v0_84", ftyp() + moov(trak(tkhd0().left(84), "vide")), kBeklenen},
        Durum{"tkhd_v1_95", ftyp() + moov(trak(tkhd(1, 0x10000, 0, 0, 0x10000, 320, 240).left(95), "vide")),
              std::nullopt},
        Durum{"tkhd_v1_96", ftyp() + moov(trak(tkhd(1, 0x10000, 0, 0, 0x10000, 320, 240), "vide")), kBeklenen},
        Durum{"tkhd_kisa_sonra_iyi", ftyp() + moov(trak(tkhd0().left(83), "vide") + trak(tkhd0(64, 48), "vide")),
              bilgi(64, 48, 0, true, "h264")},
        // Codec.
        Durum{"stsd_yok",
              ftyp() +
                  moov(kutu("trak", kutu("tkhd", tkhd0()) + kutu("mdia", hdlr("vide") + kutu("minf", kutu("stbl"))))),
              bilgi(320, 240, 0, true, "")},
        Durum{"stsd_15_bayt",
              ftyp() + moov(kutu("trak",
                                 kutu("tkhd", tkhd0()) +
                                     kutu("mdia", hdlr("vide") +
                                                      kutu("minf", kutu("stbl", kutu("stsd", QByteArray(15, 'a'))))))),
              bilgi(320, 240, 0, true, "")},
        Durum{"hev1", dosya(tkhd0(), "hev1"), bilgi(320, 240, 0, true, "hevc")},
        Durum{"tablo_disi_bosluklu", dosya(tkhd0(), " ab "), bilgi(320, 240, 0, true, "ab")},
        Durum{"boyut_oldugu_gibi", dosya(tkhd(0, 0, 0x10000, -0x10000, 0, 1920, 1080)),
              bilgi(1920, 1080, 90, true, "h264")},
        Durum{"en_buyuk_boyut", dosya(tkhd0(65535, 65535)), bilgi(65535, 65535, 0, true, "h264")}),
    [](const testing::TestParamInfo<Durum> &i) {
      // gtest takes only letters, digits and underscores in a parameter name, and refuses
      // duplicates. Two names that differ only in a replaced character would therefore collide.
      std::string ad;
      for (const char c : std::string(i.param.ad))
        ad += std::isalnum(uchar(c)) ? c : '_';
      return ad;
    });

TEST(Mp4Moov, SinirTamOkunurBirBaytFazlasiOkunmaz) {
  const QByteArray tam = ftyp() + moovBoyutlu(Mp4Bilgi::kEnBuyukMoov) + mdat();
  // Checks the builder first. If the padding were off by a byte, the two results below would say
  // nothing about the cap.
  ASSERT_EQ(tam.size(), ftyp().size() + Mp4Bilgi::kEnBuyukMoov + mdat().size());
  EXPECT_EQ(coz(tam), kBeklenen);
  // The cap applies to the whole box, header included. With its 16-byte header this moov has a
  // payload of cap - 15 bytes, less than the cap - 8 of the accepted one above, and it is still
  // refused.
  EXPECT_EQ(coz(ftyp() + moovBoyutlu(Mp4Bilgi::kEnBuyukMoov + 1, true) + mdat()), std::nullopt);
}

// Every prefix of a file: a complete movie header is read, anything shorter is absent,
// nothing crashes.
TEST(Mp4Kesik, HerOnekGuvenli) {
  const QByteArray bas = ftyp() + moov(kVideo);
  const QByteArray once = bas + mdat();
  // The full length is included. From bas.size() on, the movie header is complete, and a mdat that
  // is missing, cut in its header or cut in its data must not change the result.
  for (qsizetype n = 0; n <= once.size(); ++n) {
    const auto b = coz(once.left(n));
    if (n < bas.size())
      EXPECT_EQ(b, std::nullopt) << n;
    else
      EXPECT_EQ(b, kBeklenen) << n;
  }
  // With the moov last, every shorter prefix lacks at least one of its bytes, so the loop stops
  // before the full length and expects nothing throughout.
  const QByteArray sonra = ftyp() + mdat() + moov(kVideo);
  for (qsizetype n = 0; n < sonra.size(); ++n)
    EXPECT_EQ(coz(sonra.left(n)), std::nullopt) << n;
}

// A reader that fails after some reads: a failed read is an absent result.
class BozulanOkuyucu final : public Mp4Okuyucu {
public:
  // `basarili` is the number of reads that succeed. Asking for the length is not counted and does
  // not fail.
  BozulanOkuyucu(QByteArray veri, int basarili) : ic_(std::move(veri)), kalan_(basarili) {}
  qint64 uzunluk() const override { return ic_.uzunluk(); }
  qint64 oku(qint64 konum, char *hedef, qint64 adet) override {
    // The counter goes down on every call, also after it has run out, so once one read has failed
    // all later ones fail too.
    return kalan_-- > 0 ? ic_.oku(konum, hedef, adet) : -1;
  }

private:
  BellekMp4Okuyucu ic_;
  int kalan_;
};

TEST(Mp4Kesik, OkumaHatasiYokDemek) {
  const QByteArray veri = ftyp() + mdat() + moov(kVideo);
  // Budgets 0 to 3 make each of the needed reads fail in turn: the headers of ftyp, mdat and moov,
  // then the body of the moov.
  for (int basarili = 0; basarili < 4; ++basarili) {
    BozulanOkuyucu o(veri, basarili);
    EXPECT_EQ(Mp4Bilgi::coz(o), std::nullopt) << basarili;
  }
  // Together with the loop this fixes the number of reads at exactly four. A change that reads
  // more fails here; one that needs fewer fails the loop at 3.
  BozulanOkuyucu yeterli(veri, 4); // three box headers and the movie header
  EXPECT_EQ(Mp4Bilgi::coz(yeterli), bilgi(320, 240, 0, false, "h264"));
}

// `beklenen` is the clockwise turn in degrees, one of 0, 90, 180 and 270.
struct Donus {
  double a, b, c, d; // matrix entries
  int beklenen;
};

// To 16.16 fixed point: 1 becomes 65536 and -0.00002 becomes -1. The range is -32768 up to just
// under 32768; -32768 lands exactly on the smallest qint32, while +32768 would not fit.
qint32 sabit(double v) { return qint32(std::lround(v * 65536)); }

class Mp4Donus : public testing::TestWithParam<Donus> {};

// Width and height are expected as stored even for a quarter turn; they are not swapped. Version 1
// headers have wider time fields, which move the matrix, so the second half checks those offsets.
TEST_P(Mp4Donus, ceyrekTuraYuvarlanir) {
  const auto &d = GetParam();
  const auto b = coz(dosya(tkhd(0, sabit(d.a), sabit(d.b), sabit(d.c), sabit(d.d), 1920, 1080)));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->donus, d.beklenen);
  EXPECT_EQ(b->genislik, 1920);
  EXPECT_EQ(b->yukseklik, 1080);
  // The same in a version 1 track header.
  const auto b1 = coz(dosya(tkhd(1, sabit(d.a), sabit(d.b), sabit(d.c), sabit(d.d), 1920, 1080)));
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1->donus, d.beklenen);
}

double cosd(double x) { return std::cos(x * std::numbers::pi / 180); }
double sind(double x) { return std::sin(x * std::numbers::pi / 180); }

// Only a and b decide the angle: rows with c and d at zero give the same turn as full matrices.
// Halfway angles go up, so 45 gives 90, 225 gives 270 and 315 gives 360, which is 0, while 44
// stays at 0. Scale does not matter, and an all-zero matrix counts as no turn. In the last row b
// is -1 against a huge negative a, an angle just short of -180 that must come out as 180.
INSTANTIATE_TEST_SUITE_P(Matrisler, Mp4Donus,
                         testing::Values(Donus{1, 0, 0, 1, 0}, Donus{0, 1, -1, 0, 90}, Donus{-1, 0, 0, -1, 180},
                                         Donus{0, -1, 1, 0, 270}, Donus{1, 0, 0, 0, 0}, Donus{0, 1, 0, 0, 90},
                                         Donus{-1, 0, 0, 0, 180}, Donus{0, -1, 0, 0, 270},
                                         Donus{cosd(100), sind(100), -sind(100), cosd(100), 90},
                                         Donus{cosd(315), sind(315), -sind(315), cosd(315), 0},
                                         Donus{cosd(45), sind(45), -sind(45), cosd(45), 90},
                                         Donus{cosd(44), sind(44), -sind(44), cosd(44), 0},
                                         Donus{cosd(225), sind(225), 0, 0, 270}, Donus{0, 0, 0, 0, 0},
                                         Donus{2, 0, 0, 2, 0}, Donus{-32768, -0.00002, 0, 0, 180}));

TEST(Mp4Codec, Adlar) {
  const std::pair<const char *, const char *> tablo[] = {
      {"avc1", "h264"}, {"avc3", "h264"}, {"hvc1", "hevc"},  {"hev1", "hevc"}, {"av01", "av1"},
      {"vp09", "vp9"},  {"vp08", "vp8"},  {"mp4v", "mpeg4"}, {"mp4a", "mp4a"}, {"AVC1", "AVC1"},
      {" ab ", "ab"},   {"    ", ""},     {"jpeg", "jpeg"}};
  // The lookup is case-sensitive: "AVC1" stays as it is. A type with no other name comes back with
  // its outer spaces removed, so four spaces give an empty name.
  for (const auto &[tur, ad] : tablo)
    EXPECT_EQ(Mp4Bilgi::codecAdi(QByteArray(tur)), QString::fromLatin1(ad)) << tur;
}

// The summary: the sample entry's picture size, the movie header's duration (versions 0
// and 1, unknown and absent), a sound track before or after the video; no size, no
// summary.
TEST(Mp4Ozet, OrnekBoyutuSureVeSes) {
  // a sample entry of type avc1 with width and height at their places
  auto girdi = [](quint16 en, quint16 boy) {
    // The entry's body is 78 bytes, and with its 8-byte header it makes the 86 written as its
    // size. The offsets 24 and 26 count from the start of the body, not of the box.
    QByteArray e(78, '\0');
    qToBigEndian(en, e.data() + 24);
    qToBigEndian(boy, e.data() + 26);
    return kutu("stsd", be32(0) + be32(1) + be32(86) + QByteArray("avc1") + e);
  };
  auto iz = [](const char *isleyici, const QByteArray &stsdKutusu) {
    const QByteArray mdia = kutu("mdia", kutu("mdhd", QByteArray(24, '\0')) + hdlr(isleyici) +
                                             kutu("minf", kutu("stbl", stsdKutusu)));
    // The track header says 1920x1080 while the video entry says 1440x1080, so an expected 1440
    // proves the size comes from the sample entry. The turn of 90 still comes from this header's
    // matrix.
    return kutu("trak", kutu("tkhd", tkhd(0, 0, 0x10000, -0x10000, 0, 1920, 1080)) + mdia);
  };
  auto mvhd0 = [](quint32 olcek, quint32 sure) {
    // Five 32-bit fields and 80 bytes make the 100-byte version 0 payload. The duration in ms is
    // sure * 1000 / olcek: 1,350,000 at 90,000 per second is 15,000.
    return kutu("mvhd", be32(0) + be32(0) + be32(0) + be32(olcek) + be32(sure) + QByteArray(80, '\0'));
  };
  auto mvhd1 = [](quint32 olcek, quint64 sure) {
    // In version 1 the two dates and the duration take 64 bits, while the scale stays at 32. 301
    // units at 600 per second are 501.67 ms, expected as 502, so the result is rounded, not cut.
    return kutu("mvhd", be32(0x01000000) + be64(0) + be64(0) + be32(olcek) + be64(sure) + QByteArray(80, '\0'));
  };
  // The sound track has the same track header and an avc1 entry too; only its handler type marks
  // it as sound. Its size is 0x0, so taking the size from the wrong track would show.
  const QByteArray video = iz("vide", girdi(1440, 1080)), ses = iz("soun", girdi(0, 0));
  // Hides the outer Durum inside this test; here the expected value is a summary.
  struct Durum {
    const char *ad;
    QByteArray moov;
    std::optional<Mp4Ozeti> beklenen;
  } durumlar[] = {
      {"v0", kutu("moov", mvhd0(90000, 1'350'000) + video), Mp4Ozeti{1440, 1080, 90, 15'000, false}},
      {"v1_ses_once", kutu("moov", mvhd1(1000, 20'500) + ses + video), Mp4Ozeti{1440, 1080, 90, 20'500, true}},
      {"v1_ses_sonra", kutu("moov", mvhd1(600, 301) + video + ses), Mp4Ozeti{1440, 1080, 90, 502, true}},
      {"bilinmeyen_sure", kutu("moov", mvhd0(1000, 0xFFFFFFFFu) + video), Mp4Ozeti{1440, 1080, 90, 0, false}},
      {"olcek_sifir", kutu("moov", mvhd0(0, 1000) + video), Mp4Ozeti{1440, 1080, 90, 0, false}},
      {"mvhd_kisa", kutu("moov", kutu("mvhd", QByteArray(12, '\0')) + video), Mp4Ozeti{1440, 1080, 90, 0, false}},
      {"boyutsuz", kutu("moov", mvhd0(1000, 1000) + iz("vide", girdi(0, 1080))), std::nullopt},
      {"girdi_kisa", kutu("moov", mvhd0(1000, 1000) + iz("vide", stsd("avc1").left(40))), std::nullopt},
      {"yalniz_ses", kutu("moov", mvhd0(1000, 1000) + ses), std::nullopt},
  };
  for (const Durum &d : durumlar) {
    BellekMp4Okuyucu o(ftyp() + d.moov + mdat());
    EXPECT_EQ(Mp4Ozeti::coz(o), d.beklenen) << d.ad;
    // every shorter prefix reads as nothing or as the same, never past its end
    const QByteArray butun = ftyp() + d.moov + mdat();
    // Lengths 0, 7, 14 and so on: a sample of the prefixes, unlike the byte-by-byte loop in
    // HerOnekGuvenli.
    for (qsizetype n = 0; n < butun.size(); n += 7) {
      BellekMp4Okuyucu kesik(butun.left(n));
      const auto k = Mp4Ozeti::coz(kesik);
      // A cut inside the mdat leaves the moov whole and gives the same summary. Where none is
      // expected for the full file, no prefix may produce one.
      EXPECT_TRUE(!k || k == d.beklenen) << d.ad << " " << n;
    }
  }
}

// The file layer: positioned reads past 4 GiB (a sparse file), and paths that cannot be
// read.
TEST(Mp4Dosya, Mdat4GiBUstuMoovArkada) {
  QTemporaryDir d;
  const QString yol = d.filePath(QStringLiteral("buyuk.mp4"));
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  const QByteArray bas = ftyp();
  // Counts the box's own 16-byte header, so the moov starts at bas.size() + mdatBoyutu. An offset
  // cut to 32 bits would fall back to bas.size() + 4096, among the zeros of the hole.
  const quint64 mdatBoyutu = (4ull << 30) + 4096;
  f.write(bas + be32(1) + "mdat" + be64(mdatBoyutu));
  // Growing the file leaves the write position just after the mdat header, hence the seek before
  // the moov is written.
  ASSERT_TRUE(f.resize(qint64(bas.size() + mdatBoyutu)));
  ASSERT_TRUE(f.seek(qint64(bas.size() + mdatBoyutu)));
  f.write(moov(kVideo));
  // Flushes the buffered moov to the file before the reader opens it by path.
  f.close();
  EXPECT_EQ(Mp4Bilgi::oku(yol), bilgi(320, 240, 0, false, "h264"));
}

TEST(Mp4Dosya, OkunamayanYollar) {
  QTemporaryDir d;
  EXPECT_EQ(Mp4Bilgi::oku(d.filePath(QStringLiteral("yok.mp4"))), std::nullopt);
  EXPECT_EQ(Mp4Bilgi::oku(d.path()), std::nullopt);
  EXPECT_EQ(Mp4Bilgi::oku(QString()), std::nullopt);
  // This file exists and can be opened, so the absent result has to come from its zero length and
  // not from a failed open.
  QFile bos(d.filePath(QStringLiteral("bos.mp4")));
  ASSERT_TRUE(bos.open(QIODevice::WriteOnly));
  bos.close();
  EXPECT_EQ(Mp4Bilgi::oku(bos.fileName()), std::nullopt);
  // The counterpart to the failures above: a good file in the same directory is read, so they are
  // not caused by the directory itself.
  QFile iyi(d.filePath(QStringLiteral("iyi.mp4")));
  ASSERT_TRUE(iyi.open(QIODevice::WriteOnly));
  iyi.write(ftyp() + mdat() + moov(kVideo));
  iyi.close();
  EXPECT_EQ(Mp4Bilgi::oku(iyi.fileName()), bilgi(320, 240, 0, false, "h264"));
}

} // namespace
