// The viewer's building blocks that stand alone: the decode size of GoruntuYukleyici, the
// EXIF texts and GPS numbers of the information panel, its file rows, and the volume
// pop-up.

#include "indeks/exif_etiketleri.h"
#include "turev/goruntu_cozucu.h"
#include "widgets/goruntu_yukleyici.h"
#include "widgets/goruntuleyici/oge_bilgi_paneli.h"
#include "widgets/video/ses_seviyesi_popup_butonu.h"

#include "destek/test_ortami.h"

#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

// Each row gives the stored size, whether the photo is turned, the format and the wanted upright
// width, where 0 asks for full size. The wanted width is not the only bound: the decoded picture,
// at four bytes a pixel, also has to fit the allocation limit.
TEST(GoruntuYukleyiciBoyutu, CozulenBoyutSinirIcindeKalir) {
  struct Durum {
    const char *ad;
    QSize dosya;
    bool donuk, jpeg;
    int genislik;
    QSize beklenen; // stored orientation; invalid: refused
  };
  // For the turned photo the stored height is the upright width: 3000 goes to 1600, so 4000
  // becomes 2133. The full-size JPEG would take 12000 × 9000 × 4 = 432 million bytes and comes
  // down to half each way, 108 million. The panorama already has its target width, yet 720 million
  // bytes bring it to a quarter each way. The large PNG is refused despite its small target, since
  // its full 30000 × 30000 counts.
  const std::vector<Durum> durumlar = {
      {"small stays", {640, 480}, false, true, 1600, {640, 480}},
      {"target width", {4000, 3000}, false, true, 1600, {1600, 1200}},
      {"upright width of a turned photo", {4000, 3000}, true, true, 1600, {2133, 1600}},
      {"huge JPEG at the target width", {12000, 9000}, false, true, 3840, {3840, 2880}},
      {"huge JPEG at full size: largest within", {12000, 9000}, false, true, 0, {6000, 4500}},
      {"tall panorama scaled further", {3000, 60000}, false, true, 3000, {750, 15000}},
      {"PNG decoded whole: refused", {30000, 30000}, false, false, 1600, {}},
      {"PNG within the limit", {4000, 3000}, false, false, 1600, {1600, 1200}},
      {"empty", {0, 0}, false, true, 1600, {}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    const QSize r = GoruntuCozucu::cozulecekBoyut(d.dosya, d.donuk, d.jpeg, d.genislik);
    EXPECT_EQ(r, d.beklenen);
    if (r.isValid()) {
      // Both sides are computed in 64 bits, as a byte count can pass the range of int; the shift
      // turns megabytes into bytes.
      EXPECT_LE(qint64(r.width()) * r.height() * 4, qint64(GoruntuCozucu::kAyirmaSiniriMb) << 20);
    }
  }
}

TEST(OgeBilgisi, ExifMetinleri) {
  struct Durum {
    const char *etiket;
    qint64 pay, payda;
    const char *metin;
  };
  // Exposures below one second are shown as 1/n, with 10/1250 reduced to 1/125; from one second up
  // they are decimals, as 5/2 gives 2.5. Whole values lose their decimal part, and a zero
  // denominator gives an empty text instead of a division.
  for (const Durum &d : std::vector<Durum>{{"ExposureTime", 1, 125, "1/125"},
                                           {"ExposureTime", 10, 1250, "1/125"},
                                           {"ExposureTime", 2, 1, "2"},
                                           {"ExposureTime", 5, 2, "2.5"},
                                           {"FNumber", 28, 10, "2.8"},
                                           {"FNumber", 2, 1, "2"},
                                           {"FocalLength", 42, 10, "4.2 mm"},
                                           {"FocalLength", 50, 1, "50 mm"},
                                           {"FNumber", 1, 0, ""}}) {
    SCOPED_TRACE(std::string(d.etiket) + " " + std::to_string(d.pay) + "/" + std::to_string(d.payda));
    EXPECT_EQ(exifRasyonelMetni(QString::fromLatin1(d.etiket), d.pay, d.payda), QString::fromUtf8(d.metin));
  }
  // Neither empty data nor 4096 bytes of filler yields a tag map: the result is no value, not an
  // empty map.
  EXPECT_FALSE(exifEtiketleriOku({}).has_value());
  EXPECT_FALSE(exifEtiketleriOku(QByteArray(4096, 'x')).has_value());
}

TEST(OgeBilgisi, GpsDurumlari) {
  using V = std::vector<std::pair<qint64, qint64>>;
  auto rasyonel = [](V v) {
    ExifEtiketi e;
    e.rasyonel = true;
    e.degerler = std::move(v);
    return e;
  };
  auto metin = [](const char *m) {
    ExifEtiketi e;
    e.metin = QString::fromLatin1(m);
    return e;
  };
  struct Durum {
    const char *ad;
    ExifEtiketi enlem, boylam;
    const char *enlemRef, *boylamRef;
    const char *satir; // "" = no GPS row
    const char *uri;
  };
  // Degrees, minutes and seconds add up as d + m/60 + s/3600: 41, 0, 30 gives 41.008333, and S or
  // W in either case makes it negative. Missing trailing elements count as zero, so 40, 30 is 40.5
  // and a lone 1/2 is 0.5. One unusable coordinate drops the whole position, even when the other
  // is good. The row rounds to six decimals, while the URI keeps full precision and at least one
  // decimal.
  const std::vector<Durum> durumlar = {
      {"south with seconds", rasyonel({{41, 1}, {0, 1}, {30, 1}}), rasyonel({{29, 1}, {0, 1}, {0, 1}}), "S", "E",
       "-41.008333, 29.000000", "geo:-41.00833333333333,29.0?q=-41.00833333333333,29.0"},
      {"lower-case s and west", rasyonel({{41, 1}, {0, 1}, {0, 1}}), rasyonel({{2, 1}, {30, 1}}), "s", "w",
       "-41.000000, -2.500000", "geo:-41.0,-2.5?q=-41.0,-2.5"},
      {"two elements", rasyonel({{40, 1}, {30, 1}}), rasyonel({{1, 2}}), "N", "E", "40.500000, 0.500000",
       "geo:40.5,0.5?q=40.5,0.5"},
      {"zero denominator", rasyonel({{41, 0}, {0, 1}, {0, 1}}), rasyonel({{29, 1}}), "N", "E", "", ""},
      {"text type", metin("41 0 30"), rasyonel({{29, 1}}), "N", "E", "", ""},
      {"no values", rasyonel({}), rasyonel({{29, 1}}), "N", "E", "", ""},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    ExifEtiketleri e;
    e.insert("GPS GPSLatitude", d.enlem);
    e.insert("GPS GPSLongitude", d.boylam);
    e.insert("GPS GPSLatitudeRef", metin(d.enlemRef));
    e.insert("GPS GPSLongitudeRef", metin(d.boylamRef));
    // The position and the panel row are read from the same map, so the two must agree on whether
    // there is a position at all.
    const auto g = oge_bilgisi::gps(e);
    QString satir;
    for (const auto &[etiket, deger] : oge_bilgisi::exifSatirlari(e))
      if (etiket == "GPS")
        satir = deger;
    EXPECT_EQ(satir, QString::fromLatin1(d.satir));
    EXPECT_EQ(g ? oge_bilgisi::haritaUrisi(g->first, g->second) : QString(), QString::fromLatin1(d.uri));
  }
  const QUrl web = oge_bilgisi::haritaWebAdresi(-41.5, 29.0);
  EXPECT_EQ(web.host(), "www.openstreetmap.org");
  EXPECT_EQ(web.query(), "mlat=-41.5&mlon=29.0");
}

TEST(OgeBilgisi, DosyaSatirlariVeKameraSatirlari) {
  Oge uzak;
  uzak.cihazId = "tel";
  // A backslash in the folder makes the path join with a backslash. The device label is trimmed
  // and put in front, and without a goreliYol the file name ends the path.
  uzak.klasorYolu = "C:\\Foto";
  uzak.dosyaAdi = "a.jpg";
  uzak.boyut = 3 * 1024 * 1024;
  uzak.tarih = QDateTime(QDate(2024, 3, 7), QTime(9, 5));
  const auto satirlar = oge_bilgisi::dosyaSatirlari(uzak, "  Ofis ");
  ASSERT_EQ(satirlar.size(), 4u);
  EXPECT_EQ(satirlar[0], (oge_bilgisi::Satir{"Uzantı", ".jpg"}));
  EXPECT_EQ(satirlar[1], (oge_bilgisi::Satir{"Boyut", "3.0 MB"}));
  EXPECT_EQ(satirlar[2], (oge_bilgisi::Satir{"Konum", "Ofis/C:\\Foto\\a.jpg"}));
  EXPECT_EQ(satirlar[3], (oge_bilgisi::Satir{"Tarih", "2024-03-07 09:05"}));
  uzak.klasorYolu = "/ev/foto";
  // With a relative path set, it is joined to the folder in place of the bare file name, so the
  // subfolder shows; an empty label adds no prefix.
  uzak.goreliYol = "2024/a.jpg";
  EXPECT_EQ(oge_bilgisi::uzakYol(uzak, ""), "/ev/foto/2024/a.jpg");

  Oge yerel;
  yerel.klasorYolu = "/ev";
  yerel.dosyaAdi = "<b>adsız" + QString(500, 'x');
  yerel.goreliYol = yerel.dosyaAdi;
  for (const auto &[etiket, deger] : oge_bilgisi::dosyaSatirlari(yerel, {}))
    EXPECT_NE(etiket, "Uzantı"); // no dot: no extension row

  ExifEtiketleri e;
  auto metin = [](const char *m) {
    ExifEtiketi x;
    x.metin = QString::fromUtf8(m);
    return x;
  };
  // The maker's trailing space is trimmed and the empty model adds nothing, which leaves one
  // device row beside the ISO row.
  e.insert("Image Make", metin("Kavilo "));
  e.insert("Image Model", metin(""));
  e.insert("EXIF ISOSpeedRatings", metin("400"));
  const auto k = oge_bilgisi::exifSatirlari(e);
  ASSERT_EQ(k.size(), 2u);
  EXPECT_EQ(k[0], (oge_bilgisi::Satir{"Çekim cihazı", "Kavilo"}));
  EXPECT_EQ(k[1], (oge_bilgisi::Satir{"ISO", "400"}));
}

// A second tap on the button closes the pop-up, so does a tap outside; the vertical
// slider at the top gives 1.0.
TEST(SesSeviyesiPopupButonu, AcKapaVeKaydirici) {
  QWidget pencere;
  pencere.resize(400, 400);
  QWidget disari(&pencere);
  disari.setGeometry(300, 300, 80, 80);
  // Declared before the button, so the vector outlives the callback that refers to it. The button
  // is also destroyed before pencere, its parent, which would otherwise try to delete an object on
  // the stack.
  std::vector<double> gelen;
  SesSeviyesiPopupButonu b(
      0.3, [&](double v) { gelen.push_back(v); }, Qt::white, 40, PopupYonu::yukari, &pencere);
  b.move(100, 250);
  pencere.show();
  test::olaylariIsle();
  const QPoint orta = b.rect().center();
  QTest::mouseClick(&b, Qt::LeftButton, {}, orta);
  ASSERT_TRUE(b.acik());
  QWidget *panel = b.panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->size(), QSize(44, 140));
  // The panel sits 8 px above the button, centred on it.
  const QRect pg(panel->mapTo(&pencere, QPoint(0, 0)), panel->size());
  // QRect::bottom() is the last row inside, hence the + 1. The gap is measured from 2 px below the
  // button's top: with the button at y = 250 that is 252, so the panel's last row is 243 and its
  // top 104.
  EXPECT_EQ(pg.bottom() + 1 + 8, b.mapTo(&pencere, QPoint(0, 2)).y());
  // The button started at 0.3, so going to the maximum is a real change and reaches the callback.
  b.kaydirici()->setValue(b.kaydirici()->maximum());
  ASSERT_FALSE(gelen.empty());
  EXPECT_DOUBLE_EQ(gelen.back(), 1.0);
  // A second tap on the button (it lies under the pop-up's layer) closes it.
  QWidget *katman = pencere.findChild<QWidget *>("sesPopupKatmani");
  ASSERT_NE(katman, nullptr);
  // The click is sent straight to the layer, so the button's centre has to be given in window
  // coordinates.
  QTest::mouseClick(katman, Qt::LeftButton, {}, b.mapTo(&pencere, orta));
  test::olaylariIsle();
  EXPECT_FALSE(b.acik());
  // Open again; a tap outside closes it.
  QTest::mouseClick(&b, Qt::LeftButton, {}, orta);
  ASSERT_TRUE(b.acik());
  // The layer is fetched again from the newly opened panel; the pointer from before the close is
  // not reused.
  katman = b.panel()->parentWidget();
  // The point lies over disari, away from button and panel, and the press alone must close the
  // pop-up, with no release sent.
  QTest::mousePress(katman, Qt::LeftButton, {}, QPoint(340, 340));
  test::olaylariIsle();
  EXPECT_FALSE(b.acik());
}
