// The gallery's floating menu button: the options' staggered curve, opening from the
// bottom option up, a second press turning the run round midway, an option's tap,
// operation mode closing an open list at once, and its two guided tours.

#include "destek/test_ortami.h"

#include "cekirdek/saat.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "widgets/dugmeler/sakin_fab.h"
#include "widgets/galeri/galeri_menu_fab.h"
#include "widgets/kurulum/tanitim_turu.h"

#include <QCoreApplication>

#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QList<GaleriMenuSecenegi> secenekler(QStringList *calisan) {
  QList<GaleriMenuSecenegi> l;
  for (const char *ad : {"ust", "orta", "alt"})
    l << GaleriMenuSecenegi{QIcon(), QString::fromLatin1(ad), [calisan, ad] { calisan->append(ad); }, QString()};
  return l;
}

// The button over a screen, as in the gallery.
struct EkrandakiFab {
  QWidget ekran;
  GaleriMenuFab *fab;
  explicit EkrandakiFab(QStringList *calisan) : fab(new GaleriMenuFab(secenekler(calisan), &ekran)) {
    ekran.resize(400, 500);
    fab->resize(fab->sizeHint());
    ekran.show();
  }
};

} // namespace

TEST(GaleriMenuFab, SecenekEgrisi) {
  const struct {
    qreal v;
    int i;
    bool gorunur;
    bool tam;
  } durumlar[] = {
      {0.0, 2, false, false}, {0.05, 2, true, false}, {0.05, 1, false, false}, {0.15, 0, false, false},
      {0.2, 0, true, false},  {1.0, 0, true, true},   {1.0, 2, true, true},
  };
  for (const auto &d : durumlar) {
    const qreal t = GaleriMenuFab::secenekIlerlemesi(d.v, d.i, 3);
    EXPECT_EQ(t > 0, d.gorunur) << d.v << " " << d.i;
    EXPECT_EQ(qFuzzyCompare(t, 1.0), d.tam) << d.v << " " << d.i;
  }
  // Entries lower down are always further along.
  for (qreal v = 0; v <= 1; v += 0.05)
    EXPECT_GE(GaleriMenuFab::secenekIlerlemesi(v, 2, 3), GaleriMenuFab::secenekIlerlemesi(v, 0, 3)) << v;
}

TEST(GaleriMenuFab, AcilisAlttanIkinciBasisGeriCevirir) {
  QStringList calisan;
  EkrandakiFab e(&calisan);
  GaleriMenuFab &fab = *e.fab;
  EXPECT_FALSE(fab.secenekSatiri(0)->isVisible());
  fab.anaButon()->click();
  ASSERT_TRUE(fab.acik());
  QVariantAnimation *k = fab.animasyon();
  ASSERT_NE(k, nullptr);
  k->pause();
  k->setCurrentTime(24); // v = 0.1
  EXPECT_TRUE(fab.secenekSatiri(2)->isVisible());
  EXPECT_FALSE(fab.secenekSatiri(0)->isVisible());
  k->setCurrentTime(120);
  const qreal ortada = fab.deger();
  EXPECT_NEAR(ortada, 0.5, 0.01);
  // The bottom option sits lowest, the top one highest.
  EXPECT_LT(fab.secenekSatiri(1)->geometry().top(), fab.secenekSatiri(2)->geometry().top());
  EXPECT_LT(fab.secenekSatiri(2)->geometry().bottom(), fab.anaButon()->geometry().bottom());
  fab.anaButon()->click();
  EXPECT_FALSE(fab.acik());
  EXPECT_EQ(k->direction(), QAbstractAnimation::Backward);
  EXPECT_NEAR(fab.deger(), ortada, 0.01); // turned round from where it was
  k->setCurrentTime(60);
  EXPECT_LT(fab.deger(), ortada);
  k->resume();
  ASSERT_TRUE(test::bekleKadar([&] { return k->state() == QAbstractAnimation::Stopped; }));
  EXPECT_EQ(fab.deger(), 0.0);
  for (int i = 0; i < 3; ++i)
    EXPECT_FALSE(fab.secenekSatiri(i)->isVisible()) << i;
}

TEST(GaleriMenuFab, SecenekKapatipCalistirirIslemModuHemenKapatir) {
  QStringList calisan;
  EkrandakiFab e(&calisan);
  GaleriMenuFab &fab = *e.fab;
  fab.anaButon()->click();
  fab.animasyon()->setCurrentTime(GaleriMenuFab::acilmaMs);
  ASSERT_TRUE(test::bekleKadar([&] { return fab.secenekSatiri(1)->isVisible(); }));
  bool acikken = true;
  QObject::connect(&fab, &GaleriMenuFab::acikDegisti, [&](bool a) { acikken = a; });
  static_cast<QAbstractButton *>(fab.secenekSatiri(1))->click();
  EXPECT_FALSE(acikken);
  EXPECT_EQ(calisan, QStringList{"orta"});

  // Open again, then operation mode midway: closed at once, one button.
  fab.anaButon()->click();
  fab.animasyon()->pause();
  fab.animasyon()->setCurrentTime(100);
  bool basildi = false;
  fab.islemModu(QIcon(), "Albüme ekle", [&] { basildi = true; });
  EXPECT_FALSE(fab.acik());
  EXPECT_EQ(fab.deger(), 0.0);
  EXPECT_EQ(fab.secenekSatiri(0), nullptr);
  EXPECT_EQ(fab.anaButon()->objectName(), "galeri_islem_fab");
  EXPECT_EQ(fab.anaButon()->toolTip(), "Albüme ekle");
  fab.anaButon()->click();
  EXPECT_TRUE(basildi);
  fab.menuModu(secenekler(&calisan));
  EXPECT_FALSE(fab.islemModunda());
  EXPECT_EQ(fab.anaButon()->objectName(), "galeri_menu_fab");
}

// The tours: the main button's intro after the first frame (1200 ms), the options' intro
// the first time the list opens (650 ms, one rounded target per shown option), each once.
TEST(GaleriMenuFab, TanitimlarIlkGosterimdeVeIlkAcilistaBirKez) {
  test::GeciciEv ev;
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  AyarlarServisi a(depo);
  AyarlarServisi *onceki = ayarlar;
  ayarlar = &a;
  QStringList calisan;
  {
    EkrandakiFab e(&calisan);
    const auto katman = [&]() -> TurKatmani * {
      for (auto *k : e.ekran.findChildren<TurKatmani *>())
        if (k->isVisible())
          return k;
      return nullptr;
    };
    const auto ilerle = [&](int ms) {
      test::olaylariIsle(20);
      saat.ilerlet(ms);
      test::olaylariIsle(20);
      test::bekleKadar([&] { return TanitimTuru::ekranda() == (katman() != nullptr); }, 10000);
    };
    ilerle(1199);
    EXPECT_EQ(katman(), nullptr);
    ilerle(1);
    TurKatmani *t = katman();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sayi(), 1);
    EXPECT_TRUE(TanitimTuru::gorulduMu(QStringLiteral("galeri_menu")));
    t->ileri();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    e.fab->degistir();
    // The list unfolds on the real clock, within the tour's delay.
    ASSERT_TRUE(test::bekleKadar([&] { return e.fab->deger() >= 1; }));
    ilerle(650);
    t = katman();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->sayi(), 3);
    EXPECT_TRUE(t->delik().contains(
        QRectF(e.fab->secenekSatiri(0)->mapTo(&e.ekran, QPoint(0, 0)), QSizeF(e.fab->secenekSatiri(0)->size()))));
    t->atla();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    e.fab->degistir();
    e.fab->degistir();
    ilerle(650);
    EXPECT_EQ(katman(), nullptr);
    EXPECT_TRUE(calisan.isEmpty());
  }
  ayarlar = onceki;
}
