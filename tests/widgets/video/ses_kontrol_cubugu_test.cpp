// The audio control bar: its time texts, and the bar following and driving a real
// player (null audio output) over an Ogg file that ffmpeg makes in the test.

#include "widgets/video/ses_kontrol_cubugu.h"

#include "destek/test_ortami.h"
#include "platform/mpv_oynatici.h"
#include "servisler/medya/ses_oynatici_servisi.h"

#include <QAbstractButton>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace Qt::StringLiterals;

TEST(SesKontrolCubugu, SurTablosu) {
  struct Durum {
    qint64 ms;
    const char *metin;
  };
  for (const Durum &d : {Durum{0, "00:00"}, Durum{999, "00:00"}, Durum{65'000, "01:05"}, Durum{95'000, "01:35"},
                         Durum{3'599'999, "59:59"}, Durum{3'600'000, "01:00:00"}, Durum{3'725'000, "01:02:05"},
                         Durum{7'500'000, "02:05:00"}, Durum{-4'000, "00:00"}})
    EXPECT_EQ(sur(d.ms), QString::fromLatin1(d.metin)) << d.ms;
}

// Before a length is known the line runs from 0 to 1 ms and both times read 00:00; then
// it follows the player, a press on the line seeks there, and the loop button cycles
// the player's mode.
TEST(SesKontrolCubugu, OynaticiyiIzlerVeSurer) {
  QTemporaryDir dizin;
  const QString yol = dizin.filePath(u"parca.ogg"_s);
  QProcess p;
  p.start(u"ffmpeg"_s, {u"-y"_s, u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                        u"sine=frequency=440:sample_rate=8000:duration=100"_s, u"-ac"_s, u"1"_s, yol});
  ASSERT_TRUE(p.waitForFinished(60'000) && p.exitCode() == 0);
  SesOynaticiServisi::sesCikisiAyarla("null");
  SesOynaticiServisi &s = SesOynaticiServisi::ornek();
  s.testIcinSifirla();

  SesKontrolCubugu c(Qt::black, Qt::white, false);
  c.resize(600, SesKontrolCubugu::kYatayYukseklik);
  c.show();
  EXPECT_EQ(c.ilerlemeAzami(), 1);
  EXPECT_EQ(c.konumMetni(), u"00:00"_s);
  EXPECT_EQ(c.sureMetni(), u"00:00"_s);

  Oge o;
  o.uuid = u"parca"_s;
  o.tur = u"ses"_s;
  o.klasorYolu = dizin.path();
  o.dosyaAdi = o.goreliYol = u"parca.ogg"_s;
  o.sonKonumMs = 95'000;
  test::tamamla(s.calmaListesiAc({o}, o.uuid, nullptr));
  ASSERT_TRUE(test::bekleKadar([&] { return c.ilerlemeDegeri() >= 95'000; }));
  EXPECT_EQ(c.ilerlemeAzami(), 100'000);
  EXPECT_EQ(c.sureMetni(), u"01:40"_s);
  EXPECT_TRUE(c.konumMetni().startsWith(u"01:3"_s)) << c.konumMetni().toStdString();

  // A press in the middle of the line: half way, within the line's own margins.
  QWidget *cizgi = c.ilerleme();
  QTest::mouseClick(cizgi, Qt::LeftButton, {}, QPoint(cizgi->width() / 2, cizgi->height() / 2));
  ASSERT_TRUE(test::bekleKadar([&] { return s.konum().deger() < 60'000; }));
  EXPECT_NEAR(double(s.konum().deger()), 50'000.0, 2'000.0);

  auto *tekrar = c.findChild<QAbstractButton *>(u"sesTekrar"_s);
  ASSERT_NE(tekrar, nullptr);
  for (const char *beklenen : {"inf", "no", "no"}) {
    tekrar->click();
    EXPECT_EQ(s.oynatici()->metinOzellik("loop-playlist"), QString::fromLatin1(beklenen));
  }
  EXPECT_EQ(s.tekrarModu().deger(), TekrarModu::kapali);
  s.testIcinSifirla();
}
