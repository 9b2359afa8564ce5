// The editor screens' geometry: handle hit radii by zoom, handle drags and their write
// back, turned movements, where a tapped box lands, two-finger box changes, the canvas's
// placement and the font picker's place; the font table; the filter strip's entries.

#include "widgets/duzenleme/metin_kutu_geometrisi.h"
#include "widgets/duzenleme/metin_serit.h"
#include "widgets/duzenleme/yazi_tipleri.h"
#include "widgets/filtre_seridi.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;
using namespace kavilo::MetinKutuYardimcisi;

TEST(MetinKutuTutamak, YaricaplarYakinlikla) {
  struct Durum {
    double zoom, kose, bant, tutamak;
  };
  for (const Durum d : {Durum{2, 20, 16, 4}, Durum{0.25, 80, 64, 12}, Durum{1, 36, 28, 8}, Durum{4, 20, 16, 4},
                        Durum{0, 36, 28, 8}, Durum{-3, 36, 28, 8}}) {
    EXPECT_DOUBLE_EQ(koseYaricapi(d.zoom), d.kose) << d.zoom;
    EXPECT_DOUBLE_EQ(kenarBandi(d.zoom), d.bant) << d.zoom;
    EXPECT_DOUBLE_EQ(MetinKutuTutamakPainter::yaricap(d.zoom), d.tutamak) << d.zoom;
  }
}

TEST(MetinKutuTutamak, HangiTutamakSirasi) {
  const QRectF r(0, 0, 240, 88);
  struct Durum {
    QPointF nokta;
    double zoom;
    std::optional<int> beklenen;
  };
  for (const Durum &d : {
           Durum{{5, 5}, 1, 0},    // corner beats both bands
           Durum{{236, 84}, 1, 2}, //
           Durum{{-10, 90}, 1, 3}, // a little outside, still the corner
           Durum{{40, 10}, 1, 5},  // top band and left band, beyond the corner: top first
           Durum{{239, 44}, 1, 6}, //
           Durum{{120, 80}, 1, 7}, //
           Durum{{2, 44}, 1, 8},   //
           Durum{{120, 44}, 1, 4}, // the body
           Durum{{400, 44}, 1, std::nullopt}, Durum{{19.9, 0}, 2, 0}, // zoom 2: corner radius 20
           Durum{{21, 0}, 2, 5}, Durum{{120, -17}, 2, std::nullopt},  // band 16
           Durum{{120, -63}, 0.25, 5},                                // zoom 0.25: band 64
       })
    EXPECT_EQ(hangiTutamak(d.nokta, r, d.zoom), d.beklenen) << d.nokta.x() << "," << d.nokta.y() << " @" << d.zoom;
}

TEST(MetinKutuTutamak, SuruklemeVeGeriYazma) {
  // the left edge of 0…100 dragged 60 right: 60…100 (40 wide), then written back 80 wide
  const QRectF sol = tutamakGuncelle({60, 0}, 8, QRectF(0, 0, 100, 50));
  EXPECT_EQ(sol, QRectF(QPointF(60, 0), QPointF(100, 50)));
  DraggedTextBox k;
  rectToKutu(k, sol);
  EXPECT_DOUBLE_EQ(k.x, 60);
  EXPECT_DOUBLE_EQ(k.width, 80);
  EXPECT_DOUBLE_EQ(k.height, 50);
  // a corner past its opposite stops 30 before it; the body is never held back
  EXPECT_EQ(tutamakGuncelle({500, 500}, 0, QRectF(0, 0, 100, 50)), QRectF(QPointF(70, 20), QPointF(100, 50)));
  EXPECT_EQ(tutamakGuncelle({-500, 500}, 4, QRectF(0, 0, 100, 50)), QRectF(-500, 500, 100, 50));
  EXPECT_EQ(tutamakGuncelle({5, 5}, 9, QRectF(0, 0, 100, 50)), QRectF(0, 0, 100, 50));
  rectToKutu(k, QRectF(10, 20, 5, 5));
  EXPECT_EQ(k.rect(), QRectF(10, 20, 80, 36));
}

TEST(MetinKutuTutamak, YerelHareketVeYeniKutu) {
  const QPointF d = yerelSuruklemeyiSayfaya({10, 0}, M_PI / 2);
  EXPECT_NEAR(d.x(), 0, 1e-9);
  EXPECT_NEAR(d.y(), 10, 1e-9);
  EXPECT_EQ(yerelSuruklemeyiSayfaya({3, 4}, 0), QPointF(3, 4));
  EXPECT_EQ(yeniKutuKonumu({10, 10}, {200, 50}), QPointF(0, 0));
  EXPECT_EQ(yeniKutuKonumu({990, 790}, {1000, 800}), QPointF(760, 712));
  EXPECT_EQ(yeniKutuKonumu({300, 400}, {1000, 800}), QPointF(300, 400));
}

TEST(MetinKutuTutamak, TutamakBoyacisi) {
  QImage r(100, 100, QImage::Format_ARGB32);
  r.fill(Qt::transparent);
  QPainter p(&r);
  MetinKutuTutamakPainter{QRectF(20, 20, 60, 60), 1}.paint(p);
  p.end();
  EXPECT_EQ(r.pixel(20, 20), 0xFFFFFFFFu); // white inside
  EXPECT_EQ(qAlpha(r.pixel(50, 50)), 0);   // nothing in the middle
  const MetinKutuTutamakPainter bir{{}, 1}, iki{{}, 2};
  EXPECT_TRUE(iki.yenidenCizilmeli(bir));
  EXPECT_FALSE(bir.yenidenCizilmeli(bir));
}

namespace {

DraggedTextBox kutu(double x, double y, double g, double h) {
  DraggedTextBox k;
  k.id = QStringLiteral("k");
  k.x = x;
  k.y = y;
  k.width = g;
  k.height = h;
  return k;
}

} // namespace

TEST(IkiParmak, OlcekVeDonus) {
  // the first measure only records; 100 → 300 between moves is clamped to ×2.5
  DraggedTextBox k = kutu(0, 0, 100, 100);
  IkiParmakKutuJesti j;
  EXPECT_FALSE(j.uygula(k, 100, 0));
  EXPECT_EQ(k.rect(), QRectF(0, 0, 100, 100));
  EXPECT_TRUE(j.uygula(k, 300, 0));
  EXPECT_DOUBLE_EQ(k.width, 250);
  EXPECT_DOUBLE_EQ(k.height, 250);
  EXPECT_DOUBLE_EQ(k.x, -75);
  // under 8 nothing, and the last measure stays
  EXPECT_FALSE(j.uygula(k, 7, 1));
  EXPECT_DOUBLE_EQ(*j.sonMesafe, 300);
  // slow turns are dropped while the last angle advances
  DraggedTextBox t = kutu(0, 0, 100, 50);
  IkiParmakKutuJesti d;
  d.uygula(t, 100, 0);
  for (int i = 1; i <= 5; ++i)
    d.uygula(t, 100, 0.015 * i);
  EXPECT_DOUBLE_EQ(t.rotation, 0);
  d.uygula(t, 100, 0.075 + 0.3);
  EXPECT_NEAR(t.rotation, 0.3, 1e-12);
  // pinched to half: the floors, centre kept
  DraggedTextBox y = kutu(100, 100, 100, 50);
  IkiParmakKutuJesti z;
  z.uygula(y, 200, 0);
  z.uygula(y, 100, 0);
  EXPECT_EQ(y.rect().size(), QSizeF(80, 36));
  EXPECT_EQ(y.rect().center(), QPointF(150, 125));
  // the first two pointers, in the order they went down
  const NotCizimYardimcisi::Isaretciler p = {{5, {0, 0}}, {2, {3, 4}}, {9, {100, 100}}};
  EXPECT_DOUBLE_EQ(NotCizimYardimcisi::ikiParmakMesafe(p), 5);
  EXPECT_DOUBLE_EQ(NotCizimYardimcisi::ikiParmakAci(p), std::atan2(4, 3));
  EXPECT_DOUBLE_EQ(NotCizimYardimcisi::ikiParmakMesafe({{1, {0, 0}}}), 0);
}

TEST(TuvalGeometrisi, KonumYakinlikVeTekerlek) {
  EXPECT_EQ(tuval_geometrisi::solUst({800, 600}, {1000, 500}, 0.5, {}), QPointF(150, 175));
  EXPECT_EQ(tuval_geometrisi::solUst({800, 600}, {1000, 500}, 0.5, {10, -5}), QPointF(160, 170));
  EXPECT_EQ(tuval_geometrisi::tabanOfset({800, 600}, {}, 0.5), QPointF(0, 0));
  EXPECT_DOUBLE_EQ(tuval_geometrisi::olcekSinirla(0.01), 0.2);
  EXPECT_DOUBLE_EQ(tuval_geometrisi::olcekSinirla(50), 5.0);
  EXPECT_NEAR(tuval_geometrisi::tekerlekCarpani(120), 1.1, 1e-12);
  EXPECT_NEAR(tuval_geometrisi::tekerlekCarpani(15), std::pow(1.1, 0.125), 1e-12);
  EXPECT_NEAR(tuval_geometrisi::tekerlekCarpani(-120), 1 / 1.1, 1e-12);
  // zooming about a point keeps the picture point under it
  const QSizeF alan(800, 600), resim(1000, 500);
  const QPointF nokta(200, 300);
  const QPointF pan = tuval_geometrisi::noktaEtrafindaPan(alan, resim, 0.5, 1.0, {}, nokta);
  const QPointF once = (nokta - tuval_geometrisi::solUst(alan, resim, 0.5, {})) / 0.5;
  const QPointF sonra = (nokta - tuval_geometrisi::solUst(alan, resim, 1.0, pan)) / 1.0;
  EXPECT_NEAR(once.x(), sonra.x(), 1e-9);
  EXPECT_NEAR(once.y(), sonra.y(), 1e-9);
}

TEST(TuvalGeometrisi, FontPaneliKonumu) {
  // a button at the right edge of 1920: the panel's right side 8 from the edge
  const QPointF sag = tuval_geometrisi::fontPaneliKonumu(QRectF(1880, 100, 40, 44), {1920, 1080});
  EXPECT_DOUBLE_EQ(sag.x() + tuval_geometrisi::kFontPaneliGenislik, 1912);
  EXPECT_DOUBLE_EQ(sag.y(), 148);
  // centred under a button in the middle
  EXPECT_DOUBLE_EQ(tuval_geometrisi::fontPaneliKonumu(QRectF(900, 10, 40, 40), {1920, 1080}).x(), 702);
  // narrower than the panel (the clamp's bounds would cross): left 8
  EXPECT_EQ(tuval_geometrisi::fontPaneliKonumu(QRectF(300, 10, 40, 40), {400, 60}), QPointF(8, 8));
}

TEST(YaziTipleri, TabloVeKisaEtiketler) {
  EXPECT_EQ(NotYaziTipleri::liste().size(), 7);
  EXPECT_EQ(NotYaziTipleri::etiketKisa(QStringLiteral("Dancing Script")), QStringLiteral("Dans"));
  EXPECT_EQ(NotYaziTipleri::etiketKisa(QStringLiteral("Playfair Display")), QStringLiteral("Playfair"));
  EXPECT_EQ(NotYaziTipleri::etiketKisa(QStringLiteral("Arial")), QStringLiteral("Times"));
  EXPECT_EQ(NotYaziTipleri::etiketKisa(QString()), QStringLiteral("Times"));
  EXPECT_FALSE(NotYaziTipleri::bul(QStringLiteral("playfair display")));
  EXPECT_FALSE(NotYaziTipleri::bul(QString()));
  EXPECT_EQ(metin_serit::boyutMetni(32.0), QStringLiteral("32"));
  EXPECT_EQ(metin_serit::boyutMetni(32.7), QStringLiteral("32"));
  EXPECT_EQ(metin_serit::renkler().size(), 8);
  EXPECT_EQ(metin_serit::boyutlar().size(), 16);
  // the stand-ins answer for the families Debian lacks
  NotYaziTipleri::yedekleriKur();
  EXPECT_EQ(QFont::substitute(QStringLiteral("Pacifico")).toLower(), QStringLiteral("lobster two"));
  EXPECT_EQ(QFont::substitute(QStringLiteral("Cinzel")).toLower(), QStringLiteral("liberation serif"));
  EXPECT_EQ(QFont::substitute(QStringLiteral("Dancing Script")), QStringLiteral("Dancing Script"));
}

TEST(FiltreSeridi, GirdilerSeciliVeDokunus) {
  FiltreSeridi s;
  s.resize(600, 104);
  QStringList adlar;
  for (int i = 0; i < 30; ++i)
    adlar << QStringLiteral("f%1").arg(i);
  // no picture: plain boxes with their names
  s.ayarla(QImage(), adlar, nullptr, 4);
  EXPECT_EQ(s.sayi(), 30);
  EXPECT_EQ(s.secili(), 4);
  s.show();
  int secilen = -1;
  QObject::connect(&s, &FiltreSeridi::secildi, [&](int i) { secilen = i; });
  QTest::mouseClick(s.girdi(2), Qt::LeftButton, {}, QPoint(30, 30));
  EXPECT_EQ(secilen, 2);
  EXPECT_EQ(s.secili(), 4); // the caller sets it
  // with a picture each entry is seen through its paint
  QImage gri(200, 100, QImage::Format_RGB32);
  gri.fill(qRgb(128, 128, 128));
  GorselBoya kirmizi;
  kirmizi.matris = RenkMatrisi{1, 0, 0, 0, 100, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  s.ayarla(
      gri, {QStringLiteral("a"), QStringLiteral("b")},
      [&](int i) { return i == 1 ? std::optional(kirmizi) : std::nullopt; }, 1);
  const QImage a = s.girdi(0)->grab().toImage(), b = s.girdi(1)->grab().toImage();
  const QPoint orta(36 * a.devicePixelRatio(), 36 * a.devicePixelRatio());
  EXPECT_EQ(qRed(a.pixel(orta)), 128);
  EXPECT_EQ(qRed(b.pixel(orta)), 228);
}

TEST(OnizlemeBoyaci, AlaniKaplar) {
  QImage g(100, 50, QImage::Format_RGB32);
  g.fill(Qt::blue);
  QImage hedef(64, 64, QImage::Format_RGB32);
  hedef.fill(Qt::white);
  QPainter p(&hedef);
  OnizlemeBoyaci{g, std::nullopt}.paint(p, QRectF(0, 0, 64, 64));
  p.end();
  // the larger ratio: the 100 × 50 picture covers the square
  EXPECT_EQ(hedef.pixel(1, 1), QColor(Qt::blue).rgb());
  EXPECT_EQ(hedef.pixel(62, 62), QColor(Qt::blue).rgb());
}
