// The collage without its screens: shapes and layouts, the template tables and their
// geometry, the preview colours, the background and colour rules, the first free
// arrangement, drawing checked on real pixels (frames, clipping, orientation, placeholders)
// and the print-size export with its decode widths and private temporary file.

#include "turev/kolaj/kolaj_arka_plan.h"
#include "turev/kolaj/kolaj_belgesi.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "turev/kolaj/kolaj_emojileri.h"
#include "turev/kolaj/kolaj_katmani.h"
#include "turev/kolaj/kolaj_modeli.h"
#include "turev/kolaj/kolaj_semalari.h"

#include "turev_fikstur.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string_view>

using namespace kavilo;
using namespace kavilo::test;

namespace {

QStringList adlar(const QList<KolajSema> &l) {
  QStringList a;
  for (const KolajSema &s : l)
    a << s.ad.section(QLatin1Char('-'), 1);
  return a;
}

const KolajSema *semaBul(const QList<KolajSema> &l, const QString &ad) {
  for (const KolajSema &s : l)
    if (s.ad == ad)
      return &s;
  return nullptr;
}

QList<QRectF> alanlar(const KolajSema &s) {
  QList<QRectF> l;
  for (const KolajHucre &h : s.hucreler)
    l << h.alan;
  return l;
}

bool yakin(const QRectF &a, const QRectF &b) {
  return std::abs(a.left() - b.left()) < 1e-9 && std::abs(a.top() - b.top()) < 1e-9 &&
         std::abs(a.right() - b.right()) < 1e-9 && std::abs(a.bottom() - b.bottom()) < 1e-9;
}

QRectF k(double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); }

// Rows of a layout: the number of cells sharing each distinct top, top to bottom.
QList<int> satirUzunluklari(const KolajSema &s) {
  QMap<qint64, int> m;
  for (const KolajHucre &h : s.hucreler)
    ++m[std::llround(h.alan.top() * 1e6)];
  return m.values();
}

int renkFarki(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

QImage ciz(const KolajBelgesi &b, QSize boyut, const KolajBelgesi::GorselBul &bul) {
  QImage r(boyut, QImage::Format_RGB32);
  r.fill(Qt::magenta);
  QPainter p(&r);
  b.ciz(p, QSizeF(boyut), bul);
  return r;
}

KolajSema sema(const QString &ad, QList<KolajHucre> h) { return KolajSema{ad, 2, std::move(h)}; }

} // namespace

TEST(KolajModeli, SekilSinirlariVeYatayBicim) {
  const QRectF alan(0, 0, 200, 100);
  EXPECT_EQ(kolajSekilSiniri(KolajSekil::daire, alan), QRectF(50, 0, 100, 100));
  EXPECT_EQ(kolajSekilSiniri(KolajSekil::elips, alan), alan);
  EXPECT_EQ(kolajSekilMetni(KolajSekil::karo), QStringLiteral("KolajSekil.karo"));
  // Every outline stays inside its bounds (the heart's control points reach outside its box).
  for (int i = 0; i < kKolajSekilSayisi; ++i) {
    const auto s = static_cast<KolajSekil>(i);
    const QRectF d = kolajSekilYolu(s, alan).boundingRect();
    const QRectF sinir = kolajSekilSiniri(s, alan).adjusted(-1e-6, -1e-6, 1e-6, 1e-6);
    EXPECT_TRUE(sinir.contains(d)) << i;
  }
  const KolajSema tek = sema(QStringLiteral("1-x"), {{k(0, 0, 1, 0.4), KolajSekil::kalp}});
  const KolajSema y = tek.yatay();
  EXPECT_EQ(y.ad, QStringLiteral("1-x_y"));
  ASSERT_EQ(y.hucreler.size(), 1);
  EXPECT_TRUE(yakin(y.hucreler[0].alan, k(0, 0, 0.4, 1)));
  EXPECT_EQ(y.hucreler[0].sekil, KolajSekil::kalp);
  EXPECT_EQ(serbestSema().yatay(), serbestSema());
  const KolajAyar s = KolajAyar::serbestAyar(false);
  EXPECT_TRUE(s.serbest());
  EXPECT_EQ(s.adet, 15);
  EXPECT_FALSE(s.cerceveli);
}

TEST(KolajModeli, GorselKaplamaVeKaydirmaGenislikCinsinden) {
  // A square image (left half red, right half blue) in a 200 × 100 cell: scaled by w/iw, so
  // it overflows above and below; a pan of (0, 0.5) moves it down by half the width (100).
  QImage g(100, 100, QImage::Format_RGB32);
  g.fill(Qt::blue);
  QPainter(&g).fillRect(0, 0, 100, 50, Qt::red); // top half red
  QImage t(200, 300, QImage::Format_RGB32);
  t.fill(Qt::white);
  {
    QPainter p(&t);
    FotoAyar a;
    kolajGorselCiz(p, g, QRectF(0, 100, 200, 100), a, 200);
  }
  // Scaled ×2: 200 × 200 centred on y = 150, red from 50 to 150, blue below.
  EXPECT_LT(renkFarki(t.pixel(100, 60), Qt::red), 30);
  EXPECT_LT(renkFarki(t.pixel(100, 240), Qt::blue), 30);
  EXPECT_LT(renkFarki(t.pixel(100, 40), Qt::white), 30);
  t.fill(Qt::white);
  {
    QPainter p(&t);
    FotoAyar a;
    a.kaydirma = QPointF(0, 0.5);
    kolajGorselCiz(p, g, QRectF(0, 100, 200, 100), a, 200);
  }
  // Centre now at y = 250: red 150…250.
  EXPECT_LT(renkFarki(t.pixel(100, 140), Qt::white), 30);
  EXPECT_LT(renkFarki(t.pixel(100, 160), Qt::red), 30);
  EXPECT_LT(renkFarki(t.pixel(100, 260), Qt::blue), 30);
}

TEST(KolajModeli, SepyaEtkisiVeBulaniklikCiktiPikselinde) {
  QImage g(50, 50, QImage::Format_RGB32);
  g.fill(QColor(100, 150, 200));
  QImage t(50, 50, QImage::Format_RGB32);
  t.fill(Qt::black);
  FotoAyar a;
  a.efekt = 2; // sepia
  {
    QPainter p(&t);
    kolajGorselCiz(p, g, QRectF(0, 0, 50, 50), a, 50);
  }
  // R = 0.393·100 + 0.769·150 + 0.189·200 = 192.45
  EXPECT_NEAR(qRed(t.pixel(25, 25)), 192, 1);
  // The blur's σ is in output pixels: 0.004 × 2480 = 9.92 however large the source.
  a = {};
  a.efekt = 9;
  EXPECT_DOUBLE_EQ(a.boya(2480).sigma, 9.92);
}

TEST(KolajSemalari, AdlarSirayla) {
  EXPECT_EQ(adlar(kolajSemalari(2, false)),
            QStringList({"satir", "sutun", "satir65", "sutun65", "satir35", "sutun35", "yuvarlak", "daireler",
                         "elipsler", "karolar", "kalpler", "merkezDaire", "karisik"}));
  const QStringList uc{"satir",     "sutun",       "izgara",     "buyukUst", "buyukSol", "buyukAlt", "buyukOrta",
                       "altinOran", "yarimMozaik", "altinOran2", "yuvarlak", "daireler", "elipsler", "karolar",
                       "kalpler",   "merkezDaire", "buyukKalp",  "karisik",  "karisik2"};
  EXPECT_EQ(adlar(kolajSemalari(3, false)), uc);
  QStringList dort = uc;
  dort.insert(dort.indexOf("buyukOrta") + 1, "ikiBuyuk");
  EXPECT_EQ(adlar(kolajSemalari(4, false)), dort);
  EXPECT_EQ(adlar(kolajSemalari(9, false)), dort);
  QStringList bes = dort;
  bes.insert(bes.indexOf("izgara") + 1, "izgara2");
  for (int n = 5; n <= 8; ++n)
    EXPECT_EQ(adlar(kolajSemalari(n, false)), bes) << n;
  EXPECT_EQ(adlar(kolajSemalari(1, false)),
            QStringList({"satir", "yuvarlak", "daireler", "elipsler", "karolar", "kalpler"}));
  // Pure, and the landscape forms end in "_y".
  EXPECT_EQ(kolajSemalari(6, true), kolajSemalari(6, true));
  for (const KolajSema &s : kolajSemalari(3, true))
    EXPECT_TRUE(s.ad.endsWith(QStringLiteral("_y"))) << s.ad.toStdString();
}

TEST(KolajSemalari, Geometri) {
  const auto bes = kolajSemalari(5, false);
  EXPECT_EQ(satirUzunluklari(*semaBul(bes, "5-izgara")), QList<int>({2, 2, 1}));
  EXPECT_EQ(satirUzunluklari(*semaBul(bes, "5-izgara2")), QList<int>({3, 2}));
  const auto dort = kolajSemalari(4, false);
  EXPECT_EQ(semaBul(dort, "4-izgara2"), nullptr);
  ASSERT_NE(semaBul(dort, "4-yuvarlak"), nullptr);
  const auto buyukAlt = alanlar(*semaBul(dort, "4-buyukAlt"));
  ASSERT_EQ(buyukAlt.size(), 4);
  EXPECT_TRUE(yakin(buyukAlt[0], k(0, 0, 1.0 / 3, 0.4)));
  EXPECT_TRUE(yakin(buyukAlt[3], k(0, 0.4, 1, 1)));
  const auto uc = kolajSemalari(3, false);
  const auto orta = alanlar(*semaBul(uc, "3-buyukOrta"));
  ASSERT_EQ(orta.size(), 3);
  EXPECT_TRUE(yakin(orta[0], k(0, 0, 1, 0.25)));
  EXPECT_TRUE(yakin(orta[1], k(0, 0.25, 1, 0.75)));
  EXPECT_TRUE(yakin(orta[2], k(0, 0.75, 1, 1)));
  const KolajSema &merkez = *semaBul(uc, "3-merkezDaire");
  EXPECT_EQ(alanlar(merkez), orta);
  EXPECT_EQ(merkez.hucreler[1].sekil, KolajSekil::elips);
  const auto altin = alanlar(*semaBul(uc, "3-altinOran"));
  ASSERT_EQ(altin.size(), 3);
  EXPECT_TRUE(yakin(altin[0], k(0, 0, 1, 0.618)));
  EXPECT_TRUE(yakin(altin[1], k(0, 0.618, 0.618, 1)));
  EXPECT_TRUE(yakin(altin[2], k(0.618, 0.618, 1, 1)));
  const auto yatayUc = kolajSemalari(3, true);
  ASSERT_NE(semaBul(yatayUc, "3-buyukUst_y"), nullptr);
  EXPECT_TRUE(yakin(semaBul(yatayUc, "3-buyukUst_y")->hucreler[0].alan, k(0, 0, 0.6, 1)));
}

TEST(KolajSemalari, OnizlemeAciklikVeCerceve) {
  const double beklenen[] = {0.38, 0.5354, 0.6908, 0.4262, 0.5816, 0.737, 0.4724, 0.6278, 0.7832};
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(kolajOnizlemeAcikligi(i), beklenen[i], 1e-9) << i;
  // A framed two-row tile: a white band 3 % of the width along the rows' common edge; an
  // unframed one only a hairline.
  const KolajSema s = kolajSemalari(2, false).front(); // 2-satir
  for (bool cerceveli : {true, false}) {
    QImage t(200, 280, QImage::Format_RGB32);
    t.fill(Qt::black);
    QPainter p(&t);
    kolajOnizlemeCiz(p, QSizeF(200, 280), s, cerceveli, QColor(Qt::gray));
    p.end();
    EXPECT_EQ(qGray(t.pixel(100, 140 + 2)) > 250, cerceveli) << cerceveli;
    const QColor hucre0 = QColor(t.pixel(100, 70)).toHsl();
    EXPECT_NEAR(hucre0.lightnessF(), 0.38, 0.01);
  }
}

TEST(KolajArkaPlani, RenkKurallari) {
  // Gradient from a solid red: hue 50, s 1, l 0.65, the angle kept; back to solid, red alone.
  KolajArkaPlan kirmizi{QColor(Qt::red), std::nullopt, 0.3};
  const KolajArkaPlan g = kolajArkaPlanYeni(kirmizi, true);
  ASSERT_TRUE(g.r2);
  EXPECT_NEAR(g.r2->hslHueF() * 360, 50, 0.5);
  EXPECT_NEAR(g.r2->hslSaturationF(), 1, 0.01);
  EXPECT_NEAR(g.r2->lightnessF(), 0.65, 0.01);
  EXPECT_LT(renkFarki(g.r2->rgb(), QColor("#FFE14D")), 6);
  EXPECT_DOUBLE_EQ(g.aci, 0.3);
  const KolajArkaPlan d = kolajArkaPlanYeni(g, false);
  EXPECT_EQ(d.r1, QColor(Qt::red));
  EXPECT_FALSE(d.r2);
  EXPECT_DOUBLE_EQ(d.aci, 0.3);
  // Eight presses of the direction button: a full turn.
  KolajArkaPlan a = g;
  for (int i = 0; i < 8; ++i)
    a = kolajArkaPlanYeni(a, true, a.aci + 0.7853981633974483);
  EXPECT_NEAR(a.aci - g.aci, 2 * M_PI, 1e-12);
  // A grey: the hue knob at 0, the middle gives hue 180 at s 0.75 and the grey's lightness;
  // the lightness knob keeps s 0; past either end 0 or 1.
  const QColor gri("#808080");
  EXPECT_DOUBLE_EQ(kolajTonKonumu(gri), 0);
  const QColor ton = kolajTonluRenk(gri, 0.5);
  EXPECT_NEAR(ton.hslHueF() * 360, 180, 0.5);
  EXPECT_NEAR(ton.hslSaturationF(), 0.75, 0.01);
  EXPECT_NEAR(ton.lightnessF(), gri.lightnessF(), 0.01);
  EXPECT_NEAR(kolajAcikliRenk(gri, 0.8).hslSaturationF(), 0, 1e-9);
  EXPECT_NEAR(kolajAcikliRenk(gri, 2).lightnessF(), 1, 1e-9);
  EXPECT_NEAR(kolajAcikliRenk(gri, -1).lightnessF(), 0, 1e-9);
  EXPECT_NEAR(kolajTonluRenk(Qt::red, 5).hslHueF() * 360, 359.9, 0.1);
  EXPECT_EQ(KolajArkaPlan::hazirlar().size(), 12);
  EXPECT_FALSE(KolajArkaPlan::hazirlar()[1].gradyanMi());
  EXPECT_EQ(*KolajArkaPlan::hazirlar()[11].r2, QColor("#8EC5FC"));
}

TEST(KolajArkaPlani, GradyanYonu) {
  // Angle 0 in 300 × 100: r1 at x = 0, r2 at x = 300, half-way at the middle.
  const KolajArkaPlan a{QColor(Qt::black), QColor(Qt::white), 0};
  QImage t(300, 100, QImage::Format_RGB32);
  {
    QPainter p(&t);
    a.ciz(p, QRectF(0, 0, 300, 100));
  }
  EXPECT_LT(qGray(t.pixel(0, 50)), 4);
  EXPECT_GT(qGray(t.pixel(299, 50)), 251);
  EXPECT_NEAR(qGray(t.pixel(150, 10)), 128, 4);
  EXPECT_EQ(t.pixel(150, 10), t.pixel(150, 90));
}

TEST(KolajBelgesi, SiraVeSerbestBaslangic) {
  const auto dort = kolajSemalari(4, false);
  KolajAyar a{4, false, true, *semaBul(dort, "4-izgara")};
  const KolajBelgesi b(a, {"a.jpg", "b.jpg"});
  EXPECT_EQ(b.sira, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(b.hucreAyarlari.size(), 4u);
  const auto bes = KolajBelgesi::serbestBaslangic(5);
  ASSERT_EQ(bes.size(), 5u);
  const QPointF merkezler[] = {{1.0 / 6, 0.25}, {0.5, 0.25}, {5.0 / 6, 0.25}, {1.0 / 6, 0.75}, {0.5, 0.75}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(bes[i].merkez.x(), merkezler[i].x(), 1e-12) << i;
    EXPECT_NEAR(bes[i].merkez.y(), merkezler[i].y(), 1e-12) << i;
    EXPECT_DOUBLE_EQ(bes[i].genislik, 0.82 / 3);
    EXPECT_LE(std::abs(bes[i].aci), 0.1);
  }
  EXPECT_EQ(KolajBelgesi::serbestBaslangic(5), bes);
  const auto bir = KolajBelgesi::serbestBaslangic(1);
  EXPECT_EQ(bir[0].merkez, QPointF(0.5, 0.5));
  EXPECT_DOUBLE_EQ(bir[0].genislik, 0.82);
  // Box sizes: an ellipse of a 1 × 4 photo is 2.5 × its width high; without a ratio 4/3.
  KolajBelgesi s(KolajAyar::serbestAyar(false), {"a.jpg"});
  SerbestOge o = s.ogeler[0];
  o.sekil = KolajSekil::elips;
  s.oranlar[0] = 0.25;
  EXPECT_NEAR(s.ogeBoyut(o, QSizeF(100, 141)).height(), 2.5 * 82, 1e-9);
  o.sekil = KolajSekil::dikdortgen;
  s.oranlar.clear();
  EXPECT_NEAR(s.ogeBoyut(o, QSizeF(100, 141)).height(), 82 * 4.0 / 3, 1e-9);
  EXPECT_DOUBLE_EQ(s.cerceveKalinlik(), 0);
}

TEST(KolajBelgesi, CerceveBandiArkaPlaniGosterir) {
  // A framed 2-sutun on 500 px paper: k = 6, the band inside every cell's outline shows the
  // background; the photo shows beyond it.
  const KolajSema s = *semaBul(kolajSemalari(2, false), "2-sutun");
  KolajBelgesi b(KolajAyar{2, false, true, s}, {"a"});
  b.arkaPlan = KolajArkaPlan{QColor(Qt::yellow), std::nullopt, 0};
  QImage foto(50, 50, QImage::Format_RGB32);
  foto.fill(Qt::blue);
  const QImage t = ciz(b, QSize(500, 707), [&](int) { return foto; });
  EXPECT_LT(renkFarki(t.pixel(2, 350), Qt::yellow), 10);   // left edge band
  EXPECT_LT(renkFarki(t.pixel(247, 350), Qt::yellow), 10); // inner edge of cell 0
  EXPECT_LT(renkFarki(t.pixel(253, 350), Qt::yellow), 10); // inner edge of cell 1
  EXPECT_LT(renkFarki(t.pixel(9, 350), Qt::blue), 10);
  EXPECT_LT(renkFarki(t.pixel(120, 350), Qt::blue), 10);
  // Unframed: the photo reaches the edge.
  KolajBelgesi c(KolajAyar{2, false, false, s}, {"a"});
  c.arkaPlan = b.arkaPlan;
  const QImage u = ciz(c, QSize(500, 707), [&](int) { return foto; });
  EXPECT_LT(renkFarki(u.pixel(1, 350), Qt::blue), 10);
  // The free layout draws no frame whatever `cerceveli` holds.
  KolajBelgesi serbest(KolajAyar{15, false, true, serbestSema()}, {"a"});
  EXPECT_DOUBLE_EQ(serbest.cerceveKalinlik(), 0);
}

TEST(KolajBelgesi, SekilKirpmasiYumusakVeYerTutucu) {
  // A `daire` cell: outside the circle the background, inside the photo, the edge blended
  // (anti-aliased: a pixel neither of the two colours exists on the rim).
  KolajBelgesi b(KolajAyar{1, false, false, sema("1-d", {{k(0, 0, 1, 1), KolajSekil::daire}})}, {"a"});
  b.arkaPlan = KolajArkaPlan{QColor(Qt::white), std::nullopt, 0};
  QImage foto(1, 4000, QImage::Format_RGB32); // a 1 × 4000 image: square crop, no division by zero
  foto.fill(Qt::black);
  const QImage t = ciz(b, QSize(200, 200), [&](int) { return foto; });
  EXPECT_LT(qGray(t.pixel(100, 100)), 10);
  EXPECT_GT(qGray(t.pixel(3, 3)), 245);
  bool ara = false;
  for (int x = 20; x < 40 && !ara; ++x) { // the rim crosses the diagonal near 29.3
    const int g = qGray(t.pixel(x, x));
    ara = g > 30 && g < 225;
  }
  EXPECT_TRUE(ara);
  // No image: the placeholder (black at 0x22 over white).
  const QImage y = ciz(b, QSize(200, 200), [](int) { return QImage(); });
  EXPECT_NEAR(qGray(y.pixel(100, 100)), 255 - 0x22, 2);
  // A paper of 0 × 0 draws nothing and does not divide by zero.
  QImage bos(1, 1, QImage::Format_RGB32);
  bos.fill(Qt::magenta);
  {
    QPainter p(&bos);
    b.ciz(p, QSizeF(0, 0), [&](int) { return foto; });
  }
  EXPECT_EQ(bos.pixel(0, 0), QColor(Qt::magenta).rgb());
}

TEST(KolajBelgesi, KatmanOnbellegiYeniCizimleAyni) {
  // A paper drawn through the layer cache, then changed one way: the cached drawing equals
  // a fresh drawing without the cache, and only the layers the change touches are
  // prepared again: photo layers (a text layer touches none) and text layers (a photo
  // touches none). Templates (framed, shaped cells) and the free layout, each with one
  // text layer, on a paper at device scale 1 or 2.
  struct Durum {
    KolajBelgesi belge;
    QHash<int, QImage> gorseller;
    QSize kagit{300, 424};
    qreal dpr = 1;
    KolajKatmanOnbellegi *onbellek = nullptr; // for a change that paints on the way
  };
  const auto foto = [](int tohum) {
    QImage g(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x)
        g.setPixel(x, y, qRgb((x * 2 + tohum * 70) & 255, (y * 3 + tohum * 40) & 255, (x * y + tohum * 90) & 255));
    return g;
  };
  YaziKatmani yazi;
  yazi.metin = QStringLiteral("Tatil");
  yazi.olcek = 0.1;
  YaziKatmani emoji;
  emoji.metin = QStringLiteral("🇹🇷");
  emoji.emoji = true;
  emoji.konum = {0.3, 0.7};
  emoji.olcek = 0.12;
  const auto kur = [&](bool serbest) {
    const KolajSema s =
        serbest
            ? serbestSema()
            : sema("3-olcum",
                   {{k(0, 0, 1, 0.5), KolajSekil::daire}, {k(0, 0.5, 0.5, 1)}, {k(0.5, 0.5, 1, 1), KolajSekil::kalp}});
    Durum d{KolajBelgesi(KolajAyar{3, false, !serbest, s}, {"a", "b", "c"}), {}, QSize(300, 424), 1, nullptr};
    d.belge.arkaPlan = KolajArkaPlan{QColor(Qt::white), std::nullopt, 0};
    for (int i = 0; i < 3; ++i)
      d.gorseller.insert(i, foto(i));
    d.belge.katmanlar.push_back(yazi);
    return d;
  };
  const auto cizDurum = [](const Durum &d, KolajKatmanOnbellegi *o) {
    QImage r(d.kagit * d.dpr, QImage::Format_ARGB32_Premultiplied);
    r.setDevicePixelRatio(d.dpr);
    r.fill(Qt::magenta);
    QPainter p(&r);
    d.belge.ciz(
        p, QSizeF(d.kagit), [&](int f) { return d.gorseller.value(f); }, o);
    return r;
  };
  struct Durum_ {
    const char *ad;
    bool serbest;
    std::function<void(Durum &)> degistir;
    int hazirlanan;
    int yaziHazirlanan;
  };
  const auto ilkYazi = [](Durum &d) -> YaziKatmani & { return d.belge.katmanlar[0]; };
  const Durum_ tablo[] = {
      {"nothing", false, [](Durum &) {}, 0, 0},
      {"emoji layer added", false, [&](Durum &d) { d.belge.katmanlar.push_back(emoji); }, 0, 1},
      {"photo replaced", false, [&](Durum &d) { d.gorseller[1] = foto(7); }, 1, 0},
      {"cells swapped", false, [](Durum &d) { std::swap(d.belge.sira[0], d.belge.sira[2]); }, 2, 0},
      {"filter", false, [](Durum &d) { d.belge.hucreAyarlari[2].filtre = 2; }, 1, 0},
      {"effect", false, [](Durum &d) { d.belge.hucreAyarlari[0].efekt = 1; }, 1, 0},
      {"offset", false, [](Durum &d) { d.belge.hucreAyarlari[1].kaydirma.rx() += 0.1; }, 1, 0},
      {"scale", false, [](Durum &d) { d.belge.hucreAyarlari[1].olcek = 1.5; }, 1, 0},
      {"rotation", false, [](Durum &d) { d.belge.hucreAyarlari[0].aci = 0.3; }, 1, 0},
      {"paper size", false, [](Durum &d) { d.kagit = QSize(320, 452); }, 3, 1},
      {"device scale", false, [](Durum &d) { d.dpr = 2; }, 3, 1},
      {"text edited", false, [&](Durum &d) { ilkYazi(d).metin = QStringLiteral("Tatil 🙂"); }, 0, 1},
      {"text colour", false, [&](Durum &d) { ilkYazi(d).renk = QColor(0x20, 0x40, 0xC0); }, 0, 1},
      {"text font", false, [&](Durum &d) { ilkYazi(d).yaziTipi = QStringLiteral("mono"); }, 0, 1},
      {"text size", false, [&](Durum &d) { ilkYazi(d).olcek = 0.13; }, 0, 1},
      {"free: text layer moved", true, [&](Durum &d) { ilkYazi(d).konum.rx() += 0.1; }, 0, 0},
      {"free: text layer moved by a fraction", true, [&](Durum &d) { ilkYazi(d).konum.ry() += 0.0013; }, 0, 0},
      {"free: text layer moved over the edge", true, [&](Durum &d) { ilkYazi(d).konum.rx() = 0.02; }, 0, 1},
      {"free: text layer back from the edge", true,
       [&](Durum &d) {
         ilkYazi(d).konum.rx() = 0.02;
         QImage r(d.kagit, QImage::Format_ARGB32_Premultiplied);
         QPainter p(&r);
         d.belge.ciz(
             p, QSizeF(d.kagit), [&](int f) { return d.gorseller.value(f); }, d.onbellek);
         ilkYazi(d).konum.rx() = 0.6;
       },
       0, 1},
      {"free: text layer turned", true, [&](Durum &d) { ilkYazi(d).aci = 0.4; }, 0, 1},
      {"free: text layer deleted", true, [](Durum &d) { d.belge.katmanlar.clear(); }, 0, 0},
      {"free: crop shape", true, [](Durum &d) { d.belge.ogeler[1].sekil = KolajSekil::kalp; }, 1, 0},
      {"free: item moved", true, [](Durum &d) { d.belge.ogeler[0].merkez.rx() += 0.05; }, 1, 0},
      {"free: item turned", true, [](Durum &d) { d.belge.ogeler[2].aci += 0.2; }, 1, 0},
      {"free: item width", true, [](Durum &d) { d.belge.ogeler[2].genislik *= 1.2; }, 1, 0},
      {"free: item filter", true, [](Durum &d) { d.belge.ogeler[0].ayar.filtre = 3; }, 1, 0},
      {"free: photo ratio known", true, [](Durum &d) { d.belge.oranlar[1] = 0.5; }, 1, 0},
      {"free: item deleted", true, [](Durum &d) { d.belge.ogeler.pop_back(); }, 0, 0},
  };
  for (const Durum_ &c : tablo) {
    SCOPED_TRACE(c.ad);
    Durum d = kur(c.serbest);
    KolajKatmanOnbellegi o;
    d.onbellek = &o;
    const QImage once = cizDurum(d, &o);
    ASSERT_EQ(o.hazirlanan(), 3);
    ASSERT_EQ(o.yaziHazirlanan(), 1);
    ASSERT_EQ(cizDurum(d, &o), once); // a repaint composes the cached layers
    ASSERT_EQ(o.isabet(), 3);
    ASSERT_EQ(o.yaziIsabet(), 1);
    c.degistir(d);
    const int hazirlanan = o.hazirlanan(), yaziHazirlanan = o.yaziHazirlanan();
    const QImage onbellekli = cizDurum(d, &o);
    EXPECT_EQ(o.hazirlanan() - hazirlanan, c.hazirlanan);
    EXPECT_EQ(o.yaziHazirlanan() - yaziHazirlanan, c.yaziHazirlanan);
    EXPECT_EQ(onbellekli, cizDurum(d, nullptr));
    EXPECT_EQ(o.boyut(), int(c.serbest ? d.belge.ogeler.size() : 3));
    EXPECT_EQ(o.yaziBoyutu(), int(d.belge.katmanlar.size()));
    if (std::string_view(c.ad) != "nothing") {
      EXPECT_NE(onbellekli, once); // the change shows
    }
  }
}

TEST(KolajBelgesi, YaziKatmaniKatmanKutusuMurekkebiKesmez) {
  // A text layer drawn through its layer (what the paper and the export do) against the
  // same layer with a box far larger than the canvas: the layer's box holds all the ink
  // and the shadow (nothing cut off), in every font, turned, wrapped, for an emoji, and at
  // device scale 2.
  struct Durum {
    const char *ad;
    QString metin;
    QString yaziTipi;
    bool emoji = false;
    double aci = 0;
    qreal dpr = 1;
  };
  const Durum tablo[] = {
      {"normal", QStringLiteral("Tatil"), QStringLiteral("normal")},
      {"kalin", QStringLiteral("WWW"), QStringLiteral("kalin")},
      {"serif", QStringLiteral("fjord"), QStringLiteral("serif")},
      {"zarif, italic", QStringLiteral("fffjjj"), QStringLiteral("zarif")},
      {"el, script", QStringLiteral("Tatil Jf"), QStringLiteral("el")},
      {"mono", QStringLiteral("{_|_}"), QStringLiteral("mono")},
      {"turned", QStringLiteral("Tatil"), QStringLiteral("el"), false, 0.7},
      {"wrapped", QString(40, QLatin1Char('m')) + QStringLiteral(" x ") + QString(30, QLatin1Char('g')),
       QStringLiteral("normal")},
      {"text with emoji", QStringLiteral("Tatil ❤️ 🇹🇷"), QStringLiteral("normal")},
      {"emoji", QStringLiteral("🎉"), QStringLiteral("normal"), true, -0.5},
      {"device scale 2", QStringLiteral("Tatil"), QStringLiteral("zarif"), false, 0.3, 2},
  };
  // "el" as the program draws it: Pacifico's stand-in, a bold italic script.
  QFont::insertSubstitution(QStringLiteral("Pacifico"), QStringLiteral("Lobster Two"));
  const QSize kagit(300, 300);
  for (const Durum &c : tablo) {
    SCOPED_TRACE(c.ad);
    YaziKatmani y;
    y.metin = c.metin;
    y.yaziTipi = c.yaziTipi;
    y.emoji = c.emoji;
    y.olcek = 0.12;
    y.renk = QColor(0x20, 0x60, 0xE0);
    const auto ciz = [&](bool katmanli) {
      QImage r(kagit * c.dpr, QImage::Format_ARGB32_Premultiplied);
      r.setDevicePixelRatio(c.dpr);
      r.fill(Qt::white);
      QPainter p(&r);
      p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      p.translate(150, 150);
      p.rotate(c.aci * 180.0 / M_PI);
      KolajKatmani katman = y.katman(kagit.width());
      if (!katmanli)
        katman.kutu.adjust(-1000, -1000, 1000, 1000);
      kolajKatmanCiz(p, katman);
      return r;
    };
    const QImage duz = ciz(false), katmanli = ciz(true);
    int enFark = 0, murekkep = 0;
    QPoint nerede;
    for (int yy = 0; yy < duz.height(); ++yy)
      for (int x = 0; x < duz.width(); ++x) {
        const QRgb a = duz.pixel(x, yy), b = katmanli.pixel(x, yy);
        const int fark =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        if (fark > enFark) {
          enFark = fark;
          nerede = QPoint(x, yy);
        }
        murekkep += qGray(a) < 200;
      }
    EXPECT_GT(murekkep, 50); // something was drawn
    EXPECT_EQ(enFark, 0) << "at " << nerede.x() << ", " << nerede.y();
  }
}

TEST(KolajBelgesi, YaziKatmanlari) {
  // An emoji has no shadow and keeps its own colour; an unknown font key is "normal".
  YaziKatmani e;
  e.emoji = true;
  e.metin = QStringLiteral("🙂");
  e.yaziTipi = QStringLiteral("kalin");
  EXPECT_FALSE(e.golgeli());
  // its font is the colour emoji font before the default, whatever the layer's font key
  EXPECT_EQ(e.stil(1000).families(), QStringList{kKolajEmojiAilesi} + QFont().families());
  EXPECT_EQ(KolajYaziTipi::bul(QStringLiteral("yok-boyle")).ad, QStringLiteral("normal"));
  YaziKatmani m;
  m.metin = QStringLiteral("Merhaba");
  m.yaziTipi = QStringLiteral("zarif");
  EXPECT_TRUE(m.stil(1000).italic());
  EXPECT_EQ(m.stil(1000).families().front(), QStringLiteral("serif"));
  EXPECT_EQ(m.stil(1000).pixelSize(), 80);
  EXPECT_EQ(m.golgeRengi().rgb(), QColor(Qt::black).rgb()); // white text, dark shadow
  m.renk = Qt::black;
  EXPECT_EQ(m.golgeRengi().rgb(), QColor(Qt::white).rgb());
  EXPECT_NEAR(m.golgeRengi().alphaF(), 0.45, 0.01);
  // The same text wraps the same at screen and print size.
  m.metin = QStringLiteral("bir iki üç dört beş altı yedi sekiz dokuz on");
  const QSizeF kucuk = m.ressamBoyutu(400), buyuk = m.ressamBoyutu(2480);
  EXPECT_NEAR(buyuk.height() / kucuk.height(), 2480.0 / 400, 0.01);
  // Drawn: red text over a white paper leaves red pixels near its centre.
  m.renk = Qt::red;
  m.olcek = 0.2;
  m.metin = QStringLiteral("█");
  KolajBelgesi b(KolajAyar{1, false, false, sema("1-s", {{k(0, 0, 1, 1)}})}, {"a"});
  b.arkaPlan = KolajArkaPlan{QColor(Qt::white), std::nullopt, 0};
  b.katmanlar.push_back(m);
  const QImage t = ciz(b, QSize(400, 566), [](int) { return QImage(); });
  int kirmizi = 0;
  for (int y = 243; y < 323; ++y)
    for (int x = 160; x < 240; ++x)
      kirmizi += renkFarki(t.pixel(x, y), Qt::red) < 60;
  EXPECT_GT(kirmizi, 500);
}

TEST(KolajDisaAktarim, CozGenislikleriVeIhtiyaclar) {
  EXPECT_EQ(kolajBaskiBoyutu(false), QSize(2480, 3508));
  EXPECT_EQ(kolajBaskiBoyutu(true), QSize(3508, 2480));
  // A quarter cell (1240 × 1754) at scale 1 → 2017; at 2.5 → 4096; a 0.05 square item → 256.
  const KolajSema izgara = *semaBul(kolajSemalari(4, false), "4-izgara");
  KolajBelgesi b(KolajAyar{4, false, true, izgara}, {"a", "b", "c", "d"});
  auto ih = kolajIhtiyaclari(b, QSizeF(2480, 3508));
  ASSERT_EQ(ih.size(), 4u);
  EXPECT_NEAR(ih[0].second, 1754, 1e-6);
  EXPECT_EQ(kolajCozGenisligi(ih[0].second), 2017);
  b.hucreAyarlari[0].olcek = 2.5;
  EXPECT_EQ(kolajCozGenisligi(kolajIhtiyaclari(b, QSizeF(2480, 3508))[0].second), 4096);
  KolajBelgesi s(KolajAyar::serbestAyar(false), {"a"});
  s.ogeler[0].genislik = 0.05;
  s.ogeler[0].sekil = KolajSekil::kare;
  const auto kucuk = kolajIhtiyaclari(s, QSizeF(2480, 3508));
  EXPECT_NEAR(kucuk[0].second, 124, 1e-9);
  EXPECT_EQ(kolajCozGenisligi(kucuk[0].second), 256);
  // A photo in two cells counts once, for the larger use; a replaced one not at all.
  KolajBelgesi iki(KolajAyar{2, false, false, *semaBul(kolajSemalari(2, false), "2-satir65")}, {"a", "b", "c"});
  iki.sira = {2, 2};
  ih = kolajIhtiyaclari(iki, QSizeF(2480, 3508));
  ASSERT_EQ(ih.size(), 1u);
  EXPECT_EQ(ih[0].first, 2);
  EXPECT_NEAR(ih[0].second, 2480, 1e-6); // the larger cell's longer side
}

TEST(KolajDisaAktarim, BaskiBoyutluJpegVeYonelim) {
  QTemporaryDir dir;
  // A portrait photo stored sideways: 60 × 40 stored, Orientation 6 → 40 × 60 upright. Its
  // stored top-left (red quarter) ends up at the upright top-right.
  const QString yan = dir.filePath("yan.jpg");
  ASSERT_TRUE(dosyaYaz(yan, exifliJpeg(ornekResim(60, 40), 6)));
  const QImage dik = kolajCoz(yan, 1400);
  ASSERT_EQ(dik.size(), QSize(40, 60));
  const QString kirik = dir.filePath("kirik.jpg");
  ASSERT_TRUE(dosyaYaz(kirik, "bu bir resim değil"));
  ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("fifo.jpg")).constData(), 0600), 0);
  EXPECT_TRUE(kolajCoz(dir.filePath("fifo.jpg"), 100).isNull()); // never opened: no worker blocks
  EXPECT_TRUE(kolajCoz(dir.path(), 100).isNull());
  // One full-page cell: the upright photo (2:3) covers it at scale 62 (2480 × 3720), so the
  // red quarter lies at the page's top right; read sideways it would lie at the left.
  const KolajBelgesi tek(KolajAyar{1, false, false, sema("1-t", {{k(0, 0, 1, 1)}})}, {yan});
  const QImage dikSayfa = QImage::fromData(kolajDisaAktar(tek, {}), "JPEG");
  ASSERT_EQ(dikSayfa.size(), QSize(2480, 3508));
  EXPECT_LT(renkFarki(dikSayfa.pixel(2200, 400), Qt::red), 60);
  EXPECT_GT(renkFarki(dikSayfa.pixel(300, 400), Qt::red), 200);
  // 2-sutun with the photo in both cells and a broken file replaced out of view: the photo
  // is decoded once; the broken one in a cell is the placeholder and the export goes on.
  const KolajSema s = *semaBul(kolajSemalari(2, false), "2-sutun");
  KolajBelgesi b(KolajAyar{2, false, false, s}, {yan, kirik});
  b.sira = {0, 0};
  QStringList cozulen;
  const auto sayan = [&](const QString &y, int g) {
    cozulen << QFileInfo(y).fileName();
    return kolajCoz(y, g);
  };
  ASSERT_FALSE(kolajDisaAktar(b, {}, sayan).isEmpty());
  EXPECT_EQ(cozulen, QStringList{"yan.jpg"});
  b.sira = {0, 1};
  const QImage sayfa = QImage::fromData(kolajDisaAktar(b, {}, sayan), "JPEG");
  ASSERT_EQ(sayfa.size(), QSize(2480, 3508));
  EXPECT_NEAR(qGray(sayfa.pixel(1860, 1750)), 255 - 0x22, 4); // the placeholder
  // Landscape pages are 3508 × 2480; previews stand in for photos that fail at print size.
  KolajBelgesi y(KolajAyar{2, true, false, s.yatay()}, {dir.filePath("silindi.jpg"), kirik});
  QImage onizleme(10, 10, QImage::Format_RGB32);
  onizleme.fill(Qt::green);
  const QImage ys = QImage::fromData(kolajDisaAktar(y, {{0, onizleme}}), "JPEG");
  ASSERT_EQ(ys.size(), QSize(3508, 2480));
  EXPECT_LT(renkFarki(ys.pixel(1750, 600), Qt::green), 40);
}

TEST(KolajDisaAktarim, GeciciDosyaOzelVeYeni) {
  QTemporaryDir dir;
  const QByteArray veri("jpeg baytları");
  const auto a = kolajGeciciYaz(dir.path(), veri, 1700000000000);
  const auto b = kolajGeciciYaz(dir.path(), veri, 1700000000000);
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b); // the same millisecond never replaces the other file
  const QString ad = QFileInfo(*a).fileName();
  EXPECT_TRUE(ad.startsWith(QStringLiteral("kolaj_1700000000000_"))) << ad.toStdString();
  EXPECT_TRUE(ad.endsWith(QStringLiteral(".jpg")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(*a).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  QFile f(*a);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), veri);
  EXPECT_FALSE(kolajGeciciYaz(dir.filePath("yok/yok"), veri, 1));
  EXPECT_EQ(kolajVarsayilanAd(QDateTime(QDate(2024, 3, 7), QTime(9, 15, 2))), QStringLiteral("Kolaj_20240307_091502"));
}
