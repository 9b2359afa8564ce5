#include "ekranlar/galeri/galeri_izgarasi.h"
#include "ekranlar/galeri_test_yardim.h"
#include "l10n/app_l10n.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// 60 photos over 6 days (10 a day), newest first on screen.
std::vector<OgelerCompanion> altmisFoto() {
  std::vector<OgelerCompanion> l;
  for (int i = 0; i < 60; ++i)
    l.push_back(test::galeriKaydi(QStringLiteral("u%1").arg(i, 2, 10, QChar(u'0')), "/m",
                                  QStringLiteral("f%1.jpg").arg(i), "resim",
                                  QDateTime(QDate(2024, 3, 1).addDays(i / 10), QTime(8, i % 10))));
  return l;
}

class GaleriSecimi : public ::testing::Test {
protected:
  void SetUp() override { ac({.baslik = "Tümü", .filtreCubugu = true}); }

  void ac(AnaGaleriParametreleri p) {
    ekran.reset();
    ekran = std::make_unique<AnaGaleriEkrani>(o.vt, std::move(p));
    ekran->resize(700, 600);
    ekran->show();
    ASSERT_TRUE(test::bekleKadar([&] { return ekran->gorunenOgeler().size() == 60; }));
    test::olaylariIsle();
  }

  QWidget *alan() { return ekran->izgara()->viewport(); }
  // The centre of the cell at on-screen position p, in viewport coordinates.
  QPoint hucre(int p) {
    return ekran->izgara()->ogeDikdortgeni(ekran->siraliIndeksler()[static_cast<size_t>(p)]).center();
  }
  int sirali(int p) { return ekran->siraliIndeksler()[static_cast<size_t>(p)]; }
  QList<int> sirayla(std::initializer_list<int> konumlar) {
    QList<int> l;
    for (int p : konumlar)
      l << sirali(p);
    return l;
  }

  void fare(QEvent::Type tur, QPoint yer, Qt::MouseButton dugme, Qt::MouseButtons basili) {
    QMouseEvent e(tur, yer, alan()->mapToGlobal(yer), dugme, basili, Qt::NoModifier);
    QApplication::sendEvent(alan(), &e);
  }
  void bas(QPoint yer, Qt::MouseButton d = Qt::LeftButton) { fare(QEvent::MouseButtonPress, yer, d, d); }
  void tasi(QPoint yer) { fare(QEvent::MouseMove, yer, Qt::NoButton, Qt::LeftButton); }
  void birak(QPoint yer) { fare(QEvent::MouseButtonRelease, yer, Qt::LeftButton, Qt::NoButton); }
  void tikla(int p) {
    bas(hucre(p));
    birak(hucre(p));
  }
  // Press on one cell and drag over the cells of the given positions.
  void surukle(int bas_, std::initializer_list<int> yol, bool birakilsin = true) {
    bas(hucre(bas_));
    tasi(hucre(bas_) + QPoint(QApplication::startDragDistance() + 1, 0));
    for (int p : yol)
      tasi(hucre(p));
    if (birakilsin)
      birak(hucre(yol.size() ? *(yol.end() - 1) : bas_));
  }

  QMenu *acikMenu() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
        return m;
    return nullptr;
  }
  QStringList menuMetinleri(QMenu *m) {
    QStringList s;
    for (QAction *a : m->actions())
      s << a->text();
    return s;
  }
  test::GaleriOrtami o;
  std::unique_ptr<AnaGaleriEkrani> ekran;
  bool kayitli = [this] {
    o.kaydet(altmisFoto());
    return true;
  }();
};

} // namespace

TEST_F(GaleriSecimi, TiklamaVeUzunBasma) {
  // Outside selection mode a click opens the item.
  int acilan = -1;
  QObject::connect(ekran.get(), &AnaGaleriEkrani::ogeAcilmakIstendi, [&](int i) { acilan = i; });
  tikla(3);
  EXPECT_EQ(acilan, sirali(3));
  EXPECT_FALSE(ekran->secimModu());

  // A press held 500 ms selects the cell and turns selection mode on; the bar takes the
  // top bar's place.
  bas(hucre(0));
  o.sahte.ilerlet(499);
  EXPECT_FALSE(ekran->secimModu());
  o.sahte.ilerlet(1);
  EXPECT_TRUE(ekran->secimModu());
  birak(hucre(0));
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({0}));
  EXPECT_TRUE(ekran->findChild<QWidget *>("secimCubugu")->isVisible());

  // Clicks now toggle, in selection order; unselecting the last ends the mode.
  acilan = -1;
  struct Adim {
    int konum;
    QList<int> sonra;
  };
  for (const auto &a : {Adim{5, {0, 5}}, Adim{2, {0, 5, 2}}, Adim{0, {5, 2}}, Adim{5, {2}}}) {
    tikla(a.konum);
    QList<int> beklenen;
    for (int p : a.sonra)
      beklenen << sirali(p);
    EXPECT_EQ(ekran->secilenIndeksler(), beklenen) << a.konum;
  }
  EXPECT_EQ(acilan, -1);
  tikla(2);
  EXPECT_FALSE(ekran->secimModu());
  EXPECT_FALSE(ekran->findChild<QWidget *>("secimCubugu")->isVisible());

  // A long press on empty space or a header starts nothing.
  bas(QPoint(5, 5));
  o.sahte.ilerlet(600);
  tasi(hucre(4));
  birak(hucre(4));
  EXPECT_FALSE(ekran->secimModu());
}

TEST_F(GaleriSecimi, SurukleyerekAralik) {
  // There and back: cells that leave the range return to their earlier state.
  surukle(1, {5}, false);
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({1, 2, 3, 4, 5}));
  tasi(hucre(3));
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({1, 2, 3}));
  tasi(hucre(0));
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({1, 0}));
  tasi(hucre(12)); // across the day boundary, in on-screen order
  birak(hucre(12));
  QList<int> beklenen;
  for (int p = 1; p <= 12; ++p)
    beklenen << sirali(p);
  EXPECT_EQ(ekran->secilenIndeksler(), beklenen);

  // From a selected cell the drag unselects its range.
  surukle(3, {6});
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({1, 2, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(ekran->secimModu());

  // A drag that leaves nothing selected ends selection mode on release.
  ekran->secimiKapat();
  surukle(4, {4});
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({4}));
  surukle(4, {4});
  EXPECT_TRUE(ekran->secilenIndeksler().isEmpty());
  EXPECT_FALSE(ekran->secimModu());
}

TEST_F(GaleriSecimi, GondermeSeciciSecimdenCikmaz) {
  ac({.baslik = "Seç", .gondermeSecimi = true});
  EXPECT_TRUE(ekran->secimModu());
  tikla(0);
  tikla(0);
  EXPECT_TRUE(ekran->secimModu());
  surukle(2, {3});
  surukle(2, {3});
  EXPECT_TRUE(ekran->secilenIndeksler().isEmpty());
  EXPECT_TRUE(ekran->secimModu());
}

TEST_F(GaleriSecimi, KenardaOtomatikKaydirma) {
  auto *cubuk = ekran->izgara()->verticalScrollBar();
  ASSERT_GT(cubuk->maximum(), 200);
  surukle(0, {1}, false);
  test::olaylariIsle(); // the selection bar's layout settles
  const int h = alan()->height();
  // 36 px inside the lower band: 11 px every 16 ms.
  tasi(QPoint(hucre(1).x(), h - 72 + 36));
  EXPECT_DOUBLE_EQ(ekran->kaydirmaHizi(), 11);
  const int once = cubuk->value();
  o.sahte.ilerlet(16);
  EXPECT_EQ(cubuk->value(), once + 11);
  o.sahte.ilerlet(32);
  EXPECT_EQ(cubuk->value(), once + 33);
  // Past the grid's edge: full speed; cells scrolled under the pointer join the range.
  tasi(QPoint(hucre(1).x(), h + 40));
  EXPECT_DOUBLE_EQ(ekran->kaydirmaHizi(), 22);
  const int secili = static_cast<int>(ekran->secilenIndeksler().size());
  o.sahte.ilerlet(160);
  EXPECT_EQ(cubuk->value(), once + 33 + 220);
  EXPECT_GT(ekran->secilenIndeksler().size(), secili);
  // The upper band counts from the top inset + 72.
  ekran->izgara()->ustPayAyarla(30);
  tasi(QPoint(hucre(1).x(), 30 + 72 - 36));
  EXPECT_DOUBLE_EQ(ekran->kaydirmaHizi(), -11);
  const int ust = cubuk->value();
  o.sahte.ilerlet(16);
  EXPECT_EQ(cubuk->value(), ust - 11);
  // Resting in the middle stops; so does the release.
  tasi(QPoint(hucre(1).x(), h / 2));
  EXPECT_EQ(ekran->kaydirmaHizi(), 0);
  const int dur = cubuk->value();
  o.sahte.ilerlet(100);
  EXPECT_EQ(cubuk->value(), dur);
  tasi(QPoint(hucre(1).x(), h + 40));
  birak(QPoint(hucre(1).x(), h + 40));
  o.sahte.ilerlet(100);
  EXPECT_EQ(cubuk->value(), dur);
  EXPECT_EQ(ekran->kaydirmaHizi(), 0);
}

TEST_F(GaleriSecimi, SagTikMenusuVeTumunuSec) {
  const QString ac = AppL10n::t("sagtik_ac"), sec = AppL10n::t("sagtik_sec"),
                cikar = AppL10n::t("sagtik_secimden_cikar"), tumu = AppL10n::t("sagtik_tumunu_sec"),
                kapat = AppL10n::t("sagtik_secimi_kapat"), tani = "Tanı menüsü";
  // Outside any cell: no menu.
  bas(QPoint(5, 5), Qt::RightButton);
  EXPECT_EQ(acikMenu(), nullptr);

  auto sec_ = [&](int p, const QString &metin) {
    bas(hucre(p), Qt::RightButton);
    QMenu *m = acikMenu();
    if (!m)
      return QStringList{"menü yok"};
    const QStringList s = menuMetinleri(m);
    for (QAction *a : m->actions())
      if (a->text() == metin) {
        a->trigger();
        break;
      }
    m->close();
    test::olaylariIsle();
    return s;
  };
  EXPECT_EQ(sec_(2, sec), (QStringList{ac, sec, tumu, tani}));
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({2}));
  EXPECT_EQ(sec_(2, cikar), (QStringList{cikar, tumu, kapat, tani}));
  EXPECT_FALSE(ekran->secimModu());
  sec_(7, sec);
  EXPECT_EQ(sec_(3, tumu), (QStringList{sec, tumu, kapat, tani}));
  ASSERT_EQ(ekran->secilenIndeksler().size(), 60);
  EXPECT_EQ(ekran->secilenIndeksler().front(), sirali(7)); // the earlier ones keep their place
  sec_(0, kapat);
  EXPECT_FALSE(ekran->secimModu());
  EXPECT_TRUE(ekran->secilenIndeksler().isEmpty());
}

TEST_F(GaleriSecimi, GrupKutusu) {
  auto *izgara = ekran->izgara();
  // The check box of the second day's header, where the edit button is otherwise.
  auto kutu = [&](int grup) {
    int satir = -1;
    for (size_t r = 0, g = 0; r < izgara->satirlar().size(); ++r)
      if (izgara->satirlar()[r].baslik && static_cast<int>(g++) == grup)
        satir = static_cast<int>(r);
    double y = izgara->ustPay() - izgara->verticalScrollBar()->value();
    for (int r = 0; r < satir; ++r)
      y += izgara->satirYukseklikleri()[static_cast<size_t>(r)];
    const double bant = izgara->baslikTemelYuksekligi() - 30;
    return QPoint(12 + 13, static_cast<int>(y + 12 - 3 + (bant - 26) / 2 + 13));
  };
  tikla(0);
  EXPECT_TRUE(ekran->secilenIndeksler().isEmpty()); // plain click opened it
  bas(hucre(0));
  o.sahte.ilerlet(500);
  birak(hucre(0));
  bas(kutu(1));
  birak(kutu(1));
  QList<int> beklenen{sirali(0)};
  for (int p = 10; p < 20; ++p)
    beklenen << sirali(p);
  EXPECT_EQ(ekran->secilenIndeksler(), beklenen);
  bas(kutu(1));
  birak(kutu(1));
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({0}));
  bas(kutu(0));
  birak(kutu(0)); // selects the rest of day one
  EXPECT_EQ(ekran->secilenIndeksler().size(), 10);
  bas(kutu(0));
  birak(kutu(0)); // unticking the whole selection ends the mode
  EXPECT_FALSE(ekran->secimModu());
}

TEST_F(GaleriSecimi, KolajSiniri) {
  ekran->kolajSiniriAyarla(4);
  bas(hucre(0));
  o.sahte.ilerlet(500);
  birak(hucre(0));
  tikla(1);
  tikla(2);
  ASSERT_EQ(ekran->secilenIndeksler(), sirayla({0, 1, 2}));
  tikla(3);
  EXPECT_EQ(ekran->secilenIndeksler().size(), 4);
  tikla(4);
  EXPECT_EQ(ekran->secilenIndeksler().size(), 4);
  auto *bildirim = KisaBildirim::gorunen(ekran.get());
  ASSERT_NE(bildirim, nullptr);
  EXPECT_EQ(bildirim->text(), AppL10n::t("kolaj_en_fazla", {{"n", "4"}}));
  ekran->tumunuSec();
  EXPECT_EQ(ekran->secilenIndeksler().size(), 4);
  // A drag silently stops adding at the limit.
  tikla(3);
  surukle(20, {25});
  EXPECT_EQ(ekran->secilenIndeksler(), sirayla({0, 1, 2, 20}));
}

TEST_F(GaleriSecimi, SecimModundaListeDonar) {
  tikla(0);
  bas(hucre(0));
  o.sahte.ilerlet(500);
  birak(hucre(0));
  const QString ilk = ekran->gorunenOgeler()[static_cast<size_t>(sirali(0))].uuid;
  o.kaydet({test::galeriKaydi("yeni", "/m", "yeni.jpg", "resim", QDateTime(QDate(2030, 1, 1), QTime(1, 0)))});
  for (int i = 0; i < 10; ++i) { // the watch's passes (500 ms of the clock) come and go
    o.sahte.ilerlet(100);
    test::olaylariIsle(20);
  }
  EXPECT_EQ(ekran->gorunenOgeler().size(), 60);
  EXPECT_EQ(ekran->gorunenOgeler()[static_cast<size_t>(ekran->secilenIndeksler().front())].uuid, ilk);
  ekran->secimiKapat();
  ASSERT_TRUE(test::bekleKadar([&] { return ekran->gorunenOgeler().size() == 61; }));
}
