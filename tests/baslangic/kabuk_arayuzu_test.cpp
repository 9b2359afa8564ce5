// The shell's parts as start-up hands them to the screens below the shell: the real
// rail with the screen's actions, the profile button, the logo, the theme menu and the
// way back to a tab.

#include "baslangic/uygulama_baslangici.h"
#include "destek/test_ortami.h"
#include "ekranlar/kabuk_arayuzu.h"
#include "kabuk/sol_menu_rail.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(KabukArayuzu, BaslangicGercekKabugunParcalariniVerir) {
  kabukEkranlariniKaydet();
  KabukArayuzu *k = kabukArayuzu();
  ASSERT_TRUE(k);
  QWidget ust;
  ust.resize(700, 800);
  QStringList olan;
  KabukArayuzu::RailEylemleri e;
  e.sekmeSecildi = [&](int s) { olan << QStringLiteral("sekme%1").arg(s); };
  e.dosyalariAc = [&] { olan << QStringLiteral("dosyalar"); };
  e.albumleriAc = [&] { olan << QStringLiteral("albumler"); };
  e.baglantilariAc = [&] { olan << QStringLiteral("baglantilar"); };
  e.erisimGecmisiAc = [&] { olan << QStringLiteral("gecmis"); };
  e.eslestirBaslat = [&] { olan << QStringLiteral("eslestir"); };
  e.baglantiYenile = [&] { olan << QStringLiteral("yenile"); };
  auto *rail = qobject_cast<SolMenuRail *>(k->railYap(&ust, 0, std::move(e)));
  ASSERT_TRUE(rail);
  EXPECT_EQ(rail->secili(), 0);
  rail->setGeometry(0, 0, int(k->railGenisligi(&ust)), 800);
  ust.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ust));
  const std::pair<const char *, const char *> girdiler[] = {
      {"rail_sekme_galeri", "sekme0"},
      {"rail_sekme_cihazlar", "sekme1"},
      {"rail_sekme_ayarlar", "sekme2"},
      {"rail_anasayfa_tooltip_tum_dosyalar", "dosyalar"},
      {"rail_anasayfa_albumler", "albumler"},
      {"rail_baglantilar", "baglantilar"},
      {"rail_rail_erisim_gecmisi", "gecmis"},
      {"rail_eslestir", "eslestir"},
      {"rail_yenile", "yenile"},
  };
  for (const auto &[ad, beklenen] : girdiler) {
    SCOPED_TRACE(ad);
    olan.clear();
    auto *w = rail->findChild<QWidget *>(QString::fromLatin1(ad));
    ASSERT_TRUE(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    EXPECT_EQ(olan, QStringList{QString::fromLatin1(beklenen)});
  }

  // The profile button and the logo run their taps; the button takes the rail's width
  // while the rail is open beside it.
  int profil = 0, logo = 0;
  QWidget *p = k->profilDugmesiYap(&ust, [&] { ++profil; });
  QWidget *l = k->logoYap(&ust, [&] { ++logo; });
  p->show();
  l->show();
  QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
  QTest::mouseClick(l, Qt::LeftButton, {}, l->rect().center());
  EXPECT_EQ(profil, 1);
  EXPECT_EQ(logo, 1);
  k->profilDugmesiAyarla(p, true, 210, 300);
  EXPECT_EQ(p->width(), 210);
  std::unique_ptr<QMenu> tema(k->temaMenusuYap(nullptr));
  EXPECT_EQ(tema->actions().size(), 3);

  // Back to a tab: the request the root view follows.
  k->sekmeyeGit(1);
  EXPECT_EQ(sekmeIstegi().deger(), std::optional<int>(1));
  sekmeIstegi().ayarla(std::nullopt);
  // Without a root view nothing is pushed.
  EXPECT_FALSE(k->ekranAc(QStringLiteral("albumler")));
  kabukArayuzuAyarla(nullptr);
}
