// Pictures of the transfer panel for a person to look at: over the transfer queue a
// running index pull, an outgoing send row, and a paused job; over the transfer progress
// service a backup run with the first scan, a full-size download with thumbnails, and
// the preparation alone; in the light theme. Saved
// in the test output folder, named after the platform they were drawn on (the Xvfb run
// of KabukGoruntuleri.* draws them again with xcb).

#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"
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

// The panel during a backup, its values set through the transfer progress service: the
// first pass's scan with the backup run of two devices, a full-size download, remote
// thumbnails, the preparation alone; previews and signatures and any preparation after
// the first pass stay out of the banner.
TEST(KabukGoruntuleri, AktarimPaneliYedeklemeSirasinda) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  test::AgOrtami ag; // its own clock and a connectivity reader of the test
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AktarimPaneli::olaylar().ayarla({});
  AktarimPaneli::islem().ayarla(std::nullopt);
  using I = IndirmeIlerlemeServisi;
  I::testIcinSifirla();

  struct Resim {
    const char *ad;
    std::function<void()> kur;
    bool ilkGecisYapildi;
    QStringList satirlar;
    QString baslik;
  };
  const QString indir = AppL10n::t("aktarim_indiriliyor");
  const std::vector<Resim> resimler = {
      {"yedek",
       [] {
         I::hazirlikGuncelle("tarama", 120, 480, "/home/ayse/Resimler");
         I::yedeklemeOturumBaslat("Ofis PC", 3);
         I::yedeklemeOturumBaslat("Telefon", 2);
         I::yedeklemeDosyaTamam("Telefon");
         I::yedeklemeDosyaTamam("Ofis PC");
       },
       false,
       {AppL10n::t("hazirlik_tarama") + " · 120/480 · %25 — /home/ayse/Resimler", indir + " · 2/5 · %40"},
       AppL10n::t("aktarim_baslik")},
      {"tam_boyut",
       [] {
         I::hazirlikGuncelle("onizleme", 10, 40); // previews stay out of the banner
         I::tamBoyutBaslat("VID_2024.mp4");
         I::tamBoyutGuncelle("VID_2024.mp4", 3 << 20, 12 << 20);
       },
       false,
       {indir + " · %25 — VID_2024.mp4"},
       AppL10n::t("aktarim_baslik")},
      {"onizlemeler",
       [] {
         I::thumbnailBaslat();
         I::thumbnailBaslat();
         I::thumbnailBaslat();
         I::thumbnailBitti();
       },
       false,
       {AppL10n::t("aktarim_onizleme_aciliyor") + " · 1"},
       AppL10n::t("aktarim_baslik")},
      {"hazirlik",
       [] { I::hazirlikGuncelle("kategorize", 300, 300, "2024"); },
       false,
       {AppL10n::t("hazirlik_kategorize") + " · 300/300 · %100 — 2024"},
       AppL10n::t("hazirlik_baslik")},
      {"ilk_gecisten_sonra", [] { I::hazirlikGuncelle("tarama", 5, 9); }, true, {}, {}},
  };
  const QString platform = QGuiApplication::platformName();
  for (const Resim &r : resimler) {
    SCOPED_TRACE(r.ad);
    I::testIcinSifirla();
    AktarimKuyrugu kuyruk(nullptr);
    QWidget pencere;
    pencere.setAutoFillBackground(true);
    pencere.resize(600, 160);
    auto *panel = new AktarimPaneli(&pencere);
    panel->kuyrukAyarla(kuyruk);
    panel->ilkGecisKaynagiAyarla([&r] { return r.ilkGecisYapildi; });
    panel->yerlestir(QRect(0, 0, 600, 160));
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
    r.kur();
    QTest::qWait(500);
    EXPECT_EQ(panel->satirMetinleri(), r.satirlar);
    EXPECT_EQ(panel->gorunur(), !r.satirlar.isEmpty());
    if (r.satirlar.isEmpty())
      continue;
    EXPECT_EQ(panel->baslik(), r.baslik);
    const QImage resim = pencere.grab().toImage();
    ASSERT_FALSE(resim.isNull());
    const QString dosya =
        QDir(test::ciktiKlasoru()).filePath(QStringLiteral("aktarim_paneli_yedek_%1_%2.png").arg(r.ad, platform));
    EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
  }
  // The backup ends: the card says so.
  I::testIcinSifirla();
  AktarimKuyrugu kuyruk(nullptr);
  QWidget pencere;
  auto *panel = new AktarimPaneli(&pencere);
  panel->kuyrukAyarla(kuyruk);
  pencere.show();
  I::yedeklemeOturumBaslat("Ofis PC", 1);
  QTest::qWait(100);
  EXPECT_EQ(panel->satirMetinleri(), QStringList{indir + " · %0"});
  I::yedeklemeDosyaTamam("Ofis PC");
  QTest::qWait(100);
  EXPECT_EQ(panel->satirMetinleri(), QStringList{AppL10n::t("aktarim_tamamlandi")});
  I::testIcinSifirla();
}
