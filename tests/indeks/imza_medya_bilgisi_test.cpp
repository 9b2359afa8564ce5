// The media-information record: its JSON form byte for byte (peers compare it), reading
// it back with its type rules, and the five columns read from files.

#include "indeks/medya_bilgisi.h"
#include "mp4_kutu_yapici.h"

#include "destek/test_ortami.h"
#include "veritabani/tablolar.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

namespace kavilo {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads stand in kavilo beside
// their types; moved into the unnamed namespace below, they would be missed and failures would no
// longer show the fields.
inline void PrintTo(const MedyaBilgiDegerleri &d, std::ostream *o) {
  *o << "{" << d.genislik << ", " << d.yukseklik << ", " << d.donus << ", " << d.faststart << ", '"
     << d.codec.toStdString() << "'}";
}
inline void PrintTo(const MedyaBilgiAlanlari &a, std::ostream *o) {
  const auto s = [o](const std::optional<qint64> &v) { *o << (v ? std::to_string(*v) : "yok") << ", "; };
  *o << "{";
  s(a.genislik);
  s(a.yukseklik);
  s(a.donus);
  s(a.faststart);
  *o << (a.codec ? "'" + a.codec->toStdString() + "'" : "yok") << "}";
}
} // namespace kavilo

namespace {

struct Yazim {
  MedyaBilgiDegerleri d;
  const char *metin;
};

class MedyaBilgiYaz : public testing::TestWithParam<Yazim> {};

TEST_P(MedyaBilgiYaz, SabitSiraVeBicim) {
  const auto &[d, metin] = GetParam();
  EXPECT_EQ(MedyaBilgiJson::metin(d), QByteArray(metin));
  EXPECT_EQ(MedyaBilgiJson::uyeMetni(d), QByteArray(metin).mid(1).chopped(1));
  // Appended after members already written: each member after a comma.
  QByteArray sonra("{\"a\":1");
  // An empty record must leave the open object untouched, with no stray comma; one with fs 0 turns
  // {"a":1 into {"a":1,"fs":0.
  MedyaBilgiJson::uyeleriEkle(sonra, d);
  const QByteArray uyeler = QByteArray(metin).mid(1).chopped(1);
  EXPECT_EQ(sonra, QByteArray("{\"a\":1") + (uyeler.isEmpty() ? QByteArray() : ',' + uyeler));
  // The object form holds the same members, and the text reads back to it.
  const QJsonObject o = MedyaBilgiJson::yaz(d);
  // Comparing parsed objects ignores member order, so this part checks keys and values while the
  // byte comparison above fixes the order.
  QJsonParseError hata;
  const QJsonDocument geri = QJsonDocument::fromJson(metin, &hata);
  ASSERT_EQ(hata.error, QJsonParseError::NoError) << metin;
  EXPECT_EQ(geri.object(), o);
}

// The rows fix when a member is left out: width and height at zero or below, rotation at 0 but not
// at -90, faststart below 0 but not at 0, and an empty codec. So {-5, -7, -90, -2, "vp9"} writes
// just don and kod. The last row is 2^53 + 1, which a double would round to 9007199254740992.
INSTANTIATE_TEST_SUITE_P(
    Satirlar, MedyaBilgiYaz,
    testing::Values(Yazim{{1920, 1080, 90, 1, QStringLiteral("h264")},
                          R"({"gen":1920,"yuk":1080,"don":90,"fs":1,"kod":"h264"})"},
                    Yazim{{0, 0, 0, -1, QString()}, "{}"}, Yazim{{0, 0, 0, 0, QStringLiteral("-")}, R"({"fs":0})"},
                    Yazim{{640, 0, 0, -1, QString()}, R"({"gen":640})"},
                    Yazim{{-5, -7, -90, -2, QStringLiteral("vp9")}, R"({"don":-90,"kod":"vp9"})"},
                    Yazim{{0, 0, 270, 0, QString()}, R"({"don":270,"fs":0})"},
                    Yazim{{1, 1, 0, 1, QStringLiteral("a\"b\\c")}, R"({"gen":1,"yuk":1,"fs":1,"kod":"a\"b\\c"})"},
                    Yazim{{9007199254740993, 0, 0, -1, QString()}, R"({"gen":9007199254740993})"}));

// A codec text with characters JSON must escape: the text is the one Qt's JSON writer
// gives for the same member.
TEST(MedyaBilgiJson, KacisQtIleAyni) {
  const QString kodlar[] = {
      QStringLiteral("a\"b"),    QStringLiteral("\\"),     QString::fromUtf8("\x01\x1f\t\n\r\b\f"),
      QString::fromUtf8("çığ€"), QString(QChar(0)) + u'x', QStringLiteral("\x7f/")};
  for (const auto &k : kodlar) {
    MedyaBilgiDegerleri d;
    d.codec = k;
    // Nothing but the codec is set, so the match with a one-member object also requires that a
    // default record writes none of its other fields.
    const QByteArray qt = QJsonDocument(QJsonObject{{QStringLiteral("kod"), k}}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(MedyaBilgiJson::metin(d), qt);
    EXPECT_EQ(MedyaBilgiJson::oku(QJsonDocument::fromJson(MedyaBilgiJson::metin(d)).object()).codec, k);
  }
}

TEST(MedyaBilgiJson, OgeSatirindan) {
  Oge o;
  o.genislik = 1920;
  o.yukseklik = 1080;
  o.donus = 90;
  o.faststart = 1;
  o.codec = QStringLiteral("h264");
  EXPECT_EQ(MedyaBilgiJson::metin(MedyaBilgiDegerleri::ogeden(o)),
            QByteArray(R"({"gen":1920,"yuk":1080,"don":90,"fs":1,"kod":"h264"})"));
  EXPECT_EQ(MedyaBilgiJson::yaz(o), MedyaBilgiJson::yaz(MedyaBilgiDegerleri::ogeden(o)));
}

struct Okuma {
  const char *json;
  MedyaBilgiDegerleri beklenen;
};

class MedyaBilgiOku : public testing::TestWithParam<Okuma> {};

TEST_P(MedyaBilgiOku, Degerler) {
  const auto &[json, beklenen] = GetParam();
  EXPECT_EQ(MedyaBilgiJson::oku(QJsonDocument::fromJson(json).object()), beklenen) << json;
}

// Missing and null members read alike: 0 for the numbers, -1 for faststart, empty for the codec.
// Fractions are cut towards zero, 1920.9 to 1920 and -2.7 to -2, and unknown keys are ignored. A
// negative height is accepted here although the writer leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Nesneler, MedyaBilgiOku,
    testing::Values(Okuma{"{}", {0, 0, 0, -1, QString()}}, Okuma{R"({"gen":1920.0})", {1920, 0, 0, -1, QString()}},
                    Okuma{R"({"gen":1920.9,"yuk":-2.7})", {1920, -2, 0, -1, QString()}},
                    Okuma{R"({"gen":null,"yuk":null,"don":null,"fs":null,"kod":null})", {0, 0, 0, -1, QString()}},
                    Okuma{R"({"gen":1920,"yuk":1080,"don":90,"fs":1,"kod":"h264"})",
                          {1920, 1080, 90, 1, QStringLiteral("h264")}},
                    Okuma{R"({"fs":0,"kod":"-"})", {0, 0, 0, 0, QStringLiteral("-")}},
                    Okuma{R"({"gen":9007199254740993})", {9007199254740993, 0, 0, -1, QString()}},
                    Okuma{R"({"kod":"","baska":"x","imza":"3-abc"})", {0, 0, 0, -1, QString()}}));

TEST(MedyaBilgiJson, YanlisTurHata) {
  // The first six have the wrong JSON type for their member; the last three are numbers beyond
  // qint64, 9.3e18 lying just above its limit of about 9.22e18. They must throw rather than be
  // clamped or wrap round.
  const char *kotu[] = {R"({"gen":"1920"})", R"({"yuk":true})", R"({"don":[90]})",
                        R"({"fs":{}})",      R"({"kod":264})",  R"({"kod":false})",
                        R"({"gen":1e300})",  R"({"fs":-1e19})", R"({"don":9.3e18})"};
  for (const char *j : kotu)
    EXPECT_THROW(MedyaBilgiJson::oku(QJsonDocument::fromJson(j).object()), MedyaBilgiTurHatasi) << j;
}

// A round trip holds because what the writer omits equals what the reader fills in: {0, 0, 0, -1,
// ""} becomes {} and comes back the same. A height of -7 would come back as 0, so such values do
// not belong in this table.
TEST(MedyaBilgiJson, GidipGelir) {
  const MedyaBilgiDegerleri tablo[] = {{1920, 1080, 90, 1, QStringLiteral("h264")},
                                       {0, 0, 0, -1, QString()},
                                       {3840, 2160, 270, 0, QStringLiteral("hevc")},
                                       {1, 2, 180, 1, QString()}};
  for (const auto &d : tablo)
    EXPECT_EQ(MedyaBilgiJson::oku(QJsonDocument::fromJson(MedyaBilgiJson::metin(d)).object()), d);
}

// EXPECT is used since ASSERT needs a void function. The QFile closes when it goes out of scope,
// so the bytes are written out before a caller reads the path.
QString dosyaYaz(const QTemporaryDir &d, const QString &ad, const QByteArray &veri) {
  QFile f(d.filePath(ad));
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(veri);
  return f.fileName();
}

MedyaBilgiAlanlari alanlar(std::optional<qint64> en, std::optional<qint64> boy, std::optional<qint64> donus,
                           std::optional<qint64> fs, std::optional<QString> kod) {
  return {en, boy, donus, fs, std::move(kod)};
}

TEST(MedyaBilgiAlanlari, TureVeDosyayaGore) {
  using namespace test::mp4;
  QTemporaryDir d;
  // The index box moov follows mdat, hence faststart 0 in the table; the matrix 0, 0x10000,
  // -0x10000, 0 is a quarter turn, read as 90.
  const QString mp4 = dosyaYaz(d, QStringLiteral("a.mp4"),
                               ftyp() + mdat() + moov(trak(tkhd(0, 0, 0x10000, -0x10000, 0, 1920, 1080), "vide")));
  // Here moov comes straight after ftyp, so faststart is 1; the track has a header and a handler
  // but no sample description, so its codec reads as "-".
  const QString kodsuz = dosyaYaz(d, QStringLiteral("b.mp4"),
                                  ftyp() + moov(kutu("trak", kutu("tkhd", tkhd0()) + kutu("mdia", hdlr("vide")))));
  const QString mkv =
      dosyaYaz(d, QStringLiteral("c.mkv"), QByteArray::fromHex("1a45dfa3a3428681") + QByteArray(100, 'x'));
  const QString sesli = dosyaYaz(d, QStringLiteral("d.m4a"), ftyp() + moov(trak(tkhd0(0, 0), "soun", "mp4a")));
  const QString bos = dosyaYaz(d, QStringLiteral("e.mp4"), {});
  const QString yok = d.filePath(QStringLiteral("yok.mp4"));

  // A video file that exists but yields no picture track is still given faststart 0 and codec "-",
  // with the sizes and rotation unset. A missing file and the kinds resim, ses and dokuman leave
  // all five columns unset.
  const auto okunamaz = alanlar(std::nullopt, std::nullopt, std::nullopt, 0, QStringLiteral("-"));
  const struct {
    const char *tur;
    QString yol;
    MedyaBilgiAlanlari beklenen;
  } tablo[] = {
      {"video", mp4, alanlar(1920, 1080, 90, 0, QStringLiteral("h264"))},
      {"video", kodsuz, alanlar(320, 240, 0, 1, QStringLiteral("-"))},
      {"video", mkv, okunamaz},
      {"video", sesli, okunamaz},
      {"video", bos, okunamaz},
      {"video", yok, {}}, // gone since it was queued: nothing to write
      {"resim", mp4, {}},
      {"ses", sesli, {}},
      {"dokuman", mp4, {}},
  };
  for (const auto &s : tablo)
    EXPECT_EQ(medyaBilgiAlanlariEszamanli(QString::fromLatin1(s.tur), s.yol), s.beklenen)
        << s.tur << " " << s.yol.toStdString();

  auto g = medyaBilgiAlanlari(QStringLiteral("video"), mp4);
  EXPECT_EQ(test::tamamla(std::move(g)), alanlar(1920, 1080, 90, 0, QStringLiteral("h264")));
}

} // namespace
