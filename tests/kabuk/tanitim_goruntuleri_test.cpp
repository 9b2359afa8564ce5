// Pictures for a person to look at: the first card of the shell's home tour and of the
// side rail's tour, over the real shell in a wide window, light and dark. Saved in the
// test output folder, named after the platform they were drawn on.

#include "destek/test_ortami.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/tema_servisi.h"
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

} // namespace

TEST(TanitimGoruntuleri, AnasayfaVeRailIlkKart) {
  const QString platform = QGuiApplication::platformName();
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
      auto kaydet = [&](const char *tur) {
        TurKatmani *k = gTurKatmaniBekle(pencere);
        ASSERT_NE(k, nullptr) << tur;
        EXPECT_EQ(k->sira(), 0);
        test::olaylariIsle(100);
        const QString dosya = QDir(test::ciktiKlasoru())
                                  .filePath(QStringLiteral("tanitim_%1_ilk_kart_%2_%3.png")
                                                .arg(QString::fromLatin1(tur), QString::fromLatin1(temaAdi), platform));
        EXPECT_TRUE(pencere.grab().save(dosya)) << dosya.toStdString();
        QPointer<TurKatmani> izlenen(k);
        k->atla();
        // Skipped, the overlay goes at the next deferred delete.
        EXPECT_TRUE(test::bekleKadar([&] {
          QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
          return izlenen.isNull() && !TanitimTuru::ekranda();
        })) << tur;
      };
      // The home tour starts by itself after the first frame.
      kaydet("anasayfa");
      kok->railAyarla(true);
      kaydet("rail");
    }
    ayarlar = onceki;
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
