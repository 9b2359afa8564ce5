/*
 * Drives AnaGaleriEkrani with rows written to a test database and checks the list, the grid, the
 * stored layout choices and the link strip that come out of them. Rows reach the screen
 * asynchronously, so the tests write through `o.vt`, poll with bekleKadar on gorunenOgeler(),
 * teslimSayisi() or a more specific state, and then read the grid. Delivery after a write can also
 * depend on the clock `o.sahte`, which the large library test moves by hand. The source choice is
 * tested apart from any screen, as a plain function from parameters to a source.
 */
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri_test_yardim.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tablo_isleri.h"
#include "widgets/baglantilar/baglanti_karosu.h"
#include "widgets/baglantilar/baglanti_seridi.h"
#include "widgets/galeri/hizli_tarih_kaydirici.h"

#include <QApplication>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// The pixel delta stays null and the movement goes into the angle delta, where 120 is one notch of
// an ordinary wheel. sendEvent delivers before it returns, so a caller can read the new column
// setting on the next line.
void ctrlTekerlek(QWidget *hedef, int dikey, int yatay = 0) {
  const QPointF yer(hedef->width() / 2.0, hedef->height() / 2.0);
  QWheelEvent e(yer, hedef->mapToGlobal(yer), QPoint(), QPoint(yatay, dikey), Qt::NoButton, Qt::ControlModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(hedef, &e);
}

// Day 0 is 2024-01-01. As 2024 is a leap year, day 366 is 2025-01-01 and day 399 is 2025-02-03.
QDate gununTarihi(int gun) { return QDate(2024, 1, 1).addDays(gun); }

} // namespace

// 50 000 items in two folders over 400 days, 300 signatures used twice.
TEST(AnaGaleriEkrani, BuyukKutuphaneTumMedya) {
  test::GaleriOrtami o;
  std::vector<OgelerCompanion> l;
  l.reserve(50000);
  for (int i = 0; i < 50000; ++i) {
    // 50 000 rows over 400 days give 125 rows a day. The time grows by one second per round, so
    // row 0 is at 00:00:00 on day 0, row 400 one second later on the same day, and the last row of
    // a day is at 00:02:04.
    const int gun = i % 400;
    const QDateTime t(gununTarihi(gun), QTime(0, 0).addSecs((i / 400) % 86000));
    static const char *turler[] = {"resim", "video", "dokuman", "ses"};
    auto k = test::galeriKaydi(QStringLiteral("u%1").arg(i), i % 2 ? "/medya/A" : "/medya/B",
                               QStringLiteral("f%1.jpg").arg(i), turler[i % 4], t);
    // Rows 0 and 1 share imza0, rows 598 and 599 share imza299, and later rows have no signature.
    // Both rows of a pair count as duplicates, hence 600 and not 300 below.
    k.icerikImzasi = i < 600 ? QStringLiteral("imza%1").arg(i / 2) : QString();
    l.push_back(std::move(k));
  }
  o.kaydet(std::move(l));

  AnaGaleriEkrani ekran(o.vt, {.baslik = "Tümü", .filtreCubugu = true});
  ekran.resize(1280, 720);
  ekran.show();
  // Nothing about the grid may be read before the full list has arrived. The limit is raised
  // because this is the first load of all 50 000 rows.
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 50000; }, 60000));
  test::olaylariIsle();
  auto *izgara = ekran.izgara();

  // Chips count the whole source.
  EXPECT_EQ(ekran.cipSayisi(std::nullopt), 50000);
  EXPECT_EQ(ekran.cipSayisi(QString("yinelenen")), 600);
  EXPECT_EQ(ekran.cipSayisi(QString("ses")), 12500);
  ekran.medyaFiltresiSec(QString("yinelenen"));
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 600; }));
  // The later steps index into the unfiltered list, so the filter is taken off again and the full
  // count awaited.
  ekran.medyaFiltresiSec(std::nullopt);
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 50000; }));
  test::olaylariIsle();

  // 400 day groups, newest first; only visible cells are drawn.
  auto *cizici = static_cast<test::DenemeHucreCizici *>(izgara->hucreCizici());
  ASSERT_NE(cizici, nullptr);
  // The two lists run in parallel: entry r of one is the height of row r in the other.
  ASSERT_EQ(izgara->satirlar().size(), izgara->satirYukseklikleri().size());
  // The counter is cleared right before repaint(), which paints at once, so it holds the cells of
  // this one pass and none from earlier paints.
  cizici->cizimSayisi = 0;
  izgara->viewport()->repaint();
  EXPECT_GT(cizici->cizimSayisi, 0);
  EXPECT_LT(cizici->cizimSayisi, 200);
  EXPECT_GT(cizici->sonGorunurSayisi, cizici->cizimSayisi / 2);
  EXPECT_LT(cizici->sonGorunurSayisi, 1000);

  // Ctrl+wheel walks the setting between 2 and 8, never beyond.
  EXPECT_EQ(izgara->sutunAyari(), 7);
  std::vector<int> sutunlar;
  for (int i = 0; i < 8; ++i) {
    ctrlTekerlek(izgara->viewport(), 120);
    sutunlar.push_back(izgara->sutunAyari());
  }
  // The setting starts at 7, so the first notch reaches 8 and the other seven are held there.
  EXPECT_EQ(sutunlar, (std::vector<int>{8, 8, 8, 8, 8, 8, 8, 8}));
  const int genisSutun = izgara->olcu().sutun;
  for (int i = 0; i < 8; ++i)
    ctrlTekerlek(izgara->viewport(), -120);
  // Six notches lead from 8 to 2, and the last two have no effect.
  EXPECT_EQ(izgara->sutunAyari(), 2);
  EXPECT_LT(genisSutun, 100);
  // The setting and the real number of columns are separate values. The real number is compared
  // only in direction, fewer columns at 2 than at 8, with a loose upper bound.
  EXPECT_LT(izgara->olcu().sutun, genisSutun);
  ctrlTekerlek(izgara->viewport(), 0, 120); // horizontal only: one down, held at 2
  EXPECT_EQ(izgara->sutunAyari(), 2);
  ctrlTekerlek(izgara->viewport(), 120);
  // One notch up gives 3 straight away, so notches spent against the lower limit are not stored up
  // and do not have to be undone first.
  EXPECT_EQ(izgara->sutunAyari(), 3);

  // The date scroller lands on the day that the grid shows.
  auto *kaydirici = izgara->tarihKaydirici();
  ASSERT_TRUE(kaydirici->baskiGorunur());
  // The track length turns a fraction of the scroller's way into pixels, which is the unit that
  // the drag takes.
  const double iz = hizli_tarih::izUzunlugu(izgara->viewport()->height(), 10, 0);
  for (double hedef : {0.25, 0.5, 0.9}) {
    kaydirici->surukleBasladi();
    // The drag is relative, so the distance is taken from the present fraction. With a track of
    // 600, going from 0.25 to 0.5 is a move of 150.
    kaydirici->surukleGuncelle((hedef - kaydirici->kesir()) * iz);
    kaydirici->surukleBitti();
    const int ilk = izgara->ilkGorunurOge();
    // The index is cast to an unsigned type below, where a negative value would become a huge one,
    // so it is checked first.
    ASSERT_GE(ilk, 0);
    const QDate gosterilen = ekran.gorunenOgeler()[static_cast<size_t>(ilk)].tarih.date();
    // One day of difference is allowed, as the scroller's position and the first visible item may
    // fall on either side of a day's border.
    EXPECT_LE(std::abs(kaydirici->tarih()->date().daysTo(gosterilen)), 1) << hedef;
  }

  // A row written through another connection on the same file. The watch hears only of
  // writes made through its own database object, so the row shows after the next write
  // through it, once the throttle (6 s above 8000 rows) has passed.
  const int ilk = izgara->ilkGorunurOge();
  // The uuid is kept and not the index, because a row added at the front moves every later index
  // up by one.
  const QString ustteki = ekran.gorunenOgeler()[static_cast<size_t>(ilk)].uuid;
  {
    Veritabani ikinci(o.ev.yol() + QStringLiteral("/galeri.sqlite"));
    // Day 500 is later than day 399, the newest day in the library, so this row must come first in
    // the newest-first order.
    auto k = test::galeriKaydi("disaridan", "/medya/A", "yeni.jpg", "resim", QDateTime(gununTarihi(500), QTime(9, 0)));
    test::tamamla(ikinci.ogeler().ogeKaydet(k));
  }
  o.sahte.ilerlet(7000);
  test::olaylariIsle(100);
  // The clock has passed the throttle and the row is in the file, yet the count is unchanged: time
  // alone brings no new delivery.
  EXPECT_EQ(ekran.gorunenOgeler().size(), 50000u);
  const int onceki = ekran.teslimSayisi();
  // Stamping u1 adds no row. It is there to make a write through the watched object, and the
  // delivery it causes also brings the other connection's row.
  test::tamamla(o.vt.ogeler().ogelerDamgala({"u1"}));
  o.sahte.ilerlet(6000);
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.teslimSayisi() > onceki; }, 30000));
  EXPECT_EQ(ekran.gorunenOgeler().size(), 50001u);
  EXPECT_EQ(ekran.gorunenOgeler().front().uuid, "disaridan");
  // The scroll position stays on the same item.
  EXPECT_EQ(ekran.gorunenOgeler()[static_cast<size_t>(izgara->ilkGorunurOge())].uuid, ustteki);

  // Folder grouping: two folder tiles; one opened shows its items; the choice is stored
  // under the shared key.
  ekran.yerlesimUygula(true, true, false);
  ASSERT_TRUE(test::bekleKadar([&] { return izgara->kip() == GaleriIzgarasi::Kip::KlasorKarolari; }, 30000));
  EXPECT_EQ(izgara->satirYukseklikleri().size(), 1u); // two tiles in one row
  EXPECT_EQ(ekran.klasorYollari().size(), 2);
  EXPECT_EQ(ekran.klasorYollari().value("A"), "/medya/A");
  // The three choices are written one after another; the tile choice is the last.
  ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal("galeri_dosya_karo_tumu").has_value(); }));
  // The keys show the order of yerlesimUygula's arguments: newest first, folder grouping, file
  // tiles. The call (true, true, false) is therefore stored as true for siralama, true for
  // yerlesim and false for dosya_karo.
  EXPECT_EQ(o.depo.mantiksal("galeri_yerlesim_klasor_tumu"), true);
  EXPECT_EQ(o.depo.mantiksal("galeri_siralama_azalan"), true);
  EXPECT_EQ(o.depo.mantiksal("galeri_dosya_karo_tumu"), false);
  // The count is taken before the folder is opened, so that the wait ends on a delivery made for
  // the opened folder and not on an earlier one.
  const int t0 = ekran.teslimSayisi();
  ekran.klasorAc(QString("A"));
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.teslimSayisi() > t0; }, 30000));
  EXPECT_EQ(izgara->kip(), GaleriIzgarasi::Kip::Gruplar);
  ASSERT_EQ(izgara->satirlar().front().grup, 0);
  EXPECT_TRUE(izgara->satirlar().front().baslik);
}

// Thirty photos, ten a day over three days, one minute apart. u0 is the oldest and u29 the newest,
// and the middle day, 2024-01-02, has header 1.
TEST(AnaGaleriEkrani, EskidenYeniyeVeGunEtiketleri) {
  test::GaleriOrtami o;
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < 30; ++i)
    l.push_back(test::galeriKaydi(QStringLiteral("u%1").arg(i), "/m", QStringLiteral("f%1.jpg").arg(i), "resim",
                                  QDateTime(gununTarihi(i / 10), QTime(10, i))));
  o.kaydet(std::move(l));
  AnaGaleriEkrani ekran(o.vt, {.baslik = "Tümü", .filtreCubugu = true});
  ekran.resize(1280, 720);
  ekran.show();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 30; }));
  auto *izgara = ekran.izgara();
  const double temel = izgara->baslikTemelYuksekligi();
  // Reads the header heights afresh on each call, since the rows are laid out again after a label
  // or a width changes.
  auto basliklar = [&] {
    std::vector<double> s;
    for (size_t r = 0; r < izgara->satirlar().size(); ++r)
      if (izgara->satirlar()[r].baslik)
        s.push_back(izgara->satirYukseklikleri()[r]);
    return s;
  };
  EXPECT_EQ(basliklar(), (std::vector<double>{temel, temel, temel}));

  // A long label with emoji on one day: only that header grows, and it grows more when
  // the width shrinks (the label is measured at the width, never cut).
  const QString uzun = QString("Deniz kenarında 🏖️🌊 uzun bir gün ").repeated(15).left(500);
  // A label belongs to a folder and a day in yyyy-MM-dd form, so both must match the rows written
  // above for the header to find it.
  test::tamamla(o.vt.gunEtiketleri().gunEtiketiKaydet("/m", "2024-01-02", uzun));
  ASSERT_TRUE(test::bekleKadar([&] { return basliklar()[1] > temel; }));
  EXPECT_EQ(basliklar()[0], temel);
  EXPECT_EQ(basliklar()[2], temel);
  const double genis = basliklar()[1];
  ekran.resize(420, 720);
  test::olaylariIsle(50);
  EXPECT_GT(basliklar()[1], genis);

  // Oldest first: the whole list reversed.
  ekran.yerlesimUygula(false, false, false);
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().front().uuid == "u0"; }));
  // u29 at the far end shows that the days and the items within a day are both turned round.
  EXPECT_EQ(ekran.gorunenOgeler().back().uuid, "u29");
}

TEST(AnaGaleriEkrani, KotuGirdilerBosMetinGosterir) {
  test::GaleriOrtami o;
  // One ordinary item is stored, so a screen that ignored its bad parameter and fell back to all
  // items would not be empty.
  o.kaydet({test::galeriKaydi("a", "/m", "a.jpg", "resim", QDateTime(gununTarihi(0), QTime(1, 0)))});
  struct Durum {
    const char *ad;
    AnaGaleriParametreleri p;
  } durumlar[] = {
      {"bos uuid listesi", {.baslik = "x", .uuidler = QStringList{}}},
      {"satiri olmayan cihaz", {.baslik = "x", .cihazId = QString("yok"), .uzakGaleri = true, .filtreCubugu = true}},
      {"bos klasor yolu", {.baslik = "x", .klasorYolu = QString(""), .filtreCubugu = true}},
      {"bilinmeyen tur", {.baslik = "x", .tur = QString("bilinmeyen")}},
      {"satiri olmayan album", {.baslik = "x", .albumId = qint64(77)}},
  };
  for (auto &d : durumlar) {
    AnaGaleriEkrani ekran(o.vt, d.p);
    ekran.resize(600, 600);
    ekran.show();
    // An empty list is also what a screen has before its first delivery, so the delivery count is
    // awaited before emptiness is checked.
    ASSERT_TRUE(test::bekleKadar([&] { return ekran.teslimSayisi() >= 1; })) << d.ad;
    EXPECT_TRUE(ekran.gorunenOgeler().empty()) << d.ad;
    auto *govde = ekran.findChild<QStackedWidget *>();
    ASSERT_NE(govde, nullptr);
    EXPECT_EQ(govde->currentIndex(), 0) << d.ad;
  }
  // Unknown kinds store their layout under the shared key.
  AnaGaleriEkrani ekran(o.vt, {.baslik = "x", .tur = QString("bilinmeyen")});
  ekran.yerlesimUygula(true, true, false);
  ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal("galeri_yerlesim_klasor_tumu") == true; }));
  EXPECT_FALSE(o.depo.iceriyor("galeri_yerlesim_klasor_bilinmeyen"));
}

// An album's links stand in a strip of link tiles, newest first; a tap opens the link.
TEST(AnaGaleriEkrani, AlbumBaglantiSeridi) {
  test::GaleriOrtami o;
  const Album album =
      test::tamamla(o.vt.klasorler().albumOlustur(AlbumlerCompanion::insert("Yaz", QDateTime::currentDateTime())));
  std::vector<Baglanti> acilan;
  // The hook outlives this test unless it is cleared, and it holds a reference to the local
  // `acilan`. That is why it is reset at the end.
  baglantiSayfalari().oynatici = [&](Veritabani &, Baglanti b, std::vector<Baglanti>) {
    acilan.push_back(std::move(b));
    return nullptr;
  };
  AnaGaleriEkrani ekran(o.vt, {.baslik = "Yaz", .albumId = album.id});
  ekran.resize(800, 600);
  ekran.show();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.teslimSayisi() >= 1; }));
  EXPECT_FALSE(ekran.albumSeridi()->isVisible()); // no links: no strip
  BaglantiSorgulari::BaglantiEkleSecenekleri s;
  for (const char *u : {"eski", "yeni"}) {
    // The older link is inserted first, so a strip that kept the order of insertion would put
    // "eski" in front and fail below.
    s.olusturma = QDateTime(QDate(2024, 6, QString(u) == "eski" ? 1 : 2), QTime(9, 0));
    const Baglanti b = test::tamamla(o.vt.baglantilar().baglantiEkle(
        QStringLiteral("https://tv.test/%1.m3u8").arg(u), QString::fromLatin1(u), "canli", QString::fromLatin1(u), s));
    test::tamamla(o.vt.baglantilar().baglantiAlbumeEkle(album.id, b.id));
  }
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.albumSeridi()->karolar().size() == 2; }));
  EXPECT_TRUE(ekran.albumSeridi()->isVisible());
  const auto &karolar = ekran.albumSeridi()->karolar();
  EXPECT_EQ(karolar[0]->secenekler().baglanti.uuid, "yeni");
  EXPECT_FALSE(karolar[0]->secenekler().secili);
  test::olaylariIsle();
  EXPECT_EQ(karolar[0]->width(), AnaGaleriEkrani::kAlbumSeritKaroGenisligi);
  // QRect::right() is x + width - 1. A tile at 0 with width 100 ends at 99, and with the next one
  // at 110 the gap is 110 - 99 - 1 = 10.
  EXPECT_EQ(karolar[1]->x() - karolar[0]->geometry().right() - 1, BaglantiSeridi::kAralik);
  QTest::mouseClick(karolar[1], Qt::LeftButton, {}, karolar[1]->rect().center());
  ASSERT_EQ(acilan.size(), 1u);
  EXPECT_EQ(acilan[0].uuid, "eski");
  baglantiSayfalari() = {};
}

// The table fixes the precedence. An album beats a uuid list, which beats a received device.
// esitlenenler counts only together with a device, and a type with uzakGaleri gives UzakTur. A
// choice in the selector, "gelen:d2" or "giden", goes before the screen's own parameters, even
// before an album.
TEST(AnaGaleriEkrani, KaynakSecimi) {
  struct Durum {
    AnaGaleriParametreleri p;
    QString secilen;
    GaleriKaynagi kaynak;
    QString cihaz;
  } durumlar[] = {
      {{.albumId = qint64(3), .uuidler = QStringList{"a"}}, "", GaleriKaynagi::Album, ""},
      {{.uuidler = QStringList{"a"}, .alinanCihazId = QString("c")}, "", GaleriKaynagi::Uuidler, ""},
      {{.alinanCihazId = QString("c")}, "", GaleriKaynagi::Alinan, "c"},
      {{.cihazId = QString("c"), .esitlenenler = true}, "", GaleriKaynagi::Esitlenen, "c"},
      {{.tur = QString("video"), .cihazId = QString("c"), .uzakGaleri = true}, "", GaleriKaynagi::UzakTur, "c"},
      {{.cihazId = QString("c"), .uzakGaleri = true}, "", GaleriKaynagi::Ogeler, "c"},
      {{.esitlenenler = true}, "", GaleriKaynagi::Ogeler, ""},
      {{.filtreCubugu = true}, "gelen:d2", GaleriKaynagi::Esitlenen, "d2"},
      {{.albumId = qint64(3)}, "giden", GaleriKaynagi::Uuidler, ""},
  };
  for (const auto &d : durumlar) {
    const auto s = galeriKaynagiSec(d.p, d.secilen);
    EXPECT_EQ(s.kaynak, d.kaynak) << d.secilen.toStdString();
    EXPECT_EQ(s.cihazId, d.cihaz);
  }
}

TEST(AnaGaleriEkrani, KaynakSeciciKendiCihazlarindanGelenler) {
  test::GaleriOrtami o;
  auto cihaz = [&](const char *id, const char *ad, qint64 katman) {
    auto c = CihazlarCompanion::insert(id, ad);
    c.katman = katman;
    test::tamamla(vt::ekle(o.vt, c));
  };
  cihaz("d1", "Telefon", 0);
  cihaz("d2", "Tablet", 0); // own, but nothing synced: not listed
  cihaz("d3", "Arkadaş", 1);
  auto yerel = test::galeriKaydi("yerel", "/m", "a.jpg", "resim", QDateTime(gununTarihi(1), QTime(1, 0)));
  auto yedek = test::galeriKaydi("yedek", "/m", "b.jpg", "resim", QDateTime(gununTarihi(2), QTime(1, 0)));
  // The backing-up device is what makes this row a received one. It leaves the default source,
  // although it is newer than "yerel", and appears under "gelen:d1".
  yedek.yedekleyenCihazId = QString("d1");
  o.kaydet({yerel, yedek});

  AnaGaleriEkrani ekran(o.vt, {.baslik = "Tümü", .filtreCubugu = true});
  ekran.resize(800, 600);
  ekran.show();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.kaynakDegerleri().contains("gelen:d1"); }));
  // The order is the header, the default source with its empty value, then the own devices that
  // have sent something. d2 has sent nothing and d3 is on another tier, so neither is listed.
  EXPECT_EQ(ekran.kaynakDegerleri(), (QStringList{"#bu", "", "gelen:d1"}));
  ASSERT_TRUE(test::bekleKadar([&] { return ekran.gorunenOgeler().size() == 1; }));
  EXPECT_EQ(ekran.gorunenOgeler().front().uuid, "yerel");

  ekran.medyaFiltresiSec(QString("resim"));
  ekran.kaynakSec("gelen:d1");
  ASSERT_TRUE(test::bekleKadar(
      [&] { return !ekran.gorunenOgeler().empty() && ekran.gorunenOgeler().front().uuid == "yedek"; }));
  EXPECT_EQ(ekran.medyaFiltresi(), QString("resim")); // the chip stays
  ekran.kaynakSec("#bu");                             // a header changes nothing
  EXPECT_EQ(ekran.secilenKaynak(), "gelen:d1");
  ekran.kaynakSec("");
  ASSERT_TRUE(test::bekleKadar(
      [&] { return !ekran.gorunenOgeler().empty() && ekran.gorunenOgeler().front().uuid == "yerel"; }));

  // A device screen of a device that is not an own one has no selector.
  AnaGaleriEkrani baska(
      o.vt, {.baslik = "x", .cihazId = QString("d3"), .uzakGaleri = true, .filtreCubugu = true, .cihazEkrani = true});
  ASSERT_TRUE(test::bekleKadar([&] { return baska.teslimSayisi() >= 1; }));
  // Absence cannot be waited for, so events run a little longer to give a late selector the chance
  // to appear before the check.
  test::olaylariIsle(100);
  EXPECT_FALSE(baska.kaynakGorunur());
  EXPECT_TRUE(baska.kaynakDegerleri().isEmpty());
}
