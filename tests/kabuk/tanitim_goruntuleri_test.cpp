// Pictures for a person to look at: the first card of the shell's home tour, of the side
// rail's and of the devices tab's, over the real shell in a wide window, and the gallery
// menu button's two tours (the button, then its options), light and dark. Saved in the
// test output folder, named after the platform they were drawn on.

#include "destek/test_ortami.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/tema_servisi.h"
#include "widgets/cizgi_simgeleri.h"
#include "widgets/galeri/galeri_menu_fab.h"
#include "widgets/kurulum/tanitim_turu.h"

#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// The tour overlay over `pencere` once it shows.
TurKatmani *gTurKatmaniBekle(QWidget &pencere) {
  TurKatmani *k = nullptr;
  EXPECT_TRUE(test::bekleKadar([&] {
    k = pencere.findChild<TurKatmani *>();
    return k && k->isVisible() && k->kart() && k->kart()->isVisible();
  }));
  return k;
}

// Saves `pencere` with the first card of the tour showing over it as
// "tanitim_<tur>_ilk_kart_<tema>_<platform>.png", then skips the tour.
void gIlkKartiKaydet(QWidget &pencere, const char *tur, const char *temaAdi) {
  TurKatmani *k = gTurKatmaniBekle(pencere);
  ASSERT_NE(k, nullptr) << tur;
  EXPECT_EQ(k->sira(), 0);
  test::olaylariIsle(100);
  const QString dosya =
      QDir(test::ciktiKlasoru())
          .filePath(QStringLiteral("tanitim_%1_ilk_kart_%2_%3.png")
                        .arg(QString::fromLatin1(tur), QString::fromLatin1(temaAdi), QGuiApplication::platformName()));
  EXPECT_TRUE(pencere.grab().save(dosya)) << dosya.toStdString();
  QPointer<TurKatmani> izlenen(k);
  k->atla();
  // Skipped, the overlay goes at the next deferred delete.
  EXPECT_TRUE(test::bekleKadar([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return izlenen.isNull() && !TanitimTuru::ekranda();
  })) << tur;
}

} // namespace

TEST(TanitimGoruntuleri, AnasayfaRailVeCihazlarIlkKart) {
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    test::GeciciEv ev;
    TercihDeposu depo(ev.yol() + "/tercihler.json");
    test::tamamla(AppL10n::baslat(depo)); // the Turkish texts
    AyarlarServisi a(depo);
    AyarlarServisi *onceki = ayarlar;
    ayarlar = &a;
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    {
      QWidget pencere;
      auto *v = new QVBoxLayout(&pencere);
      v->setContentsMargins(0, 0, 0, 0);
      auto *kok = new KaviloUygulamasi;
      v->addWidget(kok);
      pencere.resize(1280, 720);
      pencere.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
      // The home tour starts by itself after the first frame.
      gIlkKartiKaydet(pencere, "anasayfa", temaAdi);
      kok->railAyarla(true);
      gIlkKartiKaydet(pencere, "rail", temaAdi);
      // The devices tab's tour, the first time the tab shows.
      kok->railAyarla(false);
      kok->sekmeSec(1);
      gIlkKartiKaydet(pencere, "cihazlar", temaAdi);
    }
    ayarlar = onceki;
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}

// The gallery's menu button over a window of the shell's size, with the gallery's own
// options: its tour after the first frame, then the options' tour when the list opens.
TEST(TanitimGoruntuleri, GaleriMenusuIlkKartlar) {
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    test::GeciciEv ev;
    TercihDeposu depo(ev.yol() + "/tercihler.json");
    test::tamamla(AppL10n::baslat(depo));
    AyarlarServisi a(depo);
    AyarlarServisi *onceki = ayarlar;
    ayarlar = &a;
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    {
      QWidget pencere;
      pencere.setAutoFillBackground(true);
      QList<GaleriMenuSecenegi> l;
      for (auto [simge, ad] : {std::pair{Simge::kamera, "kamera"}, {Simge::izgara, "kolaj"}, {Simge::album, "album"},
                               {Simge::disariAc, "paylas"}})
        l << GaleriMenuSecenegi{simgeIkonu(simge, 20, Qt::black),
                                AppL10n::t(QStringLiteral("galeri_menu_") + QString::fromLatin1(ad)), [] {},
                                AppL10n::t(QStringLiteral("tanitim_galeri_%1_a").arg(QString::fromLatin1(ad)))};
      auto *fab = new GaleriMenuFab(l, &pencere);
      pencere.resize(1280, 720);
      fab->resize(fab->sizeHint());
      fab->move(pencere.width() - fab->width() - 16, pencere.height() - fab->height() - 16);
      pencere.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
      gIlkKartiKaydet(pencere, "galeri_menu", temaAdi);
      fab->degistir(); // the list opens: its options' tour
      gIlkKartiKaydet(pencere, "galeri_menu_ic", temaAdi);
    }
    ayarlar = onceki;
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
