// Permission circles: which circle shows as current (none for a value outside the
// options), a tap on the current one calls back again and changes nothing by itself,
// the accessible state of each circle, and the shadow under the current circle —
// tinted with the primary colour on a light theme, black on a dark one — read back by
// pixel probes.

#include "destek/test_ortami.h"
#include "tema/sakin_yuzey.h"
#include "widgets/cihazlar/izin_daireleri.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QList<bool> secililer(const IzinDaireleri &d) {
  QList<bool> l;
  for (const IzinDairesi *c : d.daireler())
    l << c->isChecked();
  return l;
}

} // namespace

TEST(IzinDaireleri, MevcutDegerVeDokunma) {
  struct Durum {
    bool album;
    IzinTuru mevcut;
    QList<bool> beklenen;
  };
  const Durum durumlar[] = {{false, IzinTuru::tumu, {true, false, false}},
                            {false, IzinTuru::yok, {false, false, true}},
                            {true, IzinTuru::goruntuleme, {true, false}},
                            {true, IzinTuru::tumu, {false, false}}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(int(d.mevcut));
    QList<IzinTuru> cagrilar;
    IzinDaireleri w(d.album ? IzinDaireleri::albumSecenekleri() : IzinDaireleri::klasorSecenekleri(), d.mevcut,
                    [&](IzinTuru i) { cagrilar << i; });
    EXPECT_EQ(secililer(w), d.beklenen);
    // Each circle, the current one too, calls back with its own value and keeps the look.
    for (IzinDairesi *c : w.daireler())
      QTest::mouseClick(c, Qt::LeftButton, {}, c->rect().center());
    QList<IzinTuru> beklenenCagri;
    for (const IzinDairesi *c : w.daireler())
      beklenenCagri << c->secenek().izin;
    EXPECT_EQ(cagrilar, beklenenCagri);
    EXPECT_EQ(secililer(w), d.beklenen);
  }
  // A tap outside the round face (the shadow margin's corner) is not a tap.
  int sayi = 0;
  IzinDaireleri w(IzinDaireleri::klasorSecenekleri(), IzinTuru::yok, [&](IzinTuru) { ++sayi; });
  QTest::mouseClick(w.daireler().front(), Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(sayi, 0);
  // The creator sets the new value: only that circle is current.
  w.mevcutAyarla(IzinTuru::goruntuleme);
  EXPECT_EQ(secililer(w), (QList<bool>{false, true, false}));
  EXPECT_EQ(w.daireler()[1]->gorunum(), 1.0) << "not shown: no animation";
}

TEST(IzinDaireleri, ErisilebilirlikEtiketVeSecim) {
  IzinDaireleri w(IzinDaireleri::klasorSecenekleri(), IzinTuru::goruntuleme, {});
  w.show();
  for (IzinDairesi *c : w.daireler()) {
    SCOPED_TRACE(c->secenek().etiket.toStdString());
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(c);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), c->secenek().etiket);
    EXPECT_FALSE(c->secenek().etiket.isEmpty());
    EXPECT_TRUE(a->state().checkable);
    EXPECT_EQ(bool(a->state().checked), c->secenek().izin == IzinTuru::goruntuleme);
    EXPECT_EQ(c->toolTip(), c->secenek().etiket);
  }
}

// The probe sits under the circle's lower edge, inside the shadow's offset.
TEST(IzinDaireleri, GolgeAcikTemadaRenkliKoyudaSiyah) {
  const QColor tohum(0x1e88e5);
  for (const bool koyu : {false, true}) {
    SCOPED_TRACE(koyu);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(tohum) : SakinYuzey::acik(tohum));
    const QColor birincil = SakinYuzey::gecerli().renkler.primary;
    IzinDaireleri w(IzinDaireleri::albumSecenekleri(), IzinTuru::goruntuleme, {});
    QImage img(w.size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    w.render(&img, {}, {}, QWidget::DrawChildren);
    img.save(test::ciktiKlasoru() + (koyu ? "/izin_daireleri_koyu.png" : "/izin_daireleri_acik.png"));
    const IzinDairesi *secili = w.daireler()[0];
    const IzinDairesi *duz = w.daireler()[1];
    const int y = IzinDairesi::pay() + IzinDairesi::kCap + 2;
    const QColor altSecili = img.pixelColor(secili->geometry().center().x(), y);
    const QColor altDuz = img.pixelColor(duz->geometry().center().x(), y);
    EXPECT_GT(altSecili.alpha(), 20);
    EXPECT_GT(altSecili.alpha(), altDuz.alpha()) << "the current circle's shadow is the stronger";
    if (koyu) {
      EXPECT_LT(std::max({altSecili.red(), altSecili.green(), altSecili.blue()}), 12);
    } else {
      // The primary colour's own hue, not a grey.
      EXPECT_NEAR(altSecili.hsvHue(), birincil.hsvHue(), 12);
      EXPECT_GT(altSecili.hsvSaturation(), 60);
    }
    // The face itself: primary when current.
    const QColor yuz = img.pixelColor(secili->geometry().center() + QPoint(0, IzinDairesi::kCap / 2 - 4));
    EXPECT_LT(std::abs(yuz.red() - birincil.red()) + std::abs(yuz.green() - birincil.green()) +
                  std::abs(yuz.blue() - birincil.blue()),
              30);
  }
}
