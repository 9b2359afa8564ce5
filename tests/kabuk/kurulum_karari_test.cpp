// What the root view shows at start, from the stored setup flag, the account and the
// accepted agreement version, and the consent screen's way to the shell.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/sozlesme_onay_ekrani.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "veritabani/veritabani.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using Ev = KaviloUygulamasi::Ev;

namespace {

// A fresh home with the given stored state, made the process's settings and database.
struct Durumlu {
  // The members are built from top to bottom: depo and v take their paths from ev, and a works on
  // depo, so this order has to stay. They are destroyed in reverse, which leaves the home folder
  // until last.
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi a{depo};
  Veritabani v{ev.yol() + "/kavilo.sqlite"};
  // These initialisers keep the global pointers as they were before the constructor body replaces
  // them, so that the destructor can put them back.
  AyarlarServisi *oncekiAyarlar = ayarlar;
  Veritabani *oncekiDb = db;
  Durumlu(bool tamam, bool hesap, int surum) {
    test::tamamla(AppL10n::baslat(depo));
    if (tamam)
      test::tamamla(depo.mantiksalYaz("kurulum_tamam", true));
    if (hesap) {
      test::tamamla(depo.metinYaz("kullanici_id", "u1"));
      test::tamamla(depo.metinYaz("kullanici_adi", "deniz"));
      test::tamamla(depo.metinYaz("eposta", "deniz@ornek.test"));
    }
    // Version 0 writes nothing, so that case starts with the key missing rather than with a stored
    // zero.
    if (surum)
      test::tamamla(depo.tamsayiYaz("sozlesme_kabul_surum", surum));
    ayarlar = &a;
    db = &v;
  }
  // The body runs before the members are destroyed, so the globals stop pointing at a and v while
  // both still exist.
  ~Durumlu() {
    ayarlar = oncekiAyarlar;
    db = oncekiDb;
    AppL10n::sifirla();
  }
};

} // namespace

TEST(KurulumKarari, EvVeIlkSayfa) {
  struct Durum {
    bool tamam, hesap;
    int surum;
    Ev ev;
    int sayfa; // of the wizard; -1 when none
  };
  // The setup flag alone does not open the shell: {true, false, 6} has no account and starts the
  // wizard at page 0. Version 6 counts as accepted and 5 does not, so {false, true, 6} resumes at
  // page 17 while {false, true, 5} begins at 0.
  const Durum durumlar[] = {
      {false, false, 0, Ev::kurulum, 0},  {false, false, 5, Ev::kurulum, 0},
      {false, false, 6, Ev::kurulum, 17}, {false, true, 6, Ev::kurulum, 17},
      {true, false, 6, Ev::kurulum, 0},   {true, false, 0, Ev::kurulum, 0},
      {true, true, 0, Ev::sozlesmeOnay, -1}, {true, true, 5, Ev::sozlesmeOnay, -1},
      {true, true, 6, Ev::kabuk, -1},     {false, true, 5, Ev::kurulum, 0},
  };
  for (const Durum &d : durumlar) {
    const std::string ad = std::to_string(d.tamam) + "/" + std::to_string(d.hesap) + "/" + std::to_string(d.surum);
    EXPECT_EQ(KaviloUygulamasi::evSec(d.tamam, d.hesap, d.surum), d.ev) << ad;
    Durumlu s(d.tamam, d.hesap, d.surum);
    // Built after s, because it takes no arguments and has to find the stored state in place. It
    // is also destroyed before s restores the globals.
    KaviloUygulamasi kok;
    EXPECT_EQ(kok.ev(), d.ev) << ad;
    auto *kurulum = kok.findChild<KurulumEkrani *>();
    EXPECT_EQ(kurulum != nullptr, d.ev == Ev::kurulum) << ad;
    EXPECT_EQ(kok.findChild<SozlesmeOnayEkrani *>() != nullptr, d.ev == Ev::sozlesmeOnay) << ad;
    EXPECT_EQ(kok.kabuk() != nullptr, d.ev == Ev::kabuk) << ad;
    if (kurulum) {
      EXPECT_EQ(kurulum->sayfa(), d.sayfa) << ad;
      EXPECT_EQ(kurulum->sozlesmeOkundu(), d.sayfa == 17) << ad;
    }
  }
}

TEST(KurulumKarari, OnayEkraniKabulSonrasiKabugaGecerBildirimUcSaniyeSonra) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  // A Qt message handler is a plain function pointer, so the lambda can't capture and needs a
  // static list. The list outlives the test, hence the clear.
  static QStringList satirlar;
  satirlar.clear();
  const QtMessageHandler onceki = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
    satirlar << m;
  });
  Durumlu s(true, true, 5);
  QWidget pencere;
  auto *v = new QVBoxLayout(&pencere);
  auto *kok = new KaviloUygulamasi;
  v->addWidget(kok);
  pencere.resize(900, 700);
  pencere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  auto *onay = kok->findChild<SozlesmeOnayEkrani *>();
  ASSERT_NE(onay, nullptr);
  auto *kabul = onay->findChild<QPushButton *>("sozlesme_kabul");
  EXPECT_FALSE(kabul->isEnabled());
  EXPECT_EQ(kabul->text(), AppL10n::t("kurulum_sozlesme_sona_kaydir"));
  auto *alan = onay->findChild<QScrollArea *>("sozlesme_alani");
  // The window has been sized and shown by now, so the scroll range is laid out and its maximum is
  // the end of the text.
  alan->verticalScrollBar()->setValue(alan->verticalScrollBar()->maximum());
  ASSERT_TRUE(kabul->isEnabled());
  EXPECT_EQ(kabul->text(), AppL10n::t("kurulum_sozlesme_kabul"));
  QTest::mouseClick(kabul, Qt::LeftButton);
  ASSERT_TRUE(test::bekleKadar([&] { return kok->kabuk() != nullptr; }, 3000));
  EXPECT_EQ(s.depo.tamsayi("sozlesme_kabul_surum"), 6);
  const QString bildirim = QStringLiteral("sozlesme_kabul (surum 6)");
  auto bildirildi = [&] { return satirlar.filter(bildirim).size(); };
  // 2999 ms is one short of the delay and must report nothing; the single millisecond after it
  // completes 3000.
  saat.ilerlet(2999);
  test::olaylariIsle();
  EXPECT_EQ(bildirildi(), 0);
  saat.ilerlet(1);
  test::olaylariIsle();
  EXPECT_EQ(bildirildi(), 1);
  qInstallMessageHandler(onceki);
}
