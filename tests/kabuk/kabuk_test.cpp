// The shell as widgets under the offscreen platform: the two window shapes and the
// drawer, pages built on their first visit, tab requests, the title bar's full-screen
// queue, closing the window, the tray menu from the database, a push wake-up and the
// navigator.

#include "destek/internet_ikilisi.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihazlar_sayfasi.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/baslik_cubugu.h"
#include "kabuk/gezgin.h"
#include "kabuk/kabuk_cizim.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/sol_menu_rail.h"
#include "kabuk/tepsi_simgesi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dugmeler/hap_buton.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// The tab requests the root views of these tests follow.
KaviloUygulamasi::SekmeIstegi &sekmeIstegi() {
  static KaviloUygulamasi::SekmeIstegi istek;
  return istek;
}

// The root view in a top-level window of `boyut`, shown and laid out.
struct Kabuk {
  std::unique_ptr<QWidget> pencere = std::make_unique<QWidget>();
  KaviloUygulamasi *kok = nullptr;
  explicit Kabuk(QSize boyut, bool goster = true) {
    auto *v = new QVBoxLayout(pencere.get());
    v->setContentsMargins(0, 0, 0, 0);
    KaviloUygulamasi::sekmeIstegiBagla(&sekmeIstegi());
    kok = new KaviloUygulamasi;
    v->addWidget(kok);
    pencere->resize(boyut);
    if (goster) {
      pencere->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(pencere.get()));
      test::olaylariIsle(50);
    }
  }
  AnaKabuk *kabuk() const { return kok->kabuk(); }
  // Lets the 240 ms drawer and 300 ms page animations end.
  void animasyonlarBitsin() const { QTest::qWait(400); }
};

} // namespace

TEST(Kabuk, GenisSekildeRailSayfalarinYanindaDurur) {
  Kabuk k(QSize(1280, 720));
  AnaKabuk *a = k.kabuk();
  ASSERT_TRUE(a->genis());
  EXPECT_FALSE(a->rail()->isVisible());
  EXPECT_EQ(a->sayfalar()->geometry().left(), 0);
  k.kok->railAyarla(true);
  test::olaylariIsle();
  const int railW = qRound(SolMenuRail::genislikHesapla(1280));
  EXPECT_EQ(railW, 240);
  EXPECT_TRUE(a->rail()->isVisible());
  EXPECT_EQ(a->rail()->width(), railW);
  // The pages take the rest; there is no scrim in the wide shape.
  EXPECT_EQ(a->sayfalar()->geometry(), QRect(railW, 0, a->width() - railW, a->height()));
  EXPECT_FALSE(a->perde()->isVisible());
  // The profile button takes the rail's width while the rail is open.
  EXPECT_EQ(a->findChild<QWidget *>("ana_rail")->width(), railW);
}

TEST(Kabuk, DarSekildeCekmecePerdeyeDokununcaKapanir) {
  for (int genislik : {800, 799}) {
    Kabuk k(QSize(genislik, 720));
    EXPECT_EQ(k.kabuk()->genis(), genislik >= 800) << genislik;
  }
  Kabuk k(QSize(799, 720));
  AnaKabuk *a = k.kabuk();
  // Closed: neither scrim nor rail takes input.
  EXPECT_FALSE(a->perde()->isVisible() && !a->perde()->testAttribute(Qt::WA_TransparentForMouseEvents));
  k.kok->railAyarla(true);
  k.animasyonlarBitsin();
  ASSERT_TRUE(a->perde()->isVisible());
  EXPECT_FALSE(a->perde()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(a->rail()->geometry().left(), 0);
  EXPECT_EQ(a->sayfalar()->geometry(), a->rect()); // the pages keep the whole width
  // A tap on the scrim beside the rail closes it.
  QTest::mouseClick(a->perde(), Qt::LeftButton, {}, QPoint(a->width() - 50, 400));
  EXPECT_FALSE(k.kok->railAcik());
  k.animasyonlarBitsin();
  EXPECT_TRUE(a->perde()->isHidden() || a->perde()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_LE(a->rail()->geometry().right(), 0);
  // A quick drag to the left on the rail closes it too; a drag to the right does not.
  for (auto [dx, acikKalir] : {std::pair{120, true}, {-120, false}}) {
    k.kok->railAyarla(true);
    k.animasyonlarBitsin();
    QWidget *hedef = a->rail()->childAt(150, 600) ? a->rail()->childAt(150, 600) : a->rail();
    const QPoint bas = hedef->mapFrom(a->rail(), QPoint(150, 600));
    QTest::mousePress(hedef, Qt::LeftButton, {}, bas);
    QTest::mouseRelease(hedef, Qt::LeftButton, {}, bas + QPoint(dx, 0), 50);
    EXPECT_EQ(k.kok->railAcik(), acikKalir) << dx;
  }
}

// The rail is not on the first frame: it is built after the shell's first paint, or at
// once when the rail is opened before that, in either shape. The theme pill's menu comes
// with the rail.
TEST(Kabuk, RailIlkKaredenSonraYaDaAcilincaKurulur) {
  for (int genislik : {1280, 799}) {
    Kabuk k(QSize(genislik, 720), false);
    EXPECT_FALSE(k.kabuk()->railKuruldu()) << genislik;
    k.pencere->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(k.pencere.get()));
    EXPECT_TRUE(test::bekleKadar([&] { return k.kabuk()->railKuruldu(); }, 2000)) << genislik;
    const QMenu *temaMenusu = k.kabuk()->temaHapi()->dugme()->menu();
    ASSERT_TRUE(temaMenusu) << genislik;
    EXPECT_EQ(temaMenusu->actions().size(), 3) << genislik;
    // Built closed: hidden, and in the narrow shape it takes no input.
    EXPECT_FALSE(k.kabuk()->rail()->isVisible()) << genislik;

    Kabuk acilan(QSize(genislik, 720), false);
    acilan.kok->railAyarla(true);
    ASSERT_TRUE(acilan.kabuk()->railKuruldu()) << genislik;
    acilan.pencere->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(acilan.pencere.get()));
    acilan.animasyonlarBitsin();
    EXPECT_TRUE(acilan.kabuk()->rail()->isVisible()) << genislik;
    EXPECT_FALSE(acilan.kabuk()->rail()->testAttribute(Qt::WA_TransparentForMouseEvents)) << genislik;
  }
}

TEST(Kabuk, ZiyaretEdilmeyenSayfaHicKurulmaz) {
  std::array<int, 4> kurulan{};
  for (int s = 0; s < 4; ++s)
    KaviloUygulamasi::sekmeFabrikasiAyarla(s, [&kurulan, s](QWidget *ust) {
      ++kurulan[static_cast<std::size_t>(s)];
      return new QLabel(QStringLiteral("sayfa %1").arg(s), ust);
    });
  {
    Kabuk k(QSize(1280, 720));
    EXPECT_EQ(kurulan, (std::array<int, 4>{1, 0, 0, 0})); // the home tab is the start page
    // Going from home (page 1) to files (page 0) and then settings (page 3) passes page 2
    // by but never shows it as a page of its own.
    k.kok->sekmeSec(3);
    k.animasyonlarBitsin();
    k.kok->sekmeSec(2);
    k.animasyonlarBitsin();
    k.kok->sekmeSec(3);
    k.animasyonlarBitsin();
    EXPECT_EQ(kurulan, (std::array<int, 4>{1, 0, 1, 1}));
    EXPECT_EQ(k.kabuk()->sekmeYuvasi(1)->sayfa(), nullptr);
    // A tab without a registered screen shows its title.
    KaviloUygulamasi::sekmeFabrikasiAyarla(1, {});
    k.kok->sekmeSec(1);
    k.animasyonlarBitsin();
    auto *baslik = qobject_cast<QLabel *>(k.kabuk()->sekmeYuvasi(1)->sayfa());
    ASSERT_NE(baslik, nullptr);
    EXPECT_EQ(baslik->text(), KaviloUygulamasi::sekmeBasligi(1));
  }
  for (int s = 0; s < 4; ++s)
    KaviloUygulamasi::sekmeFabrikasiAyarla(s, {});
}

// The first frame shows the shell around an empty page: the start page, or the one a tab
// change before that frame chose, is built right after it, and only that one.
TEST(Kabuk, BaslangicSayfasiIlkKaredenSonraKurulur) {
  std::array<int, 4> kurulan{};
  for (int s = 0; s < 4; ++s)
    KaviloUygulamasi::sekmeFabrikasiAyarla(s, [&kurulan, s](QWidget *ust) {
      ++kurulan[static_cast<std::size_t>(s)];
      return new QLabel(QStringLiteral("sayfa %1").arg(s), ust);
    });
  for (int secilen : {-1, 3}) {
    kurulan = {};
    Kabuk k(QSize(1280, 720), false);
    if (secilen >= 0)
      k.kok->sekmeSec(secilen);
    const int beklenen = secilen >= 0 ? secilen : 0;
    test::olaylariIsle();
    EXPECT_EQ(kurulan, (std::array<int, 4>{})) << secilen;
    EXPECT_FALSE(k.kabuk()->sayfalar()->ilkKareGecti()) << secilen;
    k.pencere->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(k.pencere.get()));
    EXPECT_TRUE(test::bekleKadar([&] { return k.kabuk()->sayfalar()->ilkKareGecti(); }, 2000)) << secilen;
    std::array<int, 4> tek{};
    tek[static_cast<std::size_t>(beklenen)] = 1;
    EXPECT_EQ(kurulan, tek) << secilen;
    EXPECT_NE(k.kabuk()->sekmeYuvasi(beklenen)->sayfa(), nullptr) << secilen;
    // From then on a tab change builds its page at once.
    k.kok->sekmeSec(2);
    EXPECT_EQ(kurulan[2], 1) << secilen;
  }
  for (int s = 0; s < 4; ++s)
    KaviloUygulamasi::sekmeFabrikasiAyarla(s, {});
}

TEST(Kabuk, SekmeIstekleri) {
  struct Durum {
    int istek;
    int beklenenSekme;
  };
  Kabuk k(QSize(1280, 720));
  k.kok->railAyarla(true);
  const Durum durumlar[] = {{3, 3}, {7, 3}, {-1, 3}, {2, 2}, {0, 0}};
  for (const auto &d : durumlar) {
    k.kok->railAyarla(true);
    sekmeIstegi().ayarla(d.istek);
    test::olaylariIsle();
    EXPECT_EQ(sekmeIstegi().deger(), std::nullopt) << d.istek; // consumed, also when bad
    EXPECT_EQ(k.kok->sekme(), d.beklenenSekme) << d.istek;
    if (d.istek >= 0 && d.istek <= 3) {
      EXPECT_FALSE(k.kok->railAcik()) << d.istek;
      EXPECT_EQ(k.kabuk()->sayfalar()->hedef(), KaviloUygulamasi::sekmedenSayfa(d.istek));
    }
    k.animasyonlarBitsin();
  }
}

// The rail's "Cihaz eşleştir", clicked: the rail closes, the devices tab comes forward
// and its page is asked for a fresh invitation to show.
TEST(Kabuk, RailEslestirDugmesiCihazlarSayfasindaDavetIster) {
  Kabuk k(QSize(800, 720));
  k.kok->railAyarla(true);
  k.animasyonlarBitsin();
  auto *dugme = k.kabuk()->rail()->findChild<QAbstractButton *>(QStringLiteral("rail_eslestir"));
  ASSERT_NE(dugme, nullptr);
  const int once = CihazlarSayfasi::davetIstegi().deger();
  QTest::mouseClick(dugme, Qt::LeftButton);
  test::olaylariIsle();
  EXPECT_EQ(CihazlarSayfasi::davetIstegi().deger(), once + 1);
  EXPECT_EQ(k.kok->sekme(), 1);
  EXPECT_EQ(k.kabuk()->sayfalar()->hedef(), KaviloUygulamasi::sekmedenSayfa(1));
  EXPECT_FALSE(k.kok->railAcik());
  k.animasyonlarBitsin();
}

namespace {

// The shell of a new user's start with the real devices page as tab 1: no network
// service, no signalling client, no paired device.
struct CihazlarKabugu {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayar{depo};
  Veritabani vt;
  std::optional<Kabuk> k;
  explicit CihazlarKabugu(QSize boyut) {
    KaviloUygulamasi::sekmeFabrikasiAyarla(
        1, [this](QWidget *ust) { return new CihazlarSayfasi(vt, {}, &ayar, nullptr, nullptr, ust); });
    k.emplace(boyut);
  }
  ~CihazlarKabugu() {
    k.reset();
    KaviloUygulamasi::sekmeFabrikasiAyarla(1, {});
  }
  CihazlarSayfasi *sayfa() const { return qobject_cast<CihazlarSayfasi *>(k->kabuk()->sekmeYuvasi(1)->sayfa()); }
  // Where `w` lies in the window.
  QRect pencerede(const QWidget *w) const { return {w->mapTo(k->pencere.get(), QPoint(0, 0)), w->size()}; }
};

} // namespace

// The devices page's search field lies below the app bar, in the narrow shape and in the
// wide one with the rail open: a click on the field reaches the field, not the bar.
TEST(Kabuk, CihazlarAramaAlaniUstCubugunAltinda) {
  for (const QSize boyut : {QSize(800, 720), QSize(1280, 720)}) {
    CihazlarKabugu c(boyut);
    Kabuk &k = *c.k;
    if (k.kabuk()->genis())
      k.kok->railAyarla(true);
    k.kok->sekmeSec(1);
    k.animasyonlarBitsin();
    ASSERT_NE(c.sayfa(), nullptr) << boyut.width();
    QLineEdit *alan = c.sayfa()->aramaAlani();
    const auto *cubuk = k.kabuk()->findChild<QWidget *>(QStringLiteral("kabuk_app_bar"));
    ASSERT_NE(cubuk, nullptr);
    ASSERT_TRUE(test::bekleKadar([&] { return alan->isVisible(); }, 3000));
    const QRect a = c.pencerede(alan), b = c.pencerede(cubuk);
    EXPECT_GT(a.top(), b.bottom()) << boyut.width() << ": field " << a.top() << ", bar to " << b.bottom();
    QWidget *isabet = k.pencere->childAt(a.center());
    ASSERT_NE(isabet, nullptr) << boyut.width();
    EXPECT_TRUE(isabet == alan || alan->isAncestorOf(isabet))
        << boyut.width() << ": " << isabet->metaObject()->className() << " " << isabet->objectName().toStdString();
    QTest::mouseClick(isabet, Qt::LeftButton, {}, isabet->mapFrom(k.pencere.get(), a.center()));
    EXPECT_TRUE(test::bekleKadar([&] { return alan->hasFocus(); }, 3000)) << boyut.width();
  }
}

// A new user's devices page without a network says none is paired yet, and the rail's
// "Cihaz eşleştir" brings this device's invitation into view, in a window too low to
// show it at first.
TEST(Kabuk, RailEslestirYeniKullaniciyaDavetiGosterir) {
  CihazlarKabugu c(QSize(800, 400));
  Kabuk &k = *c.k;
  k.kok->sekmeSec(1);
  k.animasyonlarBitsin();
  ASSERT_NE(c.sayfa(), nullptr);
  auto *bos = c.sayfa()->findChild<QLabel *>(QStringLiteral("cihazlar_bos_metni"));
  ASSERT_NE(bos, nullptr);
  ASSERT_TRUE(test::bekleKadar([&] { return bos->isVisible() && !bos->visibleRegion().isEmpty(); }, 3000));
  EXPECT_EQ(bos->text(), AppL10n::t(QStringLiteral("cihazlar_eslesmis_yok")));
  QWidget *kart = c.sayfa()->findChild<QWidget *>(QStringLiteral("cihazlar_eslesme"));
  ASSERT_NE(kart, nullptr);
  auto *gorunum = kart->parentWidget();
  while (gorunum && !qobject_cast<QAbstractScrollArea *>(gorunum->parentWidget()))
    gorunum = gorunum->parentWidget();
  ASSERT_NE(gorunum, nullptr);
  // How much of the card's top (its heading) lies inside the list's visible part.
  const auto gorunenUst = [&] {
    const QRect r(kart->mapTo(gorunum, QPoint(0, 0)), QSize(kart->width(), std::min(kart->height(), 80)));
    return r.intersected(gorunum->rect()).height();
  };
  ASSERT_LT(gorunenUst(), 80) << "the window is low enough to hide the invitation at first";

  k.kok->railAyarla(true);
  k.animasyonlarBitsin();
  auto *dugme = k.kabuk()->rail()->findChild<QAbstractButton *>(QStringLiteral("rail_eslestir"));
  ASSERT_NE(dugme, nullptr);
  QTest::mouseClick(dugme, Qt::LeftButton);
  EXPECT_TRUE(test::bekleKadar([&] { return !k.kok->railAcik() && gorunenUst() >= 80; }, 5000))
      << "visible part of the invitation: " << gorunenUst();
  EXPECT_TRUE(kart->isVisible());
  k.animasyonlarBitsin();
}

TEST(Kabuk, YerlesimdenOnceSekmeIstegiAnimasyonsuzUygulanir) {
  Kabuk k(QSize(1280, 720), false); // never shown: nothing laid out
  sekmeIstegi().ayarla(3);
  test::olaylariIsle();
  EXPECT_EQ(k.kok->sekme(), 3);
  EXPECT_EQ(k.kabuk()->sayfalar()->konum(), 0.0); // page 0 at once
  EXPECT_EQ(sekmeIstegi().deger(), std::nullopt);
}

TEST(Kabuk, AramaHapiCihazlarSekmesindeYokYenilemeYalnizOrada) {
  Kabuk k(QSize(1280, 720));
  for (int s : {0, 1, 2, 3}) {
    k.kok->sekmeSec(s);
    test::olaylariIsle();
    EXPECT_EQ(k.kabuk()->aramaHapi()->isVisible(), s != 1) << s;
    EXPECT_EQ(k.kabuk()->yenilemeHapi()->isVisible(), s == 1) << s;
  }
}

TEST(Kabuk, F11TamEkranVeGeriBuyutulmusPencere) {
  Kabuk k(QSize(1280, 720));
  QWidget *p = k.pencere.get();
  auto durum = [&] { return p->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized); };
  struct Durum {
    Qt::WindowStates baslangic;
    Qt::WindowStates tamEkranda;
  };
  for (const auto &d :
       {Durum{Qt::WindowMaximized, Qt::WindowFullScreen}, Durum{Qt::WindowNoState, Qt::WindowFullScreen}}) {
    p->setWindowState(d.baslangic);
    test::olaylariIsle();
    QTest::keyClick(k.kok, Qt::Key_F11);
    ASSERT_TRUE(test::bekleKadar([&] { return pencereTamEkran().deger(); }, 2000));
    EXPECT_EQ(durum(), d.tamEkranda);
    EXPECT_TRUE(k.kok->baslikCubugu()->isHidden()); // the bar takes no space
    QTest::keyClick(k.kok, Qt::Key_F11);
    ASSERT_TRUE(test::bekleKadar([&] { return !pencereTamEkran().deger(); }, 2000));
    EXPECT_EQ(durum(), d.baslangic); // maximised again only when it was before
    EXPECT_FALSE(k.kok->baslikCubugu()->isHidden());
  }
  // Two quick presses: the second step sees what the first one left.
  QTest::keyClick(k.kok, Qt::Key_F11);
  QTest::keyClick(k.kok, Qt::Key_F11);
  test::olaylariIsle(100);
  EXPECT_FALSE(pencereTamEkran().deger());
  EXPECT_EQ(durum(), Qt::WindowNoState);
  // Escape: passed on in windowed mode, leaves full screen otherwise.
  test::tamamla(pencereTamEkranDegistir(true));
  test::tamamla(pencereTamEkranDegistir(true)); // already there: only the value
  EXPECT_TRUE(pencereTamEkran().deger());
  QTest::keyClick(k.kok, Qt::Key_Escape);
  ASSERT_TRUE(test::bekleKadar([&] { return !pencereTamEkran().deger(); }, 2000));
  // A maximise toggle in full screen does nothing.
  test::tamamla(pencereTamEkranDegistir(true));
  test::tamamla(pencereBuyutKucult());
  EXPECT_EQ(durum(), Qt::WindowFullScreen);
  test::tamamla(pencereTamEkranDegistir(false));
}

TEST(Kabuk, KapatmaGizlerTepsiTiklamasiGeriGetirir) {
  Kabuk k(QSize(1280, 720));
  QWidget *p = k.pencere.get();
  TepsiSimgesi tepsi;
  test::tamamla(tepsi.kur(QIcon(kabuk::uygulamaSimgesi(32))));
  k.kok->tepsiBagla(&tepsi);
  ASSERT_FALSE(tepsi.kurulu()); // the offscreen platform has no tray
  p->close();
  test::olaylariIsle();
  // Without a tray the window is minimised, so it stays reachable.
  EXPECT_TRUE(p->isVisible());
  EXPECT_TRUE(p->isMinimized());
  emit tepsi.solTiklandi();
  test::olaylariIsle();
  EXPECT_FALSE(p->isMinimized());
  emit tepsi.solTiklandi(); // a second left click hides it
  EXPECT_FALSE(p->isVisible());
  // The tray's "galeri" shows the window on the home tab.
  k.kok->sekmeSec(2);
  tepsi.ogeTiklandi(QStringLiteral("galeri"));
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(k.kok->sekme(), 0);
  // "senkron_baslat" leaves a hidden window hidden.
  p->hide();
  tepsi.ogeTiklandi(QStringLiteral("senkron_baslat"));
  EXPECT_FALSE(p->isVisible());
  // "cikis" lifts the close prevention and ends the process 300 ms later.
  std::optional<int> kod;
  KaviloUygulamasi::surecBitir = [&kod](int c) { kod = c; };
  p->show();
  tepsi.ogeTiklandi(QStringLiteral("cikis"));
  EXPECT_FALSE(p->isVisible());
  EXPECT_TRUE(test::bekleKadar([&] { return kod.has_value(); }, 2000));
  EXPECT_EQ(kod, 0);
  KaviloUygulamasi::surecBitir = nullptr;
}

TEST(Kabuk, TepsiMenusuKayitliCihazlardan) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  Veritabani *onceki = db;
  db = &v;
  auto anahtarlar = [](const QMenu *m) {
    QStringList l;
    for (QAction *a : m->actions())
      l << (a->isSeparator() ? QStringLiteral("-")
            : a->menu()      ? QStringLiteral("[") + a->text() + u']'
                             : a->data().toString() + (a->isEnabled() ? "" : "!"));
    return l;
  };
  {
    TepsiSimgesi t;
    test::tamamla(t.menuyuGuncelle());
    EXPECT_EQ(anahtarlar(t.menu()),
              QStringList({"goster", "-", "galeri", "cihaz_yok!", "-", "yeni_cihaz", "senkron_baslat", "-", "cikis"}));
  }
  // Two devices, one of them with a broken pairing: both listed, in the database's order.
  auto a = CihazlarCompanion::insert("c1", "Tablet");
  test::tamamla(v.cihazlar().cihazKaydet(a));
  auto b = CihazlarCompanion::insert("c2", "Telefon");
  b.eslesmeKoptu = true;
  test::tamamla(v.cihazlar().cihazKaydet(b));
  {
    TepsiSimgesi t;
    test::tamamla(t.menuyuGuncelle());
    const QStringList ana = anahtarlar(t.menu());
    EXPECT_EQ(ana.size(), 9);
    EXPECT_EQ(ana[3], QStringLiteral("[") + AppL10n::t("tray_eslesmis_cihazlar") + "]");
    QMenu *alt = t.menu()->actions()[3]->menu();
    ASSERT_NE(alt, nullptr);
    const auto cihazlar = test::tamamla(v.cihazlar().tumCihazlar());
    QStringList beklenen;
    for (const auto &c : cihazlar)
      beklenen << "cihaz_" + c.cihazId;
    EXPECT_EQ(anahtarlar(alt), beklenen);
    EXPECT_EQ(beklenen.size(), 2);
  }
  db = onceki;
}

// A wake-up handed to the running copy pulls its own devices' indexes over the internet;
// a family device's is not pulled, and another kind of message pulls nothing.
TEST(Kabuk, UyandirmaKendiCihazlariniInternettenCeker) {
  test::InternetAgi ag;
  const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
  ag.ekle(a);
  ag.ekle(c);
  InternetSenkronServisi &s = ag.ekle(b);
  ag.satir(a, b, 0);
  ag.satir(c, b, 1);
  ag.satir(b, a, 0);
  ag.satir(b, c, 1);
  ag.oge(a, QStringLiteral("bir.jpg"), 10);
  ag.oge(c, QStringLiteral("iki.jpg"), 20);
  InternetSenkronServisi *onceki = internetSenkron;
  internetSenkron = &s;
  {
    Kabuk k(QSize(1280, 800), false);
    const auto &port = TekilCalismaServisi::mesajPortlari.at(QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu));
    port(QJsonObject{{QStringLiteral("tip"), QStringLiteral("haber")}});
    test::olaylariIsle(300);
    EXPECT_EQ(s.gidenIndeksIstekleri(), 0);
    port(QJsonObject{{QStringLiteral("tip"), QStringLiteral("uyan")}});
    EXPECT_TRUE(test::bekleKadar([&] { return ag.satirlari(b, a) == QStringLiteral("bir.jpg:10"); }, 10000));
    test::olaylariIsle(300);
    EXPECT_EQ(s.gidenIndeksIstekleri(), 1);
    EXPECT_EQ(ag.satirlari(b, c), QString());
  }
  internetSenkron = onceki;
}

TEST(Gezgin, ItilenSayfaKapandigiDegerleTamamlanir) {
  Kabuk k(QSize(1000, 700));
  Gezgin *g = k.kok->gezgin();
  EXPECT_EQ(Gezgin::ornek(), g);
  EXPECT_EQ(Gezgin::kullanilabilirBaglam(), k.kabuk());
  // Closed with a value, closed by the back request, and deleted by someone else.
  auto *a = new QLabel("a");
  auto ta = g->it(a);
  EXPECT_EQ(Gezgin::kullanilabilirBaglam(), a);
  auto *b = new QLabel("b");
  auto tb = g->it(b);
  EXPECT_EQ(g->derinlik(), 2);
  EXPECT_TRUE(g->kapat(a, 42));
  EXPECT_EQ(test::tamamla(std::move(ta)).toInt(), 42);
  EXPECT_EQ(g->ustSayfa(), b);
  EXPECT_TRUE(k.kok->geriIstegi()); // a back request closes the top screen first
  EXPECT_FALSE(test::tamamla(std::move(tb)).isValid());
  auto *c = new QLabel("c");
  auto tc = g->it(c);
  delete c;
  EXPECT_FALSE(test::tamamla(std::move(tc)).isValid());
  EXPECT_EQ(g->derinlik(), 0);
  EXPECT_FALSE(g->geriAl());
  EXPECT_EQ(Gezgin::kullanilabilirBaglam(), k.kabuk());
}

TEST(Kabuk, CercevesizPencereninKenarlari) {
  struct Durum {
    QPoint konum;
    Qt::Edges beklenen;
  };
  const QSize boyut(1000, 600);
  const Durum durumlar[] = {{{500, 300}, {}},
                            {{0, 300}, Qt::LeftEdge},
                            {{999, 300}, Qt::RightEdge},
                            {{500, 598}, Qt::BottomEdge},
                            {{2, 2}, Qt::LeftEdge | Qt::TopEdge},
                            {{997, 599}, Qt::RightEdge | Qt::BottomEdge},
                            {{5, 5}, {}}};
  for (const auto &d : durumlar)
    EXPECT_EQ(pencereKenari(d.konum, boyut), d.beklenen) << d.konum.x() << "," << d.konum.y();
}

TEST(Kabuk, EscapePencereKipindeAsagiGecer) {
  // A screen below the bar that counts the Escape presses it receives.
  struct Sayac : QWidget {
    int escape = 0;
    void keyPressEvent(QKeyEvent *e) override {
      if (e->key() == Qt::Key_Escape)
        ++escape;
    }
  };
  Kabuk k(QSize(1000, 700));
  auto *ekran = new Sayac;
  ekran->setFocusPolicy(Qt::StrongFocus);
  auto gorev = k.kok->gezgin()->it(ekran);
  ekran->setFocus();
  QTest::keyClick(ekran, Qt::Key_Escape);
  EXPECT_EQ(ekran->escape, 1);
  test::tamamla(pencereTamEkranDegistir(true));
  QTest::keyClick(ekran, Qt::Key_Escape); // taken by the bar: leaves full screen
  EXPECT_EQ(ekran->escape, 1);
  EXPECT_TRUE(test::bekleKadar([] { return !pencereTamEkran().deger(); }, 2000));
  k.kok->gezgin()->geriAl();
  test::tamamla(std::move(gorev));
}
