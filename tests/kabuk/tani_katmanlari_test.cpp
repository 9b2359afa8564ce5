// The diagnostics overlay with real mouse input: the menu's 350 ms rule and its entries,
// the recording button's tap, long press, drag and stored place, Shift + right click,
// the layer inspector's analysis and sheet, and the stacking over the shell area with
// the app lock hiding it all.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/tani/gecici_islem_log_ekrani.h"
#include "kabuk/gezgin.h"
#include "kabuk/tani_katmanlari.h"
#include "platform/tercih_deposu.h"
#include "servisler/log/gecici_islem_log_servisi.h"
#include "servisler/log/tani_debug_yardimcisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/tani/tani_katman_gosterici.h"
#include "widgets/tani/tani_kayit_fab.h"
#include "widgets/tani/tani_menusu.h"
#include "widgets/tani/tani_sag_tik_sarmalayici.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using namespace kavilo;
using Servis = GeciciIslemLogServisi;

namespace {

struct TaniOrtami {
  test::GeciciEv ev;
  SahteSaat sahte{1'700'000'000'000};
  SaatKapsami kapsam{sahte};
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  QWidget pencere;
  TaniOrtami() {
    test::tamamla(Servis::baslat());
    Servis::testIcinSifirla();
    Servis::testIcinKareIzleme(false);
    Servis::goruntuOnbellegiOkuyucusuAyarla([] { return std::nullopt; });
    TaniMenusu::testIcinSifirla();
    test::tamamla(TaniDebugYardimcisi::ayarYukle(depo));
    TaniDebugYardimcisi::katmanModuAktif().ayarla(false);
    pencere.resize(600, 500);
    pencere.show();
    test::olaylariIsle();
  }
  ~TaniOrtami() {
    if (QMenu *m = TaniMenusu::acikMenu())
      m->close();
    test::olaylariIsle();
    TaniDebugYardimcisi::katmanModuAktif().ayarla(false);
    TaniDebugYardimcisi::debugButonuAktif().ayarla(false);
    Servis::testIcinSifirla();
    for (int i = 0; i < 3; ++i) {
      test::olaylariIsle(20);
      test::tamamla(depo.mantiksalYaz(QStringLiteral("tani_test_bitti"), true));
    }
  }
  // Chooses `deger` in the open menu and lets the choice run.
  static bool sec(const QString &deger) {
    QMenu *m = nullptr;
    if (!test::bekleKadar([&] { return (m = TaniMenusu::acikMenu()) && m->isVisible(); }, 3000))
      return false;
    QAction *a = m->findChild<QAction *>(deger);
    if (!a)
      return false;
    a->trigger();
    m->close();
    test::olaylariIsle();
    return true;
  }
  static QStringList metinler() {
    QStringList l;
    if (QMenu *m = TaniMenusu::acikMenu())
      for (QAction *a : m->actions())
        l << a->text();
    return l;
  }
  static void kapat() {
    if (QMenu *m = TaniMenusu::acikMenu())
      m->close();
    test::olaylariIsle();
  }
};

} // namespace

TEST(TaniMenusu, AralikKilitVeSecimler) {
  TaniOrtami o;
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  ASSERT_TRUE(test::bekleKadar([] { return TaniMenusu::acikMenu() != nullptr; }));
  EXPECT_EQ(TaniOrtami::metinler(), (QStringList{"Kaydı başlat", "İşlem günlüğünü aç", "Katman göstericisini aç",
                                                 "Raporu paylaş/kaydet", "Günlüğü temizle"}));
  QPointer<QMenu> ilk = TaniMenusu::acikMenu();
  TaniOrtami::kapat();
  // 200 ms later: dropped; 400 ms after the accepted one: opens.
  o.sahte.ilerlet(200);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  test::olaylariIsle();
  EXPECT_TRUE(TaniMenusu::acikMenu() == nullptr || TaniMenusu::acikMenu() == ilk.data());
  o.sahte.ilerlet(200);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  ASSERT_TRUE(TaniOrtami::sec("kayit"));
  EXPECT_TRUE(Servis::kayitAktif().deger());
  o.sahte.ilerlet(400);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  ASSERT_TRUE(test::bekleKadar([] { return TaniMenusu::acikMenu() != nullptr; }));
  EXPECT_EQ(TaniOrtami::metinler().front(), "Kaydı durdur");
  ASSERT_TRUE(TaniOrtami::sec("katman_etiketleri"));
  EXPECT_TRUE(TaniDebugYardimcisi::katmanModuAktif().deger());
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(&o.pencere) != nullptr; }));
  EXPECT_TRUE(KisaBildirim::gorunen(&o.pencere)->text().startsWith("Katman göstericisi açık"));
  // The log screen through its hook.
  int acilan = 0;
  TaniMenusu::gunlukEkraniAc = [&acilan](QWidget *) -> QCoro::Task<void> {
    ++acilan;
    co_return;
  };
  o.sahte.ilerlet(400);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  ASSERT_TRUE(TaniOrtami::sec("gunluk"));
  EXPECT_EQ(acilan, 1);
  TaniMenusu::gunlukEkraniAc = nullptr;
  Servis::kaydet("t", "x", IslemLogSeviye::bilgi);
  o.sahte.ilerlet(400);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  ASSERT_TRUE(TaniOrtami::sec("temizle"));
  EXPECT_TRUE(Servis::kayitlar().deger()->isEmpty());
  EXPECT_EQ(KisaBildirim::gorunen(&o.pencere)->text(), "Günlük temizlendi");
  // Locked: nothing opens.
  UygulamaKilidiServisi::ornek().kilitli().ayarla(true);
  o.sahte.ilerlet(400);
  TaniMenusu::baslat(&o.pencere, QPoint(10, 10));
  test::olaylariIsle();
  EXPECT_EQ(TaniMenusu::acikMenu(), nullptr);
  UygulamaKilidiServisi::ornek().kilitli().ayarla(false);
}

TEST(TaniKayitFab, KonumSinirlariVeDokunma) {
  TaniOrtami o;
  // Stored places: far off, not a number, not a double.
  EXPECT_EQ(TaniKayitFab::sinirla(-1e9, 600, 12), 8);
  EXPECT_EQ(TaniKayitFab::sinirla(std::nan(""), 600, 12), 12);
  EXPECT_EQ(TaniKayitFab::sinirla(1e9, 600, 12), 600 - 44 - 8);
  EXPECT_EQ(TaniKayitFab::sinirla(500, 50, 12), 8) << "narrow: left + 8 whatever is stored";
  test::tamamla(o.depo.metinYaz("tani_kayit_fab_x", "a"));
  test::tamamla(o.depo.ondalikYaz("tani_kayit_fab_y", -1e9));
  auto *fab = new TaniKayitFab(&o.pencere);
  fab->alanAyarla(o.pencere.rect());
  fab->show();
  test::olaylariIsle();
  EXPECT_EQ(fab->konum(), QPointF(12, 8));
  EXPECT_EQ(fab->pos(), QPoint(12, 8));
  const QPoint orta(22, 22);
  // A short tap toggles recording.
  QTest::mousePress(fab, Qt::LeftButton, {}, orta);
  o.sahte.ilerlet(100);
  QTest::mouseRelease(fab, Qt::LeftButton, {}, orta);
  EXPECT_TRUE(Servis::kayitAktif().deger());
  // 600 ms held without moving: the menu once, no toggle.
  QTest::mousePress(fab, Qt::LeftButton, {}, orta);
  o.sahte.ilerlet(600);
  ASSERT_TRUE(test::bekleKadar([] { return TaniMenusu::acikMenu() != nullptr; }));
  QTest::mouseRelease(fab, Qt::LeftButton, {}, orta);
  EXPECT_TRUE(Servis::kayitAktif().deger());
  TaniOrtami::kapat();
  // 11 px moved and released inside after 300 ms: moved, stored, nothing else.
  o.sahte.ilerlet(400);
  const QPoint once = fab->pos();
  QTest::mousePress(fab, Qt::LeftButton, {}, orta);
  QTest::mouseMove(fab, orta + QPoint(11, 0));
  o.sahte.ilerlet(300);
  QTest::mouseRelease(fab, Qt::LeftButton, {}, orta);
  test::olaylariIsle();
  EXPECT_TRUE(Servis::kayitAktif().deger());
  EXPECT_EQ(TaniMenusu::acikMenu(), nullptr);
  EXPECT_EQ(fab->pos(), once + QPoint(11, 0));
  ASSERT_TRUE(test::bekleKadar([&] { return o.depo.ondalik("tani_kayit_fab_y").value_or(0) == 8.0; }));
  EXPECT_EQ(o.depo.ondalik("tani_kayit_fab_x"), 23.0);
  // A right click opens the menu.
  o.sahte.ilerlet(400);
  QTest::mousePress(fab, Qt::RightButton, {}, orta);
  QTest::mouseRelease(fab, Qt::RightButton, {}, orta);
  ASSERT_TRUE(test::bekleKadar([] { return TaniMenusu::acikMenu() != nullptr; }));
}

TEST(TaniSagTik, ShiftIleMenuAcilir) {
  TaniOrtami o;
  auto *icerik = new QWidget(&o.pencere);
  icerik->setGeometry(0, 40, 600, 460);
  auto *etiket = new QLabel("metin", icerik);
  etiket->setGeometry(10, 10, 200, 30);
  icerik->show();
  new TaniMasaustuSagTikSarmalayici(icerik);
  test::olaylariIsle();
  QTest::mouseClick(etiket, Qt::RightButton, {}, QPoint(5, 5));
  test::olaylariIsle();
  EXPECT_EQ(TaniMenusu::acikMenu(), nullptr) << "without Shift";
  icerik->hide();
  QTest::mouseClick(&o.pencere, Qt::RightButton, Qt::ShiftModifier, QPoint(20, 60));
  test::olaylariIsle();
  EXPECT_EQ(TaniMenusu::acikMenu(), nullptr) << "hidden (locked)";
  icerik->show();
  QTest::mouseClick(etiket, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 5));
  ASSERT_TRUE(test::bekleKadar([] { return TaniMenusu::acikMenu() != nullptr; }));
}

TEST(TaniKatmanGosterici, AnalizVeSayfa) {
  TaniOrtami o;
  auto *icerik = new QWidget(&o.pencere);
  icerik->setGeometry(0, 0, 600, 500);
  auto *v = new QVBoxLayout(icerik);
  auto *ekran = new GeciciIslemLogEkrani(icerik);
  v->addWidget(ekran);
  icerik->show();
  test::olaylariIsle();
  // The title text inside the screen's bar.
  QLabel *baslik = nullptr;
  for (QLabel *l : ekran->findChildren<QLabel *>())
    if (l->text() == "İşlem Günlüğü (geçici)")
      baslik = l;
  ASSERT_NE(baslik, nullptr);
  const QPoint p = baslik->mapTo(&o.pencere, QPoint(4, 4));
  auto a = tani::analizEt(icerik, p);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->dokunulan, "QLabel");
  EXPECT_EQ(a->ekranAdi, "GeciciIslemLogEkrani");
  EXPECT_EQ(a->ozelIsim, "GeciciIslemLogEkrani-[GeciciIslemLogEkrani]");
  EXPECT_EQ(a->ataZinciri.front(), "QLabel");
  EXPECT_EQ(a->ataZinciri.back(), "QWidget");
  EXPECT_EQ(a->dikdortgen, QRect(baslik->mapTo(&o.pencere, QPoint(0, 0)), baslik->size()));
  EXPECT_TRUE(a->kisaMetin().startsWith("Özel isim: GeciciIslemLogEkrani-[GeciciIslemLogEkrani]\nDokunulan: QLabel\n"));

  // All generic: the tapped one is the own name, and the subtitle leaves it out.
  auto *duz = new QWidget(&o.pencere);
  duz->setGeometry(0, 0, 100, 100);
  auto *yazi = new QLabel("x", duz);
  yazi->setGeometry(0, 0, 50, 50);
  duz->show();
  duz->raise();
  auto b = tani::analizEt(duz, QPoint(5, 5));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->ozelIsim, b->dokunulan);
  KatmanSonucSayfasi sayfa(*b, &o.pencere);
  EXPECT_FALSE(sayfa.altBaslik().contains("Dokunulan"));
  EXPECT_EQ(sayfa.height(), 300) << "60 % of the window";
  sayfa.oranAyarla(2);
  EXPECT_DOUBLE_EQ(sayfa.oran(), 0.95);
  sayfa.oranAyarla(0.1);
  EXPECT_DOUBLE_EQ(sayfa.oran(), 0.3);

  // Deeper than 8: each branch ends at depth 8 with "…".
  QWidget *derin = duz;
  for (int i = 0; i < 12; ++i) {
    derin = new QWidget(derin);
    derin->show();
  }
  const QStringList satirlar = tani::altAgacYaz(duz).split('\n', Qt::SkipEmptyParts);
  EXPECT_EQ(satirlar.last(), QString(18, ' ') + "…");
  // The sheet lists the subtree only once "Detay göster" opens it, from the widget the
  // tap found, as it stands then; a listing asked for after that widget went is empty.
  {
    auto c = tani::analizEt(duz, QPoint(5, 5));
    ASSERT_TRUE(c);
    // the tap lands on the deepest of the twelve: the listing starts seven up its chain
    ASSERT_GT(c->ataZinciri.size(), 6);
    ASSERT_NE(c->altAgacKoku, nullptr);
    EXPECT_EQ(tani::ogeAdi(c->altAgacKoku), c->ataZinciri[6]);
    const QString beklenen = tani::altAgacYaz(c->altAgacKoku);
    EXPECT_EQ(beklenen.count(QLatin1Char('\n')), 7); // the widget and the six below it
    KatmanSonucSayfasi s(*c, &o.pencere);
    EXPECT_TRUE(s.altAgacAlani()->toPlainText().isEmpty());
    s.altAgaciGoster(true);
    EXPECT_EQ(s.altAgacAlani()->toPlainText().trimmed(), beklenen.trimmed());
    EXPECT_TRUE(c->tamMetin().endsWith("Alt ağaç (çocuk/torunlar dahil):\n" + beklenen + '\n'));
    auto *gecici = new QWidget(&o.pencere);
    gecici->setGeometry(0, 0, 20, 20);
    gecici->show();
    gecici->raise();
    auto g = tani::analizEt(gecici, QPoint(5, 5));
    ASSERT_TRUE(g);
    delete gecici;
    EXPECT_TRUE(g->altAgac().isEmpty());
  }
  EXPECT_TRUE(satirlar.contains(QString(16, ' ') + "QWidget"));
  EXPECT_FALSE(satirlar.contains(QString(18, ' ') + "QWidget"));
  // A very wide subtree stops at 2000 lines.
  auto *genis = new QWidget;
  for (int i = 0; i < 2500; ++i)
    new QWidget(genis);
  const QString uzun = tani::altAgacYaz(genis);
  EXPECT_EQ(uzun.count('\n'), 2001);
  EXPECT_TRUE(uzun.endsWith("… (+501 satır)\n"));
  delete genis;
}

TEST(TaniKatmanlari, YiginVeKilit) {
  TaniOrtami o;
  auto *alan = new QWidget(&o.pencere);
  alan->setGeometry(0, 40, 600, 460);
  auto *gezgin = new Gezgin(alan);
  gezgin->setGeometry(alan->rect());
  auto *ic = new QLabel("içerik", gezgin);
  gezgin->kokKoy(ic);
  alan->show();
  auto *t = new TaniKatmanlari(&o.pencere, alan, gezgin);
  test::olaylariIsle();
  EXPECT_FALSE(t->fab()->isVisible()) << "button preference off";
  test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(true));
  test::olaylariIsle();
  EXPECT_TRUE(t->fab()->isVisible());
  EXPECT_FALSE(t->gosterici()->isVisible());
  EXPECT_EQ(t->fab()->pos(), QPoint(12, 140));
  TaniDebugYardimcisi::katmanModuAktif().ayarla(true);
  EXPECT_TRUE(t->gosterici()->isVisible());
  EXPECT_EQ(t->gosterici()->geometry(), alan->rect());
  // Lowest first: the area's content, inspector, recording button; a raised panel of the
  // area goes back below them.
  auto *panel = new QLabel("panel", alan);
  panel->show();
  panel->raise();
  test::olaylariIsle();
  const QObjectList &c = alan->children();
  EXPECT_LT(c.indexOf(gezgin), c.indexOf(t->gosterici()));
  EXPECT_LT(c.indexOf(panel), c.indexOf(t->gosterici()));
  EXPECT_LT(c.indexOf(t->gosterici()), c.indexOf(t->fab()));
  // A press on the inspector analyses the content and opens the sheet; meanwhile the
  // layer lets presses through, and takes them again once the sheet is closed.
  QTest::mouseClick(t->gosterici(), Qt::LeftButton, {}, QPoint(30, 30));
  ASSERT_NE(t->gosterici()->sayfa(), nullptr);
  EXPECT_EQ(t->gosterici()->sonAnaliz()->dokunulan, "QLabel");
  EXPECT_TRUE(t->gosterici()->testAttribute(Qt::WA_TransparentForMouseEvents));
  t->gosterici()->sayfa()->dugme("kapat")->click();
  ASSERT_TRUE(test::bekleKadar([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // closed from the test body
    return t->gosterici()->sayfa() == nullptr;
  }));
  EXPECT_FALSE(t->gosterici()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The lock hides the shell area: both go with it.
  alan->hide();
  EXPECT_FALSE(t->fab()->isVisible());
  EXPECT_FALSE(t->gosterici()->isVisible());
  alan->show();
  EXPECT_TRUE(t->fab()->isVisible());
  // Button preference off while the inspector is on: both go, the inspector switched off;
  // on again: the button without the inspector.
  test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(false));
  EXPECT_FALSE(t->fab()->isVisible());
  EXPECT_FALSE(t->gosterici()->isVisible());
  EXPECT_FALSE(TaniDebugYardimcisi::katmanModuAktif().deger());
  test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(true));
  EXPECT_TRUE(t->fab()->isVisible());
  EXPECT_FALSE(t->gosterici()->isVisible());
  // The inspector chosen while the preference is off shows nothing until it is on.
  test::tamamla(TaniDebugYardimcisi::debugButonuAktifDegistir(false));
  TaniDebugYardimcisi::katmanModuAktif().ayarla(true);
  EXPECT_FALSE(t->gosterici()->isVisible());
  delete t;
}

TEST(TaniKatmanlari, GezginEkranlariGunlugeYazilir) {
  TaniOrtami o;
  auto *alan = new QWidget(&o.pencere);
  alan->setGeometry(o.pencere.rect());
  auto *gezgin = new Gezgin(alan);
  gezgin->setGeometry(alan->rect());
  auto *kok = new QLabel("kök", gezgin);
  kok->setObjectName("AnasayfaEkrani");
  gezgin->kokKoy(kok);
  new TaniKatmanlari(&o.pencere, alan, gezgin);
  Servis::kaydiBaslat();
  const auto acilanlar = [] {
    QStringList l;
    for (const IslemLogKaydi &k : *Servis::kayitlar().deger())
      if (k.etiket == "ekran")
        l.prepend(k.mesaj);
    return l;
  };
  // A push is recorded as opened; a pop and a replacement of the root only move the
  // current screen.
  auto *detay = new QLabel("detay");
  detay->setObjectName("cihazDetayEkrani");
  auto it1 = gezgin->it(detay);
  auto *galeri = new QWidget;
  galeri->setObjectName("AnaGaleriEkrani");
  auto it2 = gezgin->it(galeri);
  EXPECT_EQ(acilanlar(), (QStringList{"cihazDetayEkrani açıldı", "AnaGaleriEkrani açıldı"}));
  EXPECT_EQ(Servis::gecerliEkran(), "AnaGaleriEkrani");
  gezgin->geriAl();
  EXPECT_EQ(Servis::gecerliEkran(), "cihazDetayEkrani");
  gezgin->geriAl();
  EXPECT_EQ(Servis::gecerliEkran(), "AnasayfaEkrani");
  auto *yeniKok = new QLabel("yeni");
  yeniKok->setObjectName("KurulumEkrani");
  gezgin->kokKoy(yeniKok);
  EXPECT_EQ(Servis::gecerliEkran(), "KurulumEkrani");
  EXPECT_EQ(acilanlar().size(), 2);
  // A page deleted by someone else is a pop too.
  auto *gecici = new QWidget;
  gecici->setObjectName("GeciciEkran");
  auto it3 = gezgin->it(gecici);
  EXPECT_EQ(Servis::gecerliEkran(), "GeciciEkran");
  delete gecici;
  EXPECT_EQ(Servis::gecerliEkran(), "KurulumEkrani");
  Servis::kaydiDurdur();
}
