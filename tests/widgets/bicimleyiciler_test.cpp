// Size and count texts, placeholder and document colours, labels and line fitting.

#include "widgets/bicimleyiciler.h"
#include "widgets/emoji_parcalari.h"
#include "widgets/oge_cizim_araclari.h"
#include "widgets/thumbnail/dokuman_thumbnail.h"
#include "widgets/thumbnail/oge_renkli_yer_tutucu.h"
#include "widgets/thumbnail/ses_oge_karti.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(Bicimleyiciler, BoyutMetni) {
  const struct {
    qint64 bayt;
    const char *metin;
  } durumlar[] = {
      {-5, ""},
      {0, ""},
      {1, "0 KB"},
      {500, "0 KB"},
      {512, "1 KB"}, // half a KiB rounds up
      {1536, "2 KB"},
      {1048575, "1024 KB"}, // one byte short of a MiB is still KB
      {1048576, "1.0 MB"},
      {5 * 1048576LL, "5.0 MB"},
      {1572864, "1.5 MB"},
      {104805171, "99.9 MB"},
      {150 * 1048576LL, "150 MB"},
      {1073741823, "1024 MB"},
      {1073741824, "1.0 GB"},
      {250 * 1073741824LL, "250 GB"},
      {1099511627776LL, "1.0 TB"},
      {150 * 1099511627776LL, "150.0 TB"}, // TB always keeps its decimal
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(boyutFormatla(d.bayt), QString::fromLatin1(d.metin)) << d.bayt;
}

TEST(Bicimleyiciler, AdetMetni) {
  const struct {
    qint64 adet;
    const char *metin;
  } durumlar[] = {{0, "0"},       {999, "999"},     {1000, "1.0k"},   {1500, "1.5k"},  {1049, "1.0k"},
                  {1050, "1.1k"}, {99949, "99.9k"}, {100000, "100k"}, {250000, "250k"}};
  for (const auto &d : durumlar)
    EXPECT_EQ(adetFormatla(d.adet), QString::fromLatin1(d.metin)) << d.adet;
}

TEST(Bicimleyiciler, DokumanRenkleriUzantiyaGore) {
  const struct {
    const char *ad;
    QRgb renk;
    const char *etiket;
  } durumlar[] = {
      {"rapor.PDF", 0xFFC62828, "pdf"},   {"/ev/a.b/mektup.docx", 0xFF1565C0, "docx"},
      {"tablo.CSV", 0xFF2E7D32, "csv"},   {"sunum.odp", 0xFFE65100, "odp"},
      {"notlar.md", 0xFF455A64, "md"},    {"kitap.epub", 0xFF6A1B9A, "epub"},
      {"arsiv.tar.gz", 0xFF5D4037, "gz"}, {"BENIOKU", 0xFF37474F, ""},
      {"garip.xyz", 0xFF37474F, "xyz"},   {"nokta.", 0xFF37474F, ""},
  };
  for (const auto &d : durumlar) {
    const QString ad = QString::fromUtf8(d.ad);
    EXPECT_EQ(DokumanThumbnail::zeminRengi(ad).rgba(), d.renk) << d.ad;
    EXPECT_EQ(dokumanUzantisi(ad), QString::fromLatin1(d.etiket)) << d.ad;
  }
}

TEST(Bicimleyiciler, OgeRengiSabitVeKuralaUygun) {
  // Expected values worked out from the hash rule by hand (outside this code).
  const struct {
    QString anahtar;
    QRgb renk;
  } durumlar[] = {
      {QString(), 0xFF293C5A}, // hash 0 becomes 1
      {QStringLiteral("a"), 0xFF8290B0},
      {QStringLiteral("0123456789abcdef0123456789abcdef"), 0xFF7887C0},
      {QString::fromUtf8("şarkı🎵"), 0xFF2967D0}, // UTF-16 code units, surrogates one by one
  };
  for (const auto &d : durumlar)
    EXPECT_EQ(ogeRenginiHesapla(d.anahtar).rgba(), d.renk) << d.anahtar.toStdString();
  // The placeholder takes the audio colour when the name has an extension.
  EXPECT_EQ(ogeRenkliYerTutucuRengi(u"k"_qs, u"şarkı.flac"_qs).rgba(), 0xFF00897Bu);
  EXPECT_EQ(ogeRenkliYerTutucuRengi(u"a"_qs, u"şarkı"_qs).rgba(), 0xFF8290B0u);
}

TEST(Bicimleyiciler, SesEtiketleri) {
  const struct {
    const char *dosya, *ad, *etiket;
  } durumlar[] = {
      {"song.mp3", "song", "MP3"}, {"kayıt", "kayıt", "?"}, {"a.b.Flac", "a.b", "FLAC"}, {".gizli", ".gizli", "?"}};
  for (const auto &d : durumlar) {
    EXPECT_EQ(sesAdi(QString::fromUtf8(d.dosya)), QString::fromUtf8(d.ad));
    EXPECT_EQ(sesUzantiEtiketi(QString::fromUtf8(d.dosya)), QString::fromUtf8(d.etiket));
  }
}

TEST(Bicimleyiciler, SatirlaraSigdirmaKarakterBolmez) {
  QFont f;
  f.setPixelSize(12);
  const QFontMetricsF olcu(f);
  // A long name of family emoji and flags: every cut ends on a character boundary.
  QString ad;
  for (int i = 0; i < 30; ++i)
    ad += QString::fromUtf8("👨‍👩‍👧🇹🇷");
  ad += u".jpg"_qs;
  const qreal genislik = olcu.horizontalAdvance(u"MMMMMMMM"_qs);
  const QStringList satirlar = satirlaraSigdir(ad, f, genislik, 2);
  ASSERT_EQ(satirlar.size(), 2);
  ASSERT_TRUE(satirlar.last().endsWith(u"…"_qs));
  const QString kesik = satirlar.last().chopped(1);
  const QList<qsizetype> sinirlar = karakterSinirlari(ad);
  // The cut text is a prefix of the rest, ending where a user-perceived character ends.
  const qsizetype bas = ad.indexOf(kesik);
  ASSERT_GE(bas, 0);
  EXPECT_TRUE(sinirlar.contains(bas + kesik.size()) || bas + kesik.size() == 0);
  EXPECT_LE(olcu.horizontalAdvance(satirlar.last()), genislik);
  // Short text is left whole; nothing to draw gives no lines.
  EXPECT_EQ(satirlaraSigdir(u"kısa"_qs, f, 500, 2), QStringList{u"kısa"_qs});
  EXPECT_TRUE(satirlaraSigdir(QString(), f, 500, 2).isEmpty());
}
