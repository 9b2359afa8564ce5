// The small pieces of the setup: the Google mark by pixel probes, the dialog that must
// be answered, the snack bar and the brand header with its change of form.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/dialoglar/zorunlu_dialog.h"
#include "widgets/gezgin/klasor_secici.h"
#include "widgets/kurulum/google_logosu.h"
#include "widgets/kurulum/onboarding_baslik.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;

TEST(GoogleLogosu, YirmiIkiPikseldeRenkler) {
  GoogleLogosu logo;
  EXPECT_EQ(logo.size(), QSize(22, 22));
  QImage resim(22, 22, QImage::Format_ARGB32);
  resim.fill(Qt::transparent);
  {
    QPainter p(&resim);
    GoogleLogosu::ciz(p, QSizeF(22, 22));
  }
  // Stroke 4.4, radius 8.8 around (11, 11); angles clockwise from the right.
  auto halkada = [&](double derece) {
    const double r = derece * M_PI / 180;
    return resim.pixelColor(int(std::floor(11 + 8.8 * std::cos(r))), int(std::floor(11 + 8.8 * std::sin(r))));
  };
  struct Durum {
    double derece;
    QRgb renk; // 0: transparent
  };
  const Durum durumlar[] = {{22, 0xFF4285F4}, {90, 0xFF34A853}, {175, 0xFFFBBC05},
                            {270, 0xFFEA4335}, {300, 0xFFEA4335}, {340, 0}};
  for (const Durum &d : durumlar) {
    const QColor c = halkada(d.derece);
    if (d.renk == 0) {
      EXPECT_LT(c.alpha(), 40) << d.derece;
    } else {
      EXPECT_GT(c.alpha(), 200) << d.derece;
      EXPECT_EQ(c.rgb(), d.renk) << d.derece << " " << c.name().toStdString();
    }
  }
  // The bar from the centre to the right edge of the ring; nothing inside to the left.
  EXPECT_EQ(resim.pixelColor(15, 11).rgb(), 0xFF4285F4);
  EXPECT_LT(resim.pixelColor(7, 11).alpha(), 40);
}

TEST(ZorunluDialog, EscapeVeKapatmaYokSayilir) {
  QWidget ust;
  ust.show();
  auto *d = new ZorunluDialog(&ust);
  auto *tamam = new QPushButton("tamam", d);
  QObject::connect(tamam, &QPushButton::clicked, d, [d] { d->done(7); });
  std::optional<int> sonuc;
  auto g = [&]() -> QCoro::Task<void> { sonuc = co_await d->sor(); };
  auto gorev = g();
  ASSERT_TRUE(test::bekleKadar([&] { return d->isVisible(); }, 2000));
  QTest::keyClick(d, Qt::Key_Escape);
  d->close();
  d->reject();
  test::olaylariIsle(30);
  EXPECT_TRUE(d->isVisible());
  EXPECT_FALSE(sonuc.has_value());
  tamam->click();
  EXPECT_TRUE(test::bekleKadar([&] { return sonuc.has_value(); }, 2000));
  EXPECT_EQ(sonuc, 7);
}

TEST(KisaBildirim, YenisiEskisininYerineGecerKendiliginidenGider) {
  QWidget ust;
  ust.resize(600, 400);
  ust.show();
  KisaBildirim::goster(&ust, "bir", 150);
  KisaBildirim *iki = KisaBildirim::goster(&ust, "iki", 150);
  test::olaylariIsle(20);
  EXPECT_EQ(KisaBildirim::gorunen(&ust), iki);
  EXPECT_EQ(iki->text(), "iki");
  EXPECT_LE(iki->geometry().bottom(), 400);
  EXPECT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(&ust) == nullptr; }, 2000));
}

TEST(OnboardingBaslik, IkiBicimSimgeBoyutlari) {
  OnboardingBaslik::simgeKaynagiAyarla([](int boyut, qreal dpr) {
    QPixmap p(QSize(boyut, boyut) * dpr);
    p.fill(Qt::red);
    return p;
  });
  OnboardingBaslik b(false);
  auto *simge = b.findChild<QLabel *>("onboarding_simge");
  EXPECT_EQ(simge->size(), QSize(96, 96));
  EXPECT_EQ(b.findChild<QLabel *>("onboarding_surum")->text(), "beta 417");
  b.kompaktAyarla(true);
  EXPECT_EQ(simge->size(), QSize(34, 34));
  // Rounded corners: the corner pixel is clear, the middle is the icon.
  const QImage resim = simge->pixmap().toImage();
  EXPECT_LT(resim.pixelColor(0, 0).alpha(), 40);
  EXPECT_EQ(resim.pixelColor(17, 17).rgb(), qRgb(255, 0, 0));
  OnboardingBaslik::simgeKaynagiAyarla(nullptr);
}

TEST(OnboardingBaslik, BicimDegisimiYeriVeAraliklariKaydirir) {
  QWidget ust;
  ust.resize(800, 56);
  auto *b = new OnboardingBaslik(false, &ust);
  b->setGeometry(ust.rect());
  ust.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ust));
  auto *satir = b->findChild<QWidget *>("onboarding_satir");
  auto *simge = b->findChild<QLabel *>("onboarding_simge");
  auto *ad = b->findChild<QLabel *>("onboarding_ad");
  ASSERT_NE(satir, nullptr);
  // Before any change: at once, no animation.
  EXPECT_EQ(b->animasyon(), nullptr);
  EXPECT_EQ(ad->x() - simge->geometry().right() - 1, 14);
  b->kompaktAyarla(true, OnboardingBaslik::kGecisMs);
  QVariantAnimation *a = b->animasyon();
  ASSERT_NE(a, nullptr);
  // Sizes switch at once; the row starts centred in the band.
  EXPECT_EQ(simge->size(), QSize(34, 34));
  a->setCurrentTime(0);
  EXPECT_NEAR(satir->x(), (800 - satir->width()) / 2, 1);
  EXPECT_NEAR(satir->y(), (56 - satir->height()) / 2, 1);
  // Eased in and out: a quarter of the time is well short of a quarter of the way,
  // half the time is half-way.
  a->setCurrentTime(OnboardingBaslik::kGecisMs / 4);
  EXPECT_LT(b->kompaktlik(), 0.2);
  a->setCurrentTime(OnboardingBaslik::kGecisMs / 2);
  EXPECT_NEAR(b->kompaktlik(), 0.5, 0.01);
  // Reversed half-way: it goes back from where it is.
  b->kompaktAyarla(false, OnboardingBaslik::kGecisMs);
  a->setCurrentTime(0);
  EXPECT_NEAR(b->kompaktlik(), 0.5, 0.01);
  b->kompaktAyarla(true, OnboardingBaslik::kGecisMs);
  a->setCurrentTime(OnboardingBaslik::kGecisMs);
  EXPECT_EQ(a->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(b->kompaktlik(), 1.0);
  // Compact at rest: 4 from the top-left corner, 8 after the icon.
  EXPECT_EQ(satir->pos(), QPoint(4, 4));
  EXPECT_EQ(ad->x() - simge->geometry().right() - 1, 8);
}

// Shown and left alone, the header stops laying itself out: its layout requests once
// came back to it on every turn of the event loop, a core kept busy while the wizard
// stood still.
TEST(OnboardingBaslik, DururkenYerlesimIstegiTekrarlanmaz) {
  struct Sayac : QObject {
    int istek = 0;
    bool eventFilter(QObject *, QEvent *olay) override {
      if (olay->type() == QEvent::LayoutRequest)
        ++istek;
      return false;
    }
  };
  for (bool kompakt : {false, true}) {
    QWidget ust;
    ust.resize(800, 150);
    auto *b = new OnboardingBaslik(kompakt, &ust);
    b->setGeometry(ust.rect());
    ust.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ust));
    QTest::qWait(100);
    Sayac sayac;
    b->installEventFilter(&sayac);
    QTest::qWait(200);
    EXPECT_LE(sayac.istek, 1) << (kompakt ? "kompakt" : "büyük");
    auto *satir = b->findChild<QWidget *>("onboarding_satir");
    ASSERT_NE(satir, nullptr);
    if (kompakt)
      EXPECT_EQ(satir->pos(), QPoint(4, 4));
    else
      EXPECT_NEAR(satir->x(), (800 - satir->width()) / 2, 1);
  }
}

TEST(HedefKlasorlerPaneli, SecimHemenYazilirAyniYaDaBosSecimHicbirSeyYazmaz) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  AyarlarServisi a(depo);
  Veritabani v(ev.yol() + "/kavilo.sqlite");
  HedefKlasorlerPaneli panel(a, v);
  const auto satirlar = panel.satirlar();
  ASSERT_EQ(satirlar.size(), 4);
  EXPECT_EQ(satirlar[0].tur, "ana_foto");
  EXPECT_TRUE(satirlar[0].gorunen.endsWith("  →  …/KAVILO"));
  EXPECT_EQ(satirlar[1].klasor, a.dokumanHedefKlasoru());
  std::optional<QString> cevap;
  QString baslangic;
  const KlasorSecici onceki = klasorSeciciAyarla([&](QWidget *, const QString &bas) {
    baslangic = bas;
    return cevap;
  });
  // Closed picker, then the same folder: nothing stored.
  test::tamamla(panel.degistir("dokuman"));
  EXPECT_EQ(baslangic, a.dokumanHedefKlasoru());
  cevap = a.dokumanHedefKlasoru();
  test::tamamla(panel.degistir("dokuman"));
  EXPECT_FALSE(depo.iceriyor("hedef_dokuman"));
  // A new folder: stored under "hedef_" + kind, and the row shows it.
  cevap = ev.yol() + "/Belgelerim";
  test::tamamla(panel.degistir("dokuman"));
  EXPECT_EQ(depo.metin("hedef_dokuman"), ev.yol() + "/Belgelerim");
  EXPECT_EQ(panel.satirlar()[1].klasor, ev.yol() + "/Belgelerim");
  klasorSeciciAyarla(onceki);
}
