// The app lock in the root view: a real lock (the shell hidden and disabled, no key,
// click, focus or accessibility node reaching it, LAN approvals answered no, windows
// opened before it put away until the unlock, the tray down to show and quit), the
// lifecycle of the main window, unlocking by password, a server announcement that came
// while locked shown once the lock is open, and pictures of the lock screen.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_yanit.h"
#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/baslik_cubugu.h"
#include "kabuk/gezgin.h"
#include "kabuk/kavilo_uygulamasi.h"
#include "kabuk/kilit_katmani.h"
#include "kabuk/lan_eslesme_diyaloglari.h"
#include "kabuk/tepsi_simgesi.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "widgets/dialoglar/dialog_bekle.h"
#include "widgets/kilit/kilit_ekrani.h"
#include "widgets/yayin/yayin_hapi.h"

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct KilitSahnesi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  std::unique_ptr<AyarlarServisi> ayar = tamamla(AyarlarServisi::yukle(depo));
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  std::unique_ptr<QWidget> pencere;
  KaviloUygulamasi *kok = nullptr;

  explicit KilitSahnesi(bool koyu = false) {
    tamamla(AppL10n::baslat(depo));
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum),
                                           koyu ? Parlaklik::koyu : Parlaklik::acik));
    k.sifirla();
    tamamla(depo.mantiksalYaz(QStringLiteral("kurulum_tamam"), true));
    tamamla(depo.tamsayiYaz(QStringLiteral("kilit_sure_sn"), 0));
    const QString tuz = QStringLiteral("00112233445566778899aabbccddeeff");
    tamamla(depo.metinYaz(QStringLiteral("sifre_tuz"), tuz));
    tamamla(depo.tamsayiYaz(QStringLiteral("sifre_tur_sayisi"), 1000));
    tamamla(depo.metinYaz(QStringLiteral("sifre_hash"), AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
    tamamla(k.baslat(*ayar));
    pencere = std::make_unique<QWidget>();
    auto *v = new QVBoxLayout(pencere.get());
    v->setContentsMargins(0, 0, 0, 0);
    kok = new KaviloUygulamasi;
    v->addWidget(kok);
    pencere->resize(1000, 700);
    pencere->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pencere.get()));
    olaylariIsle(50);
  }
  ~KilitSahnesi() {
    pencere.reset();
    k.sifirla();
  }
  KilitKatmani *katman() const { return kok->kilitKatmani(); }
  KilitEkrani *ekran() const { return katman()->kilitEkrani(); }
  QWidget *kabukAlani() const { return katman()->kabukAlani(); }
  bool kabuktaMi(QObject *o) const {
    for (auto *w = qobject_cast<QWidget *>(o); w; w = w->parentWidget())
      if (w == kabukAlani())
        return true;
    return false;
  }
};

// Every accessibility node under `kok`, depth first.
void dugumleriTopla(QAccessibleInterface *kok, QList<QObject *> &liste, int derinlik = 0) {
  if (!kok || derinlik > 40)
    return;
  for (int i = 0; i < kok->childCount(); ++i) {
    QAccessibleInterface *c = kok->child(i);
    if (!c)
      continue;
    if (c->object())
      liste.append(c->object());
    dugumleriTopla(c, liste, derinlik + 1);
  }
}

void resimKaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya =
      QDir(ciktiKlasoru()).filePath(QStringLiteral("%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(KilitKatmani, KilitliykenKabugaHicbirSeyUlasmaz) {
  KilitSahnesi s;
  ASSERT_TRUE(s.k.kilitli().deger());
  ASSERT_TRUE(s.ekran());
  EXPECT_TRUE(s.ekran()->isVisible());
  EXPECT_FALSE(s.kabukAlani()->isVisible());
  EXPECT_FALSE(s.kabukAlani()->isEnabled());
  EXPECT_TRUE(s.kok->baslikCubugu()->isVisible()); // the window's buttons stay
  // The lock stands below the title bar, in the shell's place.
  EXPECT_GE(s.ekran()->geometry().top(), s.kok->baslikCubugu()->geometry().bottom());
  EXPECT_GT(s.ekran()->height(), 500);

  const int sekme = s.kok->sekme();
  const bool rail = s.kok->railAcik();
  const int derinlik = s.kok->gezgin()->derinlik();
  // Keys: the search shortcut, focus moves, Enter; then clicks where the shell stood.
  QTest::keyClick(s.pencere.get(), Qt::Key_F, Qt::ControlModifier);
  for (int i = 0; i < 12; ++i) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s.pencere.get(), Qt::Key_Tab);
    EXPECT_FALSE(s.kabuktaMi(QApplication::focusWidget())) << i;
  }
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s.pencere.get(), Qt::Key_Return);
  for (const QPoint n : {QPoint(30, 80), QPoint(500, 60), QPoint(20, 680), QPoint(980, 680), QPoint(500, 400)}) {
    QWidget *hedef = s.pencere->childAt(n);
    EXPECT_FALSE(s.kabuktaMi(hedef)) << n.x() << "," << n.y();
    QTest::mouseClick(hedef ? hedef : s.pencere.get(), Qt::LeftButton, {},
                      hedef ? hedef->mapFrom(s.pencere.get(), n) : n);
  }
  olaylariIsle(50);
  EXPECT_EQ(s.kok->sekme(), sekme);
  EXPECT_EQ(s.kok->railAcik(), rail);
  EXPECT_EQ(s.kok->gezgin()->derinlik(), derinlik);
  EXPECT_TRUE(s.k.kilitli().deger());
  EXPECT_FALSE(s.kabuktaMi(QApplication::focusWidget()));

  // The accessibility tree: no node of the shell, the lock screen's field is there.
  QList<QObject *> dugumler;
  dugumleriTopla(QAccessible::queryAccessibleInterface(s.pencere.get()), dugumler);
  EXPECT_TRUE(dugumler.contains(s.ekran()->sifreAlani()));
  for (QObject *o : dugumler)
    EXPECT_FALSE(s.kabuktaMi(o)) << o->metaObject()->className() << " " << o->objectName().toStdString();

  // A LAN approval finds no usable context and is answered no at once.
  EXPECT_EQ(Gezgin::kullanilabilirBaglam(), nullptr);
  LanAgServisi lan;
  LanEslesmeDiyaloglari diyaloglar{lan, nullptr};
  auto yanit = std::make_shared<TekSeferlikYanit<bool>>();
  tamamla(diyaloglar.lanEslesmeOnayIstegiGeldi(LanEslesmeOnayIstegi{QStringLiteral("X"), 0, yanit}));
  EXPECT_EQ(yanit->deger(), false);

  // Unlocked by the password: everything comes back, the tree names the shell again.
  s.ekran()->sifreAlani()->setText(QStringLiteral("Dogru123"));
  QTest::keyClick(s.ekran()->sifreAlani(), Qt::Key_Return);
  ASSERT_TRUE(bekleKadar([&] { return !s.k.kilitli().deger(); }));
  olaylariIsle(50);
  EXPECT_EQ(s.ekran(), nullptr);
  EXPECT_TRUE(s.kabukAlani()->isVisible());
  EXPECT_TRUE(s.kabukAlani()->isEnabled());
  EXPECT_NE(Gezgin::kullanilabilirBaglam(), nullptr);
  dugumler.clear();
  dugumleriTopla(QAccessible::queryAccessibleInterface(s.pencere.get()), dugumler);
  EXPECT_TRUE(dugumler.contains(s.kabukAlani()));
}

// An announcement the signalling client read while the lock stood waits behind it: no
// window of it while locked, and its dialog (title and body) once the password opened the
// lock; one that comes after the unlock shows at once.
TEST(KilitKatmani, SunucuMesajiKilitAcilincaGorunur) {
  KilitSahnesi s;
  ASSERT_TRUE(s.k.kilitli().deger());
  GizliDepo gizli{QStringLiteral("kavilo-test"), s.ev.yol() + QStringLiteral("/gizli.json")};
  InternetEslesmeServisi::Secenekler secenek;
  secenek.birincilUrl = QStringLiteral("wss://127.0.0.1:9");
  InternetEslesmeServisi istemci(QStringLiteral("Ben"), QStringLiteral("A"), {}, {}, {}, QStringLiteral("pc"), s.depo,
                                 gizli, secenek);
  InternetEslesmeServisi *onceki = internetEslesme;
  internetEslesme = &istemci;
  s.kok->ilkKareCizildi(); // the root view listens to the client from its first frame on
  const auto duyurular = [] {
    QStringList l;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("sunucu_mesaji") && w->isVisible())
        l << w->findChild<QLabel *>(QStringLiteral("baslik"))->text() + QStringLiteral("|") +
                 w->findChild<QLabel *>(QStringLiteral("govde"))->text();
    return l;
  };
  istemci.mesajGeldi(QStringLiteral(R"({"tip":"sunucu_mesaji","baslik":"Bakım","govde":"Yarın 02:00"})"));
  olaylariIsle(100);
  EXPECT_TRUE(duyurular().isEmpty());
  EXPECT_TRUE(s.k.kilitli().deger());

  s.ekran()->sifreAlani()->setText(QStringLiteral("Dogru123"));
  QTest::keyClick(s.ekran()->sifreAlani(), Qt::Key_Return);
  ASSERT_TRUE(bekleKadar([&] { return !s.k.kilitli().deger(); }));
  EXPECT_TRUE(bekleKadar([&] { return duyurular() == QStringList{QStringLiteral("Bakım|Yarın 02:00")}; }))
      << duyurular().join(u',').toStdString();
  istemci.mesajGeldi(QStringLiteral(R"({"tip":"sunucu_mesaji","govde":"İkinci"})"));
  EXPECT_TRUE(bekleKadar([&] { return duyurular().size() == 2; }));
  EXPECT_TRUE(duyurular().contains(AppL10n::t(QStringLiteral("sunucu_mesaji_baslik")) + QStringLiteral("|İkinci")));
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("sunucu_mesaji"))
      w->close();
  olaylariIsle(30);
  internetEslesme = onceki;
}

TEST(KilitKatmani, YanlisSifreHataGosterirAltincidanBekletir) {
  KilitSahnesi s;
  ASSERT_TRUE(s.ekran());
  for (int i = 1; i <= 6; ++i) {
    s.ekran()->sifreAlani()->setText(QStringLiteral("yanlis"));
    QTest::mouseClick(s.ekran()->acDugmesi(), Qt::LeftButton);
    ASSERT_TRUE(bekleKadar([&] { return s.ekran()->acDugmesi()->isEnabled() && s.ekran()->sifreAlani()->text().isEmpty(); }));
    const QString beklenen = i < 6 ? AppL10n::t(QStringLiteral("kilit_sifre_hatali"))
                                   : AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}});
    EXPECT_EQ(s.ekran()->hataEtiketi()->text(), beklenen) << i;
    EXPECT_EQ(QApplication::focusWidget(), s.ekran()->sifreAlani());
  }
  // The right one while waiting is refused too.
  s.ekran()->sifreAlani()->setText(QStringLiteral("Dogru123"));
  QTest::keyClick(s.ekran()->sifreAlani(), Qt::Key_Return);
  ASSERT_TRUE(bekleKadar([&] { return s.ekran()->sifreAlani()->text().isEmpty(); }));
  EXPECT_TRUE(s.k.kilitli().deger());
  EXPECT_TRUE(s.ekran()->hataEtiketi()->text().contains(QStringLiteral("30")) ||
              s.ekran()->hataEtiketi()->text().contains(QStringLiteral("29")));
}

TEST(KilitKatmani, OncedenAcikDialogKilittenSonraDoner_TepsiYalnizGosterVeCikis) {
  KilitSahnesi s;
  s.k.kilidiAc();
  olaylariIsle(30);
  TepsiSimgesi tepsi;
  tamamla(tepsi.menuyuGuncelle());
  ASSERT_GT(tepsi.menu()->actions().size(), 3);

  auto *d = new QDialog(s.pencere.get());
  d->setObjectName(QStringLiteral("onceki_dialog"));
  auto bekleyen = dialogBekle(d);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  auto *menu = new QMenu(s.pencere.get());
  menu->addAction(QStringLiteral("x"));
  menu->popup(QPoint(100, 100));
  olaylariIsle(30);

  tamamla(s.k.sureAyarla(0));
  s.k.arkaPlanaGecti();
  s.k.onePlanaGeldi();
  ASSERT_TRUE(s.k.kilitli().deger());
  olaylariIsle(30);
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(bekleyen.isReady());
  // The tray offers show and quit only; the other keys are ignored.
  QStringList menuMetinleri;
  for (QAction *a : tepsi.menu()->actions())
    if (!a->isSeparator())
      menuMetinleri << a->data().toString();
  EXPECT_EQ(menuMetinleri, (QStringList{QStringLiteral("goster"), QStringLiteral("cikis")}));
  const int sekme = s.kok->sekme();
  s.kok->tepsiMenuTiklandi(QStringLiteral("galeri"));
  s.kok->tepsiMenuTiklandi(QStringLiteral("yeni_cihaz"));
  EXPECT_EQ(s.kok->sekme(), sekme);
  EXPECT_TRUE(s.k.kilitli().deger());

  // A dialog opened while locked waits as well.
  auto *sonra = new QDialog(s.pencere.get());
  sonra->show();
  olaylariIsle(30);
  EXPECT_FALSE(sonra->isVisible());

  s.k.kilidiAc();
  olaylariIsle(30);
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(sonra->isVisible());
  EXPECT_GT(tepsi.menu()->actions().size(), 3);
  d->accept();
  EXPECT_EQ(tamamla(std::move(bekleyen)), int(QDialog::Accepted));
  delete sonra;
  delete d;
}

// Minimised or hidden to the tray is "away"; shown again "back"; focus alone is nothing.
TEST(KilitKatmani, PencereninGorunurluguKilidiSurer) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  KilitSahnesi s;
  s.k.kilidiAc();
  tamamla(s.k.sureAyarla(60));
  olaylariIsle(30);
  s.pencere->hide();
  olaylariIsle(30);
  saat.ilerlet(59'999);
  s.pencere->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.pencere.get()));
  olaylariIsle(30);
  EXPECT_FALSE(s.k.kilitli().deger());
  s.pencere->hide();
  olaylariIsle(30);
  saat.ilerlet(60'000);
  s.pencere->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(s.pencere.get()));
  olaylariIsle(30);
  EXPECT_TRUE(s.k.kilitli().deger());
  EXPECT_TRUE(s.ekran());
  // Focus going elsewhere and back does not count as away.
  s.k.kilidiAc();
  QWidget baska;
  baska.show();
  baska.activateWindow();
  olaylariIsle(30);
  saat.ilerlet(120'000);
  s.pencere->activateWindow();
  olaylariIsle(30);
  EXPECT_FALSE(s.k.kilitli().deger());
}

TEST(KilitKatmani, KilitEkraniResimleri) {
  for (bool koyu : {false, true}) {
    KilitSahnesi s(koyu);
    tamamla(s.depo.metinYaz(QStringLiteral("kullanici_adi"), QStringLiteral("deniz")));
    s.k.kilidiAc();
    olaylariIsle(20);
    AyarlarServisi *onceki = ayarlar;
    ayarlar = s.ayar.get();
    s.k.arkaPlanaGecti();
    s.k.onePlanaGeldi();
    ayarlar = onceki;
    ASSERT_TRUE(s.ekran());
    olaylariIsle(50);
    EXPECT_TRUE(s.ekran()->findChild<QLabel *>(QStringLiteral("kilitKullanici")));
    EXPECT_FALSE(s.ekran()->biyometriGorunur());
    resimKaydet(s.pencere.get(), koyu ? QStringLiteral("kilit_ekrani_koyu") : QStringLiteral("kilit_ekrani_acik"));
  }
}

// Enter pressed again while a check runs is not lost, nor is what was typed meanwhile:
// a wrong password's check still running when the right one is typed and sent unlocks
// once it has ended.
TEST(KilitKatmani, DenemeSurerkenYazilanSifreKaybolmaz) {
  KilitSahnesi s;
  ASSERT_TRUE(s.k.kilitli().deger());
  ASSERT_TRUE(s.ekran());
  QLineEdit *alan = s.ekran()->sifreAlani();
  alan->setText(QStringLiteral("Yanlis123"));
  QTest::keyClick(alan, Qt::Key_Return);
  alan->setText(QStringLiteral("Dogru123"));
  QTest::keyClick(alan, Qt::Key_Return);
  EXPECT_TRUE(bekleKadar([&] { return !s.k.kilitli().deger(); }));
}

// The cast pill's strip lies in the shell area under the app bar, over the pages and the
// transfer panel: the lock hides it with the shell.
TEST(KilitKatmani, YayinHapiKabuklaGizlenir) {
  KilitSahnesi s;
  YayinServisi::ornek().testIcinDurumAyarla({.cihazAdi = QStringLiteral("Salon")});
  YayinHapiSeridi *seridi = s.kok->yayinHapiSeridi();
  ASSERT_TRUE(seridi);
  EXPECT_TRUE(s.kabuktaMi(seridi));
  EXPECT_EQ(seridi->geometry().top(), YayinHapiSeridi::kUstBosluk);
  EXPECT_EQ(seridi->height(), YayinHapiSeridi::kYukseklik);
  const QObjectList kardesler = seridi->parentWidget()->children();
  EXPECT_GT(kardesler.indexOf(static_cast<QObject *>(seridi)),
            kardesler.indexOf(static_cast<QObject *>(s.kok->aktarimPaneli())));
  EXPECT_GT(kardesler.indexOf(static_cast<QObject *>(seridi)),
            kardesler.indexOf(static_cast<QObject *>(s.kok->gezgin())));
  ASSERT_TRUE(s.k.kilitli().deger());
  EXPECT_FALSE(seridi->isVisible());
  YayinServisi::ornek().testIcinSifirla();
}
