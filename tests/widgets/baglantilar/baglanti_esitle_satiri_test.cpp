// The link sync switch row over a real preference store: it takes no input until the
// stored state is read, shows a change at once, stores it, and keeps nothing of itself
// after it closes. Pictures light and dark of loading, off and on.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/baglantilar/baglanti_esitleme_servisi.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_esitle_satiri.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

struct Ortam {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  Veritabani vt{ev.yol() + "/kavilo.sqlite"};
  Cihaz cihaz;
  Ortam() {
    cihaz.cihazId = "kendi1";
    cihaz.ad = "Masa";
    cihaz.guvenToken = "t";
    BaglantiEsitlemeServisi::depoAyarla(&depo);
    BaglantiEsitlemeServisi::sifirla();
  }
  ~Ortam() { BaglantiEsitlemeServisi::depoAyarla(nullptr); }
};

} // namespace

TEST(BaglantiEsitleSatiri, YuklemeVeDegistirme) {
  Ortam o;
  test::tamamla(o.depo.mantiksalYaz("baglanti_esitle_kendi1", true));
  {
    BaglantiEsitleSatiri s(o.vt, o.cihaz);
    // Until the answer comes: off and not to be operated.
    EXPECT_FALSE(s.yuklendi());
    EXPECT_FALSE(s.anahtar()->isEnabled());
    EXPECT_FALSE(s.anahtar()->isChecked());
    s.ayarla(false);
    ASSERT_TRUE(test::bekleKadar([&] { return s.yuklendi(); }));
    EXPECT_TRUE(s.anahtar()->isChecked());
    EXPECT_TRUE(s.anahtar()->isEnabled());
    EXPECT_EQ(o.depo.mantiksal("baglanti_esitle_kendi1"), true); // the early call did nothing
    s.resize(420, s.sizeHint().height());
    s.show();
    QTest::mouseClick(s.anahtar(), Qt::LeftButton);
    EXPECT_FALSE(s.anahtar()->isChecked()); // shown at once
    ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal("baglanti_esitle_kendi1") == false; }));
    QTest::mouseClick(s.anahtar(), Qt::LeftButton);
    EXPECT_TRUE(s.anahtar()->isChecked());
    ASSERT_TRUE(test::bekleKadar([&] { return o.depo.mantiksal("baglanti_esitle_kendi1") == true; }));
  }
  // A row closed before its answer came is never touched afterwards.
  { BaglantiEsitleSatiri s(o.vt, o.cihaz); }
  test::olaylariIsle(50);
}

TEST(BaglantiEsitleSatiri, Goruntuler) {
  Ortam o;
  test::tamamla(AppL10n::baslat(o.depo)); // the texts behind the keys
  for (const bool koyu : {false, true}) {
    const QColor tohum(0x3b6ea5);
    SakinYuzey::uygula(koyu ? SakinYuzey::koyu(tohum) : SakinYuzey::acik(tohum));
    const QString ek = koyu ? QStringLiteral("_koyu.png") : QStringLiteral("_acik.png");
    BaglantiEsitleSatiri s(o.vt, o.cihaz);
    s.resize(420, s.sizeHint().height());
    s.grab().save(test::ciktiKlasoru() + "/baglanti_esitle_yukleniyor" + ek);
    ASSERT_TRUE(test::bekleKadar([&] { return s.yuklendi(); }));
    s.grab().save(test::ciktiKlasoru() + "/baglanti_esitle_kapali" + ek);
    s.anahtar()->setChecked(true);
    s.grab().save(test::ciktiKlasoru() + "/baglanti_esitle_acik" + ek);
  }
}
