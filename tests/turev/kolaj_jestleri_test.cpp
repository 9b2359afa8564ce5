// The collage paper's gestures without the widget: taps and the selection, drags and
// pinches of cells, items and layers (with the pan checked on real pixels in a square-shaped
// cell), the two handles, the clamps, the long-press swap, the wheel, the panels and the
// order and deletion of items and layers.

#include "turev/kolaj/kolaj_emojileri.h"
#include "turev/kolaj/kolaj_jestleri.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;

namespace {

// Two cells side by side over the upper half of a 600 × 600 paper, a third below.
KolajAyar ikiHucre(KolajSekil sekil = KolajSekil::dikdortgen) {
  KolajAyar a;
  a.adet = 3;
  a.sema.ad = QStringLiteral("3-deneme");
  a.sema.grup = 1;
  a.sema.hucreler = {{QRectF(0, 0, 0.5, 0.5), sekil}, {QRectF(0.5, 0, 0.5, 0.5), sekil}, {QRectF(0, 0.5, 1, 0.5), sekil}};
  return a;
}

KolajAyar serbest() { return KolajAyar::serbestAyar(false); }

YaziKatmani metin(QPointF konum, bool emoji = false) {
  YaziKatmani k;
  k.metin = emoji ? QStringLiteral("\U0001F600") : QStringLiteral("Tatil");
  k.emoji = emoji;
  k.konum = konum;
  k.olcek = 0.07;
  return k;
}

struct Kurulum {
  KolajBelgesi belge;
  KolajDuzenDurumu durum{belge};
  Kurulum(KolajAyar ayar, QSizeF kagit = {600, 600}, int foto = 3) : belge(std::move(ayar), fotolar(foto)) {
    durum.kagit = kagit;
  }
  static QStringList fotolar(int n) {
    QStringList l;
    for (int i = 0; i < n; ++i)
      l << QStringLiteral("/yok/%1.jpg").arg(i);
    return l;
  }
  void surukle(QPointF bas, QPointF son, int isaretci = 1, double s = 1, double rho = 0) {
    durum.olcekBasla(bas, isaretci);
    durum.olcekGuncelle(son, s, rho);
    durum.olcekBitti();
  }
};

} // namespace

TEST(KolajJestleri, DokunusVeSecim) {
  struct Durum {
    const char *ad;
    bool sablon;
    bool katman;               // a text layer over cell 0 / item 0
    KolajPanel panel;          // open before the taps
    std::vector<QPointF> dokunuslar;
    KolajSecimTuru tur;
    int indeks;
    KolajPanel sonPanel;
  };
  const QPointF hucre0(100, 100), hucre1(400, 100), bos(5, 595);
  const std::vector<Durum> tablo = {
      {"hücredeki katman", true, true, KolajPanel::yok, {{150, 150}}, KolajSecimTuru::katman, 0, KolajPanel::yok},
      {"hücre", true, false, KolajPanel::yok, {hucre1}, KolajSecimTuru::hucre, 1, KolajPanel::yok},
      {"seçili hücre ikinci kez", true, false, KolajPanel::filtre, {hucre0, hucre0}, KolajSecimTuru::yok, -1,
       KolajPanel::yok},
      {"arka plan paneli kalır", true, false, KolajPanel::arkaPlan, {hucre0, hucre0}, KolajSecimTuru::yok, -1,
       KolajPanel::arkaPlan},
      {"başka hücre", true, false, KolajPanel::filtre, {hucre0, hucre1}, KolajSecimTuru::hucre, 1, KolajPanel::filtre},
      {"serbest öğe ikinci kez", false, false, KolajPanel::yok, {{300, 300}, {300, 300}}, KolajSecimTuru::oge, 0,
       KolajPanel::yok},
      {"katman ikinci kez", false, true, KolajPanel::yok, {{300, 300}, {300, 300}}, KolajSecimTuru::katman, 0,
       KolajPanel::yok},
      {"boş kağıt", false, false, KolajPanel::efekt, {{300, 300}, bos}, KolajSecimTuru::yok, -1, KolajPanel::yok},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Kurulum k(d.sablon ? ikiHucre() : serbest(), {600, 600}, 1);
    if (!d.sablon) {
      k.belge.ogeler.front().merkez = {0.5, 0.5};
      k.belge.ogeler.front().aci = 0;
    }
    if (d.katman)
      k.belge.katmanlar.push_back(metin(d.sablon ? QPointF(0.25, 0.25) : QPointF(0.5, 0.5)));
    k.durum.panel = d.panel;
    for (QPointF p : d.dokunuslar)
      k.durum.dokun(p);
    EXPECT_EQ(k.durum.secimTuru, d.tur);
    EXPECT_EQ(k.durum.seciliIndeks, d.indeks);
    EXPECT_EQ(k.durum.panel, d.sonPanel);
  }
}

TEST(KolajJestleri, HucreSuruklemesiGenislikBirimlerinde) {
  // One cell width right or down adds 1.0; the cell is selected by the drag.
  Kurulum k(ikiHucre());
  k.surukle({100, 100}, {400, 100});
  EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::hucre);
  EXPECT_EQ(k.durum.seciliIndeks, 0);
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].kaydirma.x(), 1.0);
  k.surukle({100, 100}, {100, 400});
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].kaydirma.x(), 1.0);
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].kaydirma.y(), 1.0);
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].olcek, 1.0);
  EXPECT_EQ(k.belge.hucreAyarlari[1], FotoAyar{});
}

TEST(KolajJestleri, KareSekilliHucredeFotoIsaretciyiIzler) {
  // A 300 × 100 circle cell draws its photo in the centred 100 × 100 square: a 20 px drag
  // moves the photo 20 px on the paper, not 20 × 100 / 300.
  for (KolajSekil s : {KolajSekil::daire, KolajSekil::kalp, KolajSekil::karo, KolajSekil::kare}) {
    SCOPED_TRACE(kolajSekilMetni(s).toStdString());
    KolajAyar a;
    a.adet = 1;
    a.sema.ad = QStringLiteral("1-deneme");
    a.sema.grup = 1;
    a.sema.hucreler = {{QRectF(0, 0, 1, 1), s}};
    Kurulum k(a, {300, 100}, 1);
    QImage foto(100, 100, QImage::Format_RGB32);
    foto.fill(Qt::blue);
    QPainter(&foto).fillRect(0, 0, 50, 100, Qt::red); // the left half red: its edge at x 150
    k.surukle({150, 50}, {170, 50});
    EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].kaydirma.x(), 0.2);
    QImage kagit(300, 100, QImage::Format_ARGB32_Premultiplied);
    kagit.fill(Qt::white);
    {
      QPainter p(&kagit);
      k.belge.ciz(p, QSizeF(300, 100), [&](int) { return foto; });
    }
    EXPECT_GT(qRed(kagit.pixel(167, 50)), 200);
    EXPECT_LT(qBlue(kagit.pixel(167, 50)), 60);
    EXPECT_GT(qBlue(kagit.pixel(173, 50)), 200);
    EXPECT_LT(qRed(kagit.pixel(173, 50)), 60);
  }
}

TEST(KolajJestleri, SikistirmaVeTekParmak) {
  Kurulum k(serbest(), {600, 600}, 1);
  SerbestOge &o = k.belge.ogeler.front();
  o.merkez = {0.5, 0.5};
  o.genislik = 0.2;
  o.aci = 0;
  k.durum.sec(KolajSecimTuru::oge, 0);
  // two fingers on empty paper: the selected item scales and turns
  k.surukle({20, 580}, {20, 580}, 2, 1.5, 0.3);
  EXPECT_DOUBLE_EQ(o.genislik, 0.3);
  EXPECT_DOUBLE_EQ(o.aci, 0.3);
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  // one finger there changes nothing
  k.surukle({20, 580}, {120, 480});
  EXPECT_DOUBLE_EQ(o.genislik, 0.3);
  EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
  // fingers that meet (spread 0) leave the size alone
  k.surukle({20, 580}, {20, 580}, 2, 0.0, 0);
  EXPECT_DOUBLE_EQ(o.genislik, 0.3);
  // a drag on the item moves it by the paper's fractions
  k.surukle({300, 300}, {360, 330});
  EXPECT_NEAR(o.merkez.x(), 0.6, 1e-12);
  EXPECT_NEAR(o.merkez.y(), 0.55, 1e-12);
}

TEST(KolajJestleri, Tutamaclar) {
  // A square item of 141.42 px at the centre of a 1000 px paper: its scale handle is 100 px
  // from the centre, along 45°.
  struct Durum {
    const char *ad;
    bool olcekTutamaci;
    double genislik;
    double donme;   // the turn swept
    double oran;    // the end's distance from the centre over the start's
    double beklenenGenislik;
  };
  const double g = 0.1 * std::sqrt(2.0);
  const std::vector<Durum> tablo = {
      {"ölçek iki katı", true, g, M_PI / 2, 2, 2 * g},
      {"ölçek 1.6'da durur", true, 1.0, 0.4, 2, 1.6},
      {"döndürme yalnız çevirir", false, g, -0.7, 2.5, g},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Kurulum k(serbest(), {1000, 1000}, 1);
    SerbestOge &o = k.belge.ogeler.front();
    o = SerbestOge{0, {0.5, 0.5}, d.genislik, 0, KolajSekil::kare, {}};
    k.durum.sec(KolajSecimTuru::oge, 0);
    const KolajTutamaclar t = *k.durum.tutamaclar();
    const QPointF bas = d.olcekTutamaci ? t.olcek : t.donme;
    const QPointF m(500, 500);
    const double a0 = std::atan2(bas.y() - m.y(), bas.x() - m.x()) + d.donme;
    const double r0 = std::hypot(bas.x() - m.x(), bas.y() - m.y());
    const QPointF son = m + QPointF(std::cos(a0), std::sin(a0)) * r0 * d.oran;
    k.durum.olcekBasla(bas, 1);
    EXPECT_EQ(k.durum.mod, d.olcekTutamaci ? KolajJestModu::olcekTutamac : KolajJestModu::donmeTutamac);
    k.durum.olcekGuncelle(son, 1, 0);
    k.durum.olcekBitti();
    EXPECT_NEAR(o.genislik, d.beklenenGenislik, 1e-9);
    EXPECT_NEAR(o.aci, d.donme, 1e-9);
    EXPECT_EQ(o.merkez, QPointF(0.5, 0.5));
    EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::oge);
  }

  // A layer: the scale handle doubles `olcek` (0.5 at most) and turns it.
  Kurulum k(serbest(), {1000, 1000}, 1);
  k.belge.ogeler.clear();
  k.belge.katmanlar.push_back(metin({0.5, 0.5}));
  for (double olcek : {0.07, 0.4}) {
    k.belge.katmanlar[0].olcek = olcek;
    k.belge.katmanlar[0].aci = 0;
    k.durum.sec(KolajSecimTuru::katman, 0);
    const QPointF bas = k.durum.tutamaclar()->olcek;
    const QPointF v = bas - QPointF(500, 500);
    const QPointF son = QPointF(500, 500) + QPointF(-v.y(), v.x()) * 2; // twice as far, a quarter turn on
    k.surukle(bas, son);
    EXPECT_NEAR(k.belge.katmanlar[0].olcek, std::min(2 * olcek, 0.5), 1e-9);
    EXPECT_NEAR(k.belge.katmanlar[0].aci, M_PI / 2, 1e-9);
  }

  // A frame so small that both handles lie within 25.6 px of the touch: the scale handle.
  Kurulum kucuk(serbest(), {1000, 1000}, 1);
  kucuk.belge.ogeler.front() = SerbestOge{0, {0.5, 0.5}, 0.005, 0, KolajSekil::kare, {}};
  kucuk.durum.sec(KolajSecimTuru::oge, 0);
  const KolajTutamaclar t = *kucuk.durum.tutamaclar();
  kucuk.durum.olcekBasla((t.olcek + t.donme) / 2, 1);
  EXPECT_EQ(kucuk.durum.mod, KolajJestModu::olcekTutamac);
}

TEST(KolajJestleri, SinirlarVeTekerlek) {
  struct Durum {
    const char *ad;
    KolajSecimTuru tur;
    double carpan;  // a pinch's spread ratio
    int centik;     // wheel notches, positive scrolling down
    double beklenen;
  };
  const std::vector<Durum> tablo = {
      {"hücre büyür", KolajSecimTuru::hucre, 100, 0, 8.0},
      {"hücre küçülür", KolajSecimTuru::hucre, 0.001, 0, 0.3},
      {"hücre 40 çentik aşağı", KolajSecimTuru::hucre, 1, 40, 0.3},
      {"hücre 40 çentik yukarı", KolajSecimTuru::hucre, 1, -40, 8.0},
      {"öğe 40 çentik aşağı", KolajSecimTuru::oge, 1, 40, 0.05},
      {"öğe 40 çentik yukarı", KolajSecimTuru::oge, 1, -40, 1.6},
      {"katman 40 çentik aşağı", KolajSecimTuru::katman, 1, 40, 0.015},
      {"katman 40 çentik yukarı", KolajSecimTuru::katman, 1, -40, 0.5},
      {"bir çentik", KolajSecimTuru::hucre, 1, 1, 1.0 - 100.0 / 1200.0},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    const bool hucre = d.tur == KolajSecimTuru::hucre;
    Kurulum k(hucre ? ikiHucre() : serbest(), {600, 600}, 1);
    if (!hucre) {
      k.belge.ogeler.front() = SerbestOge{0, {0.5, 0.5}, 0.3, 0, KolajSekil::dikdortgen, {}};
      if (d.tur == KolajSecimTuru::katman)
        k.belge.katmanlar.push_back(metin({0.2, 0.9}));
    }
    const QPointF uzerinde = hucre ? QPointF(100, 100) : d.tur == KolajSecimTuru::oge ? QPointF(300, 300) : QPointF(120, 540);
    k.durum.olcekBasla(uzerinde, d.carpan != 1 ? 2 : 1);
    k.durum.olcekGuncelle(uzerinde, d.carpan, 0);
    k.durum.olcekBitti();
    ASSERT_EQ(k.durum.secimTuru, d.tur);
    for (int i = 0; i < std::abs(d.centik); ++i)
      k.durum.tekerlek(d.centik > 0 ? 100 : -100, false);
    const double deger = hucre ? k.belge.hucreAyarlari[0].olcek
                         : d.tur == KolajSecimTuru::oge ? k.belge.ogeler[0].genislik
                                                        : k.belge.katmanlar[0].olcek;
    EXPECT_NEAR(deger, d.beklenen, 1e-12);
  }

  // With Shift the wheel turns by dy / 600 and leaves the size.
  Kurulum k(ikiHucre());
  k.durum.dokun({100, 100});
  k.durum.tekerlek(100, true);
  EXPECT_NEAR(k.belge.hucreAyarlari[0].aci, 1.0 / 6.0, 1e-12);
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].olcek, 1.0);
  // Nothing selected: nothing changes.
  k.durum.sec(KolajSecimTuru::yok, -1);
  k.durum.tekerlek(100, false);
  EXPECT_DOUBLE_EQ(k.belge.hucreAyarlari[0].olcek, 1.0);
}

TEST(KolajJestleri, UzunBasTakas) {
  struct Durum {
    const char *ad;
    bool serbestDuzen;
    bool katmanli;       // a layer over cell 0
    QPointF birakma;
    bool takas;
  };
  const std::vector<Durum> tablo = {
      {"başka hücre", false, false, {400, 100}, true},
      {"kendi hücresi", false, false, {120, 110}, false},
      {"hücre dışı", false, false, {700, 700}, false},
      {"katmanın altındaki hücre", false, true, {400, 100}, false},
      {"serbest düzen", true, false, {400, 100}, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Kurulum k(d.serbestDuzen ? serbest() : ikiHucre(), {600, 600}, 3);
    if (d.katmanli)
      k.belge.katmanlar.push_back(metin({100.0 / 600, 100.0 / 600}));
    if (!d.serbestDuzen) {
      k.belge.hucreAyarlari[0] = FotoAyar{{0.2, 0.1}, 2.0, 0.5, 3, 2};
      k.belge.hucreAyarlari[1] = FotoAyar{{-0.1, 0}, 1.5, 0.1, 1, 1};
    }
    const auto sira = k.belge.sira;
    const auto ayarlar = k.belge.hucreAyarlari;
    const bool basladi = k.durum.uzunBasBasla({100, 100});
    k.durum.uzunBasGuncelle(d.birakma);
    EXPECT_EQ(k.durum.uzunBasBitti(), d.takas);
    EXPECT_FALSE(k.durum.surukKaynak || k.durum.surukHedef || k.durum.surukKonum);
    if (d.takas) {
      EXPECT_TRUE(basladi);
      EXPECT_EQ(k.belge.sira[0], sira[1]);
      EXPECT_EQ(k.belge.sira[1], sira[0]);
      EXPECT_EQ(k.belge.hucreAyarlari[0], FotoAyar{});
      EXPECT_EQ(k.belge.hucreAyarlari[1], FotoAyar{});
      EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::hucre);
      EXPECT_EQ(k.durum.seciliIndeks, 1);
    } else {
      EXPECT_EQ(k.belge.sira, sira);
      EXPECT_EQ(k.belge.hucreAyarlari, ayarlar);
    }
  }
}

TEST(KolajJestleri, PanellerSiraVeSilme) {
  Kurulum k(serbest(), {600, 600}, 2);
  // filter and effect need a photo
  EXPECT_FALSE(k.durum.panelAcKapat(KolajPanel::filtre));
  EXPECT_EQ(k.durum.panel, KolajPanel::yok);
  EXPECT_TRUE(k.durum.panelAcKapat(KolajPanel::arkaPlan));
  EXPECT_EQ(k.durum.panel, KolajPanel::arkaPlan);
  k.durum.sec(KolajSecimTuru::oge, 1);
  EXPECT_TRUE(k.durum.panelAcKapat(KolajPanel::filtre));
  EXPECT_EQ(k.durum.panel, KolajPanel::filtre);
  EXPECT_TRUE(k.durum.panelAcKapat(KolajPanel::efekt));
  EXPECT_EQ(k.durum.panel, KolajPanel::efekt);
  EXPECT_TRUE(k.durum.panelAcKapat(KolajPanel::efekt));
  EXPECT_EQ(k.durum.panel, KolajPanel::yok);

  // the top one forward stays on top; back moves it and the selection follows
  k.belge.katmanlar = {metin({0.1, 0.1}), metin({0.9, 0.9}, true)};
  k.durum.sec(KolajSecimTuru::katman, 1);
  k.durum.sirala(+1);
  EXPECT_EQ(k.durum.seciliIndeks, 1);
  EXPECT_TRUE(k.belge.katmanlar[1].emoji);
  k.durum.sirala(-1);
  EXPECT_EQ(k.durum.seciliIndeks, 0);
  EXPECT_TRUE(k.belge.katmanlar[0].emoji);

  // deleting every item leaves the background, the layers and the paths
  k.belge.arkaPlan.r1 = Qt::red;
  k.durum.panel = KolajPanel::filtre;
  while (!k.belge.ogeler.empty()) {
    k.durum.sec(KolajSecimTuru::oge, int(k.belge.ogeler.size()) - 1);
    k.durum.sil();
    EXPECT_EQ(k.durum.secimTuru, KolajSecimTuru::yok);
    EXPECT_EQ(k.durum.panel, KolajPanel::yok);
  }
  EXPECT_EQ(k.belge.katmanlar.size(), 2u);
  EXPECT_EQ(k.belge.arkaPlan.r1, QColor(Qt::red));
  EXPECT_EQ(k.belge.dosyalar.size(), 2);
}

TEST(KolajJestleri, CiftDokunusYalnizMetinde) {
  Kurulum k(serbest(), {600, 600}, 1);
  k.belge.katmanlar = {metin({0.2, 0.2}), metin({0.8, 0.8}, true)};
  EXPECT_EQ(k.durum.ciftDokunusKatmani({120, 120}), 0);
  EXPECT_EQ(k.durum.ciftDokunusKatmani({480, 480}), -1);
  EXPECT_EQ(k.durum.ciftDokunusKatmani({300, 20}), -1);
}

TEST(KolajJestleri, UzunMetinKatmaniSarilir) {
  // 5 000 characters wrap at 0.95 × the width and the hit box follows the text's height.
  Kurulum k(serbest(), {600, 600}, 1);
  YaziKatmani uzun = metin({0.5, 0.5});
  uzun.metin = QString(QStringLiteral("tatil ")).repeated(833) + QStringLiteral("xy");
  k.belge.katmanlar = {uzun};
  const QSizeF b = k.durum.katmanBoyut(uzun);
  EXPECT_LE(b.width(), 0.95 * 600 + 16 + 1);
  EXPECT_GT(b.height(), 600);
  EXPECT_EQ(k.durum.katmanBul({300, 300 + b.height() / 2 - 6}), 0);
}

TEST(KolajEmojileri, RenkliFonttaTekGlifVeOrtali) {
  const QStringList &l = kolajEmojileri();
  ASSERT_EQ(l.size(), 84);
  EXPECT_EQ(l[0], QString::fromUtf8("\xF0\x9F\x98\x80"));
  for (int i : {24, 54, 56, 58, 59, 64, 72}) // the seven with the presentation selector
    EXPECT_TRUE(l[i].endsWith(QChar(0xFE0F))) << i;
  EXPECT_EQ(l[69], QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"));
  EXPECT_EQ(l[83], QStringLiteral("\U0001F1F9\U0001F1F7"));
  QFont f;
  f.setPixelSize(28);
  f = kolajEmojiFontu(f);
  // grey by design: the black and the white heart, the family's silhouettes, the notes,
  // the ball
  const QList<int> gri = {30, 31, 69, 76, 77};
  // faces with a tilt or a part beyond the round face: rolling, hearts, party hat, halo,
  // the sleeper's letters, the exploding head
  const QList<int> ekliYuz = {3, 6, 10, 11, 18, 23};
  for (int i = 0; i < l.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const QString metin = kolajEmojiCizimMetni(l[i]);
    EXPECT_FALSE(metin.contains(QChar(0xFE0F)));
    QTextLayout d(metin, f);
    d.beginLayout();
    QTextLine satir = d.createLine();
    satir.setLineWidth(1000);
    d.endLayout();
    int renkli = 0;
    for (const QGlyphRun &r : d.glyphRuns()) {
      if (r.rawFont().familyName() == kKolajEmojiAilesi) {
        ++renkli;
        ASSERT_EQ(r.glyphIndexes().size(), 1);
        EXPECT_NE(r.glyphIndexes().front(), 0u);
      } else {
        for (const QPointF &a : r.rawFont().advancesForGlyphIndexes(r.glyphIndexes()))
          EXPECT_EQ(a.x(), 0) << r.rawFont().familyName().toStdString();
      }
    }
    EXPECT_EQ(renkli, 1);

    QImage im(56, 56, QImage::Format_ARGB32_Premultiplied);
    im.fill(Qt::transparent);
    {
      QPainter p(&im);
      kolajEmojiCiz(p, QRectF(0, 0, 56, 56), l[i], f);
    }
    int dolu = 0, doygun = 0;
    int sol = 56, sag = -1, ust = 56, alt = -1;
    for (int y = 0; y < 56; ++y)
      for (int x = 0; x < 56; ++x) {
        const QColor c = QColor::fromRgba(im.pixel(x, y));
        if (c.alpha() < 128)
          continue;
        ++dolu;
        if (c.hsvSaturationF() > 0.35)
          ++doygun;
        sol = std::min(sol, x);
        sag = std::max(sag, x);
        ust = std::min(ust, y);
        alt = std::max(alt, y);
      }
    ASSERT_GT(dolu, 0);
    if (!gri.contains(i)) {
      EXPECT_GE(doygun * 10, dolu);
    }
    EXPECT_NEAR((sol + sag + 1) / 2.0, 28.0, 1.0);
    // Upright, round faces show where the glyph sits; the others draw their ink off the
    // glyph's centre by design (a cup low, a hat high).
    if (i < 24 && !ekliYuz.contains(i)) {
      EXPECT_NEAR((ust + alt + 1) / 2.0, 28.0, 1.0);
    }
  }
}

TEST(KolajEmojileri, MetinKatmanindaRenkliKosu) {
  // A text layer's emoji run is drawn in the colour emoji font without U+FE0F: its box is
  // as wide as the same text with the selector removed, and a heart shows colour.
  YaziKatmani ile, siz;
  ile.metin = QStringLiteral("Tatil \u2764\uFE0F");
  siz.metin = QStringLiteral("Tatil \u2764");
  ile.olcek = siz.olcek = 0.1;
  EXPECT_DOUBLE_EQ(ile.ressamBoyutu(600).width(), siz.ressamBoyutu(600).width());
  QImage im(600, 200, QImage::Format_ARGB32_Premultiplied);
  im.fill(Qt::white);
  {
    QPainter p(&im);
    p.translate(300, 100);
    ile.ciz(p, 600);
  }
  int kirmizi = 0;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 300; x < im.width(); ++x) {
      const QColor c = im.pixelColor(x, y);
      if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
        ++kirmizi;
    }
  EXPECT_GT(kirmizi, 50);
}
