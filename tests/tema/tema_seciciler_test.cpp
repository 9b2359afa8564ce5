/*
 * Tests the theme pickers as widgets working against the theme service and a preference file.
 * Clicks are synthetic mouse events; their effect is read first from the service's notifiers and
 * the picker's own state, then from the store, which is polled because the save lands later.
 * Changes also go the other way: the service is given a new seed or mode and the open picker has
 * to show it. The service, the translations and the applied theme are shared by the whole process,
 * so the fixture resets them around each test. The last test writes pictures of the pickers.
 */
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "tema/sahte_gorunum.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_modu_dropdown.h"
#include "tema/tema_rengi_paneli.h"
#include "tema/tema_renk_secici.h"
#include "tema/tema_servisi.h"
#include "tema/tema_stili_secici.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Both events are handled inside sendEvent, so the caller can check the result of a click straight
// away, and the events may live on the stack. The release carries NoButton as its held buttons,
// since the left one is already up by then.
void tikla(QWidget *w, const QPoint &p) {
  const QPointF yer(p), genel(w->mapToGlobal(p));
  QMouseEvent bas(QEvent::MouseButtonPress, yer, genel, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent birak(QEvent::MouseButtonRelease, yer, genel, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &bas);
  QCoreApplication::sendEvent(w, &birak);
}

class SecicilerTest : public ::testing::Test {
protected:
  test::GeciciEv ev;
  // Declared after ev, so it is destroyed first, before the directory object its file path came
  // from.
  std::unique_ptr<TercihDeposu> depo;

  void SetUp() override {
    TemaServisi::sifirla();
    // Goes in between the reset and baslat, so the service starts on a system preference of light
    // whatever the desktop running the tests is set to.
    TemaServisi::sistemOkuyucuAyarla(std::make_unique<test::SahteGorunum>(Parlaklik::acik));
    depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
    test::tamamla(TemaServisi::baslat(*depo));
    AppL10n::sifirla();
    test::tamamla(AppL10n::baslat(*depo));
  }
  void TearDown() override {
    AppL10n::sifirla();
    test::olaylariIsle(); // the pickers' saves
    TemaServisi::sifirla();
    // The theme and the style sheet belong to the one QApplication, so without these two lines the
    // last seed of a test would carry over into the next.
    SakinYuzey::uygula(SakinYuzey::acik(QColor::fromRgba(0xFF000000)));
    qApp->setStyleSheet(QString());
  }
};

} // namespace

// A stored seed outside the palette marks the nearest swatch and stays as it is.
TEST_F(SecicilerTest, RenkSeciciEnYakiniIsaretlerVeTiklamayiIletir) {
  std::vector<std::pair<int, QString>> cagrilar;
  TemaRenkSecici s(QColor::fromRgba(0xFF0D47A1),
                   [&](int i, const TemaRenkSecenegi &o) { cagrilar.emplace_back(i, o.ad); });
  s.resize(s.sizeHint());
  EXPECT_EQ(s.seciliIndeks(), 8);
  (void)s.grab();
  EXPECT_EQ(s.mevcut().rgba(), 0xFF0D47A1u);
  EXPECT_TRUE(cagrilar.empty());

  tikla(&s, s.kareAlani(3).center());
  tikla(&s, s.kareAlani(11).center() + QPoint(TemaRenkSecici::kKare / 2 + 3, 0)); // in the gap
  ASSERT_EQ(cagrilar.size(), 1u);
  EXPECT_EQ(cagrilar[0].first, 3);
  EXPECT_EQ(cagrilar[0].second, QStringLiteral("Turuncu"));

  // Six to a row at the preferred width, wrapping into two rows; one column when narrow.
  EXPECT_EQ(s.kareAlani(6).topLeft(), QPoint(0, 50));
  // At width 40 each of the 12 swatches has its own row: 12 * 40 plus 11 gaps of 10 gives 590.
  EXPECT_EQ(s.heightForWidth(40), 12 * 40 + 11 * 10);
}

TEST_F(SecicilerTest, PanelTohumuDegistirirVeIzler) {
  // Set before the panel exists, so the panel must pick up the seed when it is built; the change
  // at the end of the test reaches it while it is open.
  test::tamamla(TemaServisi::renkDegistir(QColor::fromRgba(0xFF123456)));
  TemaRengiPaneli panel(AppL10n::t("ayarlar_tema_rengi"));
  panel.resize(420, 220);
  EXPECT_EQ(panel.secici()->mevcut().rgba(), 0xFF123456u);
  (void)panel.grab();
  EXPECT_EQ(TemaServisi::seedNotifier().deger().rgba(), 0xFF123456u); // showing changes nothing

  tikla(panel.secici(), panel.secici()->kareAlani(5).center());
  EXPECT_EQ(TemaServisi::seedNotifier().deger().rgba(), 0xFF43A047u);
  EXPECT_EQ(panel.secici()->seciliIndeks(), 5);
  // The stored number is the whole ARGB value as a positive integer, 4282622023 here, which does
  // not fit a signed 32-bit int; hence the LL.
  EXPECT_TRUE(test::bekleKadar([&] { return depo->tamsayi("tema_rengi") == 0xFF43A047LL; }));

  test::tamamla(TemaServisi::renkDegistir(QColor::fromRgba(0xFFEC407A)));
  EXPECT_EQ(panel.secici()->seciliIndeks(), 10);
}

TEST_F(SecicilerTest, StilSeciciKonumuDegistirir) {
  TemaStiliSecici s;
  s.resize(360, 40);
  EXPECT_FALSE(s.secili());
  tikla(&s, s.bolumAlani(true).center());
  EXPECT_TRUE(TemaServisi::baslikUstteNotifier().deger());
  EXPECT_TRUE(s.secili());
  tikla(&s, s.bolumAlani(false).center());
  EXPECT_FALSE(TemaServisi::baslikUstteNotifier().deger());
  // The first click asked for true, so the store has to settle on the value of the second.
  EXPECT_TRUE(test::bekleKadar([&] { return depo->mantiksal("tema_stili_sade") == false; }));
}

TEST_F(SecicilerTest, ModDropdownIzlerVeDegistirir) {
  TemaModuDropdown d;
  ASSERT_EQ(d.count(), 3);
  EXPECT_EQ(d.itemText(0), AppL10n::t("kurulum_tema_sistem"));
  // Guards against the lookup handing back the key itself in place of a translation.
  EXPECT_NE(d.itemText(2), QStringLiteral("kurulum_tema_koyu"));
  EXPECT_EQ(d.currentIndex(), 0);
  test::tamamla(TemaServisi::temaModuDegistir(TemaModu::acik));
  EXPECT_EQ(d.currentIndex(), 1);
  d.setCurrentIndex(2);
  // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so the
  // test emits it by hand.
  emit d.activated(2);
  EXPECT_EQ(TemaServisi::temaModuNotifier().deger(), TemaModu::koyu);
  EXPECT_TRUE(test::bekleKadar([&] { return depo->tamsayi("tema_modu") == 2; }));
}

// The list opens in the drop-down's own font, as a plain combo box's given that font
// does, and follows a later change of it.
TEST_F(SecicilerTest, ModDropdownListesiKendiYaziTipinde) {
  QWidget kap;
  auto *d = new TemaModuDropdown(&kap);
  // On the stack but a child of kap: declared later, it is destroyed first and leaves its parent
  // before kap deletes its remaining children.
  QComboBox duz(&kap);
  duz.setFont(d->font());
  // 14 * 0.75 is 10.5 points, the size of 14 pixels at 96 dpi.
  EXPECT_DOUBLE_EQ(d->font().pointSizeF(), 14 * 0.75);
  EXPECT_EQ(d->view()->font(), duz.view()->font());
  // The list sits in a popup window of its own, and a window does not by default inherit its
  // parent's font, so it is checked apart from the view.
  EXPECT_EQ(d->view()->window()->font(), duz.view()->window()->font());
  QFont buyuk = d->font();
  buyuk.setPointSizeF(20);
  d->setFont(buyuk);
  EXPECT_DOUBLE_EQ(d->view()->font().pointSizeF(), 20);
  EXPECT_DOUBLE_EQ(d->view()->window()->font().pointSizeF(), 20);
}

// Grabs of the four pickers in the light and the dark theme, for a person to look at.
TEST_F(SecicilerTest, EkranGoruntuleri) {
  const QString klasor = test::ciktiKlasoru();
  struct Durum {
    const char *ad;
    QRgb seed;
    Parlaklik p;
  };
  const Durum durumlar[] = {{"acik", 0xFFE53935, Parlaklik::acik},
                            {"koyu", 0xFFE53935, Parlaklik::koyu},
                            {"siyah_beyaz_acik", 0xFF000000, Parlaklik::acik},
                            {"siyah_beyaz_koyu", 0xFF000000, Parlaklik::koyu}};
  for (const auto &d : durumlar) {
    test::tamamla(TemaServisi::renkDegistir(QColor::fromRgba(d.seed)));
    // An explicit mode is set for both brightnesses, so the dark cases do not depend on the
    // fixture's light system preference.
    test::tamamla(TemaServisi::temaModuDegistir(d.p == Parlaklik::koyu ? TemaModu::koyu : TemaModu::acik));
    TemaServisi::uygula();
    // Read after uygula, so that it is the theme of this pass.
    const Tema &tema = SakinYuzey::gecerli();

    QWidget kap;
    kap.setAutoFillBackground(true);
    auto *duzen = new QVBoxLayout(&kap);
    duzen->setContentsMargins(16, 16, 16, 16);
    duzen->setSpacing(16);
    auto *panel = new TemaRengiPaneli(AppL10n::t("ayarlar_tema_rengi"), &kap);
    auto *stil = new TemaStiliSecici(&kap);
    auto *mod = new TemaModuDropdown(&kap);
    duzen->addWidget(panel);
    duzen->addWidget(stil);
    duzen->addWidget(mod);
    duzen->addStretch(1);
    kap.resize(440, 400);
    kap.show();
    // Lets the show and layout events run, so the children have their final sizes before they are
    // grabbed.
    test::olaylariIsle();
    EXPECT_EQ(kap.palette().color(QPalette::Window), tema.sade->zemin);

    // Each case writes five pictures told apart by this ending, such as tema_secicileri_koyu.png,
    // which makes 20 files for the four cases.
    const QString ek = QString::fromLatin1(d.ad) + QStringLiteral(".png");
    EXPECT_TRUE(kap.grab().save(QDir(klasor).filePath(QStringLiteral("tema_secicileri_") + ek)));
    EXPECT_TRUE(panel->secici()->grab().save(QDir(klasor).filePath(QStringLiteral("tema_renk_secici_") + ek)));
    EXPECT_TRUE(panel->grab().save(QDir(klasor).filePath(QStringLiteral("tema_rengi_paneli_") + ek)));
    EXPECT_TRUE(stil->grab().save(QDir(klasor).filePath(QStringLiteral("tema_stili_secici_") + ek)));
    EXPECT_TRUE(mod->grab().save(QDir(klasor).filePath(QStringLiteral("tema_modu_dropdown_") + ek)));
  }
}
