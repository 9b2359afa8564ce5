// Pictures of the transfer panel over the transfer queue for a person to look at: a
// running index pull, an outgoing send row, and a paused job, in the light theme. Saved
// in the test output folder, named after the platform they were drawn on (the Xvfb run
// of KabukGoruntuleri.* draws them again with xcb).

#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/aktarim_kuyrugu.h"
#include "tema/tema_servisi.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// A work that waits far longer than the test runs.
QCoro::Task<void> uzunIs(AktarimIsiPtr) { co_await bekle(3'600'000); }

} // namespace

TEST(KabukGoruntuleri, AktarimPaneliKuyrukSatirlari) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AktarimPaneli::olaylar().ayarla({});
  AktarimPaneli::islem().ayarla(std::nullopt);

  struct Resim {
    const char *ad;
    std::function<void(AktarimKuyrugu &)> kur;
    QString beklenen; // a part of the row's text
  };
  const std::vector<Resim> resimler = {
      {"dizin",
       [](AktarimKuyrugu &k) {
         auto is = AktarimKuyrugu::isYap("t", AktarimTuru::metaveri, AktarimYonu::indir,
                                         "Telefon · " + AppL10n::t("aktarim_galeri_bilgileri"), &uzunIs);
         is->toplam = 1200;
         is->tamam = 480;
         k.ekle(is);
       },
       AppL10n::t("aktarim_indiriliyor") + " · 480/1200 · %40"},
      {"giden",
       [](AktarimKuyrugu &k) {
         k.gonderIlerleme("t", "Ayşe'nin telefonu",
                          {.dosyaAdi = "IMG_0412.jpg", .tamam = 3, .toplam = 12, .yedek = true});
       },
       "IMG_0412.jpg"},
      {"duraklatilmis",
       [](AktarimKuyrugu &k) {
         auto is = AktarimKuyrugu::isYap("t", AktarimTuru::dosya, AktarimYonu::indir, "Tablet", &uzunIs);
         is->toplam = 8;
         is->tamam = 5;
         k.ekle(is);
         k.hepsiniDuraklat();
       },
       "5/8"},
  };
  const QString platform = QGuiApplication::platformName();
  for (const Resim &r : resimler) {
    SCOPED_TRACE(r.ad);
    AktarimKuyrugu kuyruk(nullptr);
    QWidget pencere;
    pencere.setAutoFillBackground(true);
    pencere.resize(600, 160);
    auto *panel = new AktarimPaneli(&pencere);
    panel->kuyrukAyarla(kuyruk);
    panel->yerlestir(QRect(0, 0, 600, 160));
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    r.kur(kuyruk);
    QTest::qWait(500);
    EXPECT_TRUE(panel->gorunur());
    EXPECT_TRUE(panel->satirMetinleri().join("\n").contains(r.beklenen))
        << panel->satirMetinleri().join("\n").toStdString();
    const QImage resim = pencere.grab().toImage();
    ASSERT_FALSE(resim.isNull());
    const QString dosya =
        QDir(test::ciktiKlasoru()).filePath(QStringLiteral("aktarim_paneli_%1_%2.png").arg(r.ad, platform));
    EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
  }
}
