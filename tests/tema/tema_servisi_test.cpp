/*
 * Checks how the theme service loads, changes, stores and applies the seed colour, the mode and
 * the title position, and how a portal answer becomes a brightness. The service is reached through
 * static calls, so its state outlives a single test and the fixture resets it before and after
 * each one. A test fills the preference store if it needs to, calls baslat to load from it, then
 * reads the notifiers or the computed theme. The system's brightness comes from a fake reader that
 * the service owns and the tests steer through a raw pointer. The portal conversion is a plain
 * function and is tested without the fixture.
 */
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "tema/sahte_gorunum.h"
#include "tema/sistem_gorunumu.h"
#include "tema/tema_servisi.h"

#include <QApplication>
#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

using test::SahteGorunum;

class TemaServisiTest : public ::testing::Test {
protected:
  // Must stay declared before the store, whose initializer builds its path from this folder.
  test::GeciciEv ev;
  std::unique_ptr<TercihDeposu> depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
  SahteGorunum *sistem = nullptr;

  void SetUp() override { sifirla(); }

  // Initial values, with the fake reader in place of the portal's.
  void sifirla() {
    TemaServisi::sifirla();
    auto s = std::make_unique<SahteGorunum>(Parlaklik::acik);
    // Taken before the move, which leaves s null. The service owns the reader from then on, so
    // this pointer is only borrowed and each reset replaces it.
    sistem = s.get();
    TemaServisi::sistemOkuyucuAyarla(std::move(s));
  }
  void TearDown() override { TemaServisi::sifirla(); }

  // A new store object on the same path has to get its values from the file. The service itself is
  // not reset here, so a caller that wants proof of loading calls sifirla first.
  void yenidenAc() {
    depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
    test::tamamla(TemaServisi::baslat(*depo));
  }
};

} // namespace

// A first start: black-and-white style, mode following the system, titles below.
TEST_F(TemaServisiTest, IlkAcilisVarsayilanlari) {
  test::tamamla(TemaServisi::baslat(*depo));
  EXPECT_EQ(TemaServisi::seedNotifier().deger(), QColor::fromRgba(0xFF000000));
  EXPECT_EQ(TemaServisi::temaModuNotifier().deger(), TemaModu::sistem);
  EXPECT_FALSE(TemaServisi::baslikUstteNotifier().deger());
  EXPECT_EQ(TemaServisi::gosterilecekTema().renkler.primary, QColor::fromRgba(0xFF000000));
  // No second baslat follows: the theme is worked out on request from the reader's current answer,
  // and the black seed turns into a white primary on dark.
  sistem->ayarla(Parlaklik::koyu);
  const Tema koyu = TemaServisi::gosterilecekTema();
  EXPECT_TRUE(koyu.koyu());
  EXPECT_EQ(koyu.renkler.primary, QColor::fromRgba(0xFFFFFFFF));
  EXPECT_FALSE(koyu.sade->baslikUstte);
}

// Stored values, good and bad, as they load.
TEST_F(TemaServisiTest, KayitliDegerlerYuklenir) {
  struct Durum {
    const char *ad;
    std::optional<qint64> renk;
    std::optional<qint64> mod;
    QRgb beklenenRenk;
    TemaModu beklenenMod;
  };
  // Colours are ARGB numbers held in 64 bits, since 4293212469 (0xFFE53935) does not fit a signed
  // 32-bit integer. Modes outside 0 to 2 end at the nearer bound: 7 loads as 2 (koyu), -3 as 0
  // (sistem).
  const Durum durumlar[] = {
      {"kirmizi, acik", 4293212469LL, 1, 0xFFE53935, TemaModu::acik},
      {"mod 7 koyu", std::nullopt, 7, 0xFF000000, TemaModu::koyu},
      {"mod -3 sistem", std::nullopt, -3, 0xFF000000, TemaModu::sistem},
      {"paletin disinda renk olduğu gibi", 0xFF123456LL, 2, 0xFF123456, TemaModu::koyu},
      {"yari saydam siyah", 0x80000000LL, 0, 0x80000000, TemaModu::sistem},
      {"32 bitten uzun: alt 32 bit", 0x1FFE53935LL, std::nullopt, 0xFFE53935, TemaModu::sistem},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    sifirla();
    // The rows share one store. Without these deletions the second row, which has no colour, would
    // load the red written by the first.
    test::tamamla(depo->sil("tema_rengi"));
    test::tamamla(depo->sil("tema_modu"));
    if (d.renk)
      test::tamamla(depo->tamsayiYaz("tema_rengi", *d.renk));
    if (d.mod)
      test::tamamla(depo->tamsayiYaz("tema_modu", *d.mod));
    test::tamamla(TemaServisi::baslat(*depo));
    EXPECT_EQ(TemaServisi::seedNotifier().deger().rgba(), d.beklenenRenk);
    EXPECT_EQ(TemaServisi::temaModuNotifier().deger(), d.beklenenMod);
    // Loading never rewrites what is stored.
    EXPECT_EQ(depo->tamsayi("tema_modu"), d.mod);
  }
}

// A value of the wrong type counts as absent.
TEST_F(TemaServisiTest, YanlisTurdekiDegerlerYokSayilir) {
  test::tamamla(depo->metinYaz("tema_rengi", "kırmızı"));
  // Even the name of a real mode is not parsed as text.
  test::tamamla(depo->metinYaz("tema_modu", "koyu"));
  test::tamamla(depo->metinYaz("tema_stili_sade", "evet"));
  test::tamamla(TemaServisi::baslat(*depo));
  EXPECT_EQ(TemaServisi::seedNotifier().deger().rgba(), 0xFF000000u);
  EXPECT_EQ(TemaServisi::temaModuNotifier().deger(), TemaModu::sistem);
  EXPECT_FALSE(TemaServisi::baslikUstteNotifier().deger());
}

// Each change sets the value at once, then stores it; a new start reads it back.
TEST_F(TemaServisiTest, DegisikliklerKaydedilirVeGeriOkunur) {
  test::tamamla(TemaServisi::baslat(*depo));
  int renkBildirimi = 0;
  auto a = TemaServisi::seedNotifier().dinle(nullptr, [&](const QColor &) { ++renkBildirimi; });

  // The pending result is kept instead of awaited, so the notification can be counted before the
  // save is waited for.
  auto g = TemaServisi::renkDegistir(QColor::fromRgba(0xFFE53935));
  EXPECT_EQ(renkBildirimi, 1); // before the save completes
  EXPECT_TRUE(test::tamamla(std::move(g)));
  EXPECT_TRUE(test::tamamla(TemaServisi::temaModuDegistir(TemaModu::koyu)));
  EXPECT_TRUE(test::tamamla(TemaServisi::baslikKonumuDegistir(true)));

  EXPECT_EQ(depo->tamsayi("tema_rengi"), 4293212469LL);
  EXPECT_EQ(depo->tamsayi("tema_modu"), 2);
  EXPECT_EQ(depo->mantiksal("tema_stili_sade"), true);

  // Puts the notifiers back to their defaults; otherwise the checks below would pass on values
  // left in memory.
  sifirla();
  yenidenAc();
  EXPECT_EQ(TemaServisi::seedNotifier().deger().rgba(), 0xFFE53935u);
  EXPECT_EQ(TemaServisi::temaModuNotifier().deger(), TemaModu::koyu);
  EXPECT_TRUE(TemaServisi::baslikUstteNotifier().deger());
}

TEST_F(TemaServisiTest, ModDegisimiGunlugeYazilir) {
  // Static because a message handler is a plain function pointer, so the lambda cannot capture a
  // local. It is cleared since it would keep its lines if the test ran again in the same process.
  static QStringList satirlar;
  satirlar.clear();
  auto onceki = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { satirlar << m; });
  test::tamamla(TemaServisi::baslat(*depo));
  test::tamamla(TemaServisi::temaModuDegistir(TemaModu::acik));
  qInstallMessageHandler(onceki);
  EXPECT_TRUE(satirlar.contains(QStringLiteral("TemaTeşhis: temaModuDegistir(acik) çağrıldı.")))
      << satirlar.join('\n').toStdString();
}

// Mode and system preference decide the brightness shown.
TEST_F(TemaServisiTest, ModParlaklikSecimi) {
  struct Durum {
    TemaModu mod;
    Parlaklik sistem, beklenen;
  };
  // The fixed modes are paired with the opposite system value, so merely echoing the system would
  // fail.
  const Durum durumlar[] = {{TemaModu::sistem, Parlaklik::acik, Parlaklik::acik},
                            {TemaModu::sistem, Parlaklik::koyu, Parlaklik::koyu},
                            {TemaModu::acik, Parlaklik::koyu, Parlaklik::acik},
                            {TemaModu::koyu, Parlaklik::acik, Parlaklik::koyu}};
  test::tamamla(TemaServisi::baslat(*depo));
  for (const auto &d : durumlar) {
    EXPECT_EQ(TemaServisi::parlaklikSec(d.mod, d.sistem), d.beklenen);
    sistem->ayarla(d.sistem);
    test::tamamla(TemaServisi::temaModuDegistir(d.mod));
    EXPECT_EQ(TemaServisi::gosterilecekTema().parlaklik, d.beklenen);
  }
}

// Following the values re-themes the application when the system turns dark.
TEST_F(TemaServisiTest, UygulamaTakibiPaletiDegistirir) {
  test::tamamla(TemaServisi::baslat(*depo));
  TemaServisi::uygulamayiIzle();
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
  EXPECT_FALSE(SakinYuzey::gecerli().koyu());
  // The palette is checked right after this call with no waiting, so the change has to arrive
  // synchronously.
  sistem->ayarla(Parlaklik::koyu);
  EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor::fromRgba(0xFF121419));
  EXPECT_TRUE(SakinYuzey::gecerli().koyu());
  test::tamamla(TemaServisi::renkDegistir(QColor::fromRgba(0xFF43A047)));
  EXPECT_EQ(SakinYuzey::gecerli().renkler.primary, SakinYuzey::koyuIcinOkunur(QColor::fromRgba(0xFF43A047)));
  EXPECT_FALSE(qApp->styleSheet().isEmpty());
  // The palette and style sheet belong to the application object, which outlives the fixture, so
  // they are put back here; TearDown resets only the service.
  TemaServisi::sifirla();
  SakinYuzey::uygula(SakinYuzey::acik(QColor::fromRgba(0xFF000000)));
  qApp->setStyleSheet(QString());
}

// The portal's answers, as D-Bus hands them over.
TEST(PortalGorunumu, RenkSemasiDegerleri) {
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant(1u)), Parlaklik::koyu);
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant(2u)), Parlaklik::acik);
  // Zero means no preference and 7 is unknown; both give no answer rather than a guessed
  // brightness.
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant(0u)), std::nullopt);
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant(7u)), std::nullopt);
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant()), std::nullopt);
  // "Read" wraps the value in one more variant.
  const QVariant ic = QVariant::fromValue(QDBusVariant(QVariant(1u)));
  // The number now sits inside two D-Bus variants, so unwrapping once is not enough.
  EXPECT_EQ(portalRenkSemasindanParlaklik(QVariant::fromValue(QDBusVariant(ic))), Parlaklik::koyu);
}
