// The file browser's start-page frame and its input: which top bar each mode shows, the
// side rail by edge swipe, profile button, scrim and fling, the rail's actions through
// the shell's interface, the order in which back requests undo state, the grid's
// two-finger zoom from real touch events, and picker mode.

#include "ekranlar/klasor_gezgini_test_yardim.h"

#include "cekirdek/saat.h"
#include "ekranlar/kabuk_arayuzu.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// The shell as the browser sees it: a rail of plain buttons, one per action, and a
// record of where the browser sent the user.
class SahteKabuk final : public KabukArayuzu {
public:
  QWidget *railYap(QWidget *ust, int secili, RailEylemleri e) override {
    railSecili = secili;
    auto *r = new QWidget(ust);
    auto dugme = [r](const char *ad, std::function<void()> f) {
      auto *b = new QToolButton(r);
      b->setObjectName(QString::fromLatin1(ad));
      QObject::connect(b, &QToolButton::clicked, r, std::move(f));
    };
    dugme("galeri", [e] { e.sekmeSecildi(0); });
    dugme("cihazlar", [e] { e.sekmeSecildi(1); });
    dugme("ayarlar", [e] { e.sekmeSecildi(2); });
    dugme("dosyalar", e.dosyalariAc);
    dugme("albumler", e.albumleriAc);
    dugme("baglantilar", e.baglantilariAc);
    dugme("gecmis", e.erisimGecmisiAc);
    dugme("eslestir", e.eslestirBaslat);
    dugme("yenile", e.baglantiYenile);
    return r;
  }
  qreal railGenisligi(const QWidget *) const override { return 200; }
  QWidget *profilDugmesiYap(QWidget *ust, std::function<void()> dokun) override {
    auto *b = new QToolButton(ust);
    QObject::connect(b, &QToolButton::clicked, b, std::move(dokun));
    return b;
  }
  void profilDugmesiAyarla(QWidget *, bool railAcik, qreal, int) override { profilAcik = railAcik; }
  QWidget *logoYap(QWidget *ust, std::function<void()> dokun) override {
    auto *b = new QToolButton(ust);
    QObject::connect(b, &QToolButton::clicked, b, std::move(dokun));
    return b;
  }
  QMenu *temaMenusuYap(QWidget *ust) override { return new QMenu(ust); }
  void sekmeyeGit(int sekme) override { sekmeler << sekme; }
  bool ekranAc(const QString &ad) override {
    ekranlar << ad;
    return true;
  }

  int railSecili = -1;
  bool profilAcik = false;
  QList<int> sekmeler;
  QStringList ekranlar;
};

struct KabukKapsami {
  SahteKabuk kabuk;
  KabukKapsami() { kabukArayuzuAyarla(&kabuk); }
  ~KabukKapsami() { kabukArayuzuAyarla(nullptr); }
};

// Until the rail stands still where `acik` puts it.
bool railDurdu(KlasorGezginiEkrani &e, bool acik) {
  return bekleKadar([&] { return e.railAcik() == acik && e.railKonumu() == (acik ? 0 : -240); });
}

// A left-button drag from `a` to `b` on `w` over `ms` of the (fake) clock.
void surukle(QWidget *w, QPoint a, QPoint b, SahteSaat &s, qint64 ms) {
  QTest::mousePress(w, Qt::LeftButton, {}, a);
  s.ilerlet(ms);
  QTest::mouseMove(w, b);
  QTest::mouseRelease(w, Qt::LeftButton, {}, b);
}

QPointingDevice *dokunmatik() {
  static QPointingDevice *d = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
  return d;
}

QByteArray ikiKlasor(const GezginOrtami &o) {
  const QByteArray k = QFile::encodeName(o.kok);
  QDir().mkpath(o.kok + u"/bir"_s);
  QDir().mkpath(o.kok + u"/iki"_s);
  GezginOrtami::yaz(k + "/bir/a.jpg", 10);
  GezginOrtami::yaz(k + "/bir/b.txt", 20);
  GezginOrtami::yaz(k + "/iki/c.png", 30);
  return k;
}

int satirNo(const KlasorGezginiEkrani &e, const QString &ad) {
  const gezgin::Model &m = e.model();
  for (std::size_t i = 0; i < m.klasorlar.size(); ++i)
    if (gezgin::sonParca(m.klasorlar[i].yol) == ad)
      return int(i);
  for (std::size_t i = 0; i < m.dosyalar.size(); ++i)
    if (gezgin::sonParca(m.dosyalar[i].yol) == ad)
      return int(m.klasorlar.size() + i);
  return -1;
}

} // namespace

TEST(GezginBaslangicCercevesi, UstCubukHerKipte) {
  GezginOrtami o;
  KabukKapsami k;
  struct Durum {
    const char *ad;
    bool gomulu, secici, klasorAcik;
    bool markali; // the branded bar and the edge strip
  };
  const Durum durumlar[] = {
      {"kök", false, false, false, true},
      {"klasör açık", false, false, true, false},
      {"kabuğun sayfası", true, false, false, false},
      {"seçici", false, true, false, false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    KlasorGezginiEkrani::Parametreler p;
    p.gomulu = d.gomulu;
    p.secici = d.secici;
    if (d.klasorAcik)
      p.baslangicYolu = QFile::encodeName(o.kok);
    KlasorGezginiEkrani e(o.vt, std::move(p));
    e.resize(600, 800);
    e.show();
    GezginOrtami::bekle(e);
    EXPECT_EQ(e.baslangicSayfasi(), d.markali);
    EXPECT_EQ(e.ustBar()->isVisible(), d.markali);
    EXPECT_EQ(e.kenarSeridi()->isVisible(), d.markali);
    EXPECT_EQ(e.findChild<QWidget *>(u"gezgin_geri"_s)->parentWidget()->isVisible(), !d.markali);
    // Off the start page the rail does not open.
    e.railAyarla(true);
    EXPECT_EQ(e.railAcik(), d.markali);
  }
}

TEST(GezginBaslangicCercevesi, KenarKaydirmaPerdeVeFirlatma) {
  GezginOrtami o;
  KabukKapsami k;
  SahteSaat s;
  SaatKapsami sk(s);
  auto e = o.ac(std::nullopt);
  e->resize(600, 800);
  QWidget *kenar = e->kenarSeridi();
  // The strip lies along the left edge, under the 56-pixel bar.
  EXPECT_EQ(kenar->geometry(), QRect(0, 56, 16, 800 - 56));
  struct Kaydirma {
    const char *ad;
    int dx;
    qint64 ms;
    bool acar;
  };
  const Kaydirma kaydirmalar[] = {
      {"hızlı sağa", 150, 200, true},   // 750 px/s
      {"yavaş sağa", 100, 1000, false}, // 100 px/s
      {"hızlı sola", -10, 50, false},
  };
  for (const Kaydirma &x : kaydirmalar) {
    SCOPED_TRACE(x.ad);
    // The strip is narrow: the drag leaves it, as a finger's does.
    surukle(kenar, QPoint(8, 300), QPoint(8 + x.dx, 305), s, x.ms);
    EXPECT_EQ(e->railAcik(), x.acar);
    e->railAyarla(false);
    ASSERT_TRUE(railDurdu(*e, false));
  }
  // A swipe that starts further in falls on the listing, not on the strip.
  EXPECT_NE(e->childAt(QPoint(20, 300)), kenar);
  EXPECT_EQ(e->childAt(QPoint(8, 300)), kenar);

  // Open: the rail slides to 0, the scrim covers the page and the profile button knows.
  surukle(kenar, QPoint(8, 300), QPoint(200, 300), s, 100);
  ASSERT_TRUE(railDurdu(*e, true));
  EXPECT_EQ(k.kabuk.railSecili, 0);
  EXPECT_TRUE(k.kabuk.profilAcik);
  EXPECT_TRUE(e->railPerdesi()->isVisible());
  EXPECT_FALSE(kenar->isVisible());
  // A rightward drag on the scrim leaves it open; a tap closes it.
  surukle(e->railPerdesi(), QPoint(400, 300), QPoint(550, 300), s, 100);
  EXPECT_TRUE(e->railAcik());
  QTest::mouseClick(e->railPerdesi(), Qt::LeftButton, {}, QPoint(400, 300));
  ASSERT_TRUE(railDurdu(*e, false));
  EXPECT_FALSE(k.kabuk.profilAcik);
  EXPECT_FALSE(e->railPerdesi()->isVisible());
  // A leftward fling on the scrim, and one on the rail itself, close it.
  for (QWidget *(*hedef)(KlasorGezginiEkrani &) :
       {+[](KlasorGezginiEkrani &x) { return x.railPerdesi(); },
        +[](KlasorGezginiEkrani &x) { return x.rail()->findChild<QWidget *>(u"galeri"_s); }}) {
    e->railAyarla(true);
    ASSERT_TRUE(railDurdu(*e, true));
    QWidget *w = hedef(*e);
    const QPoint bas = w == e->railPerdesi() ? QPoint(450, 300) : QPoint(w->width() - 2, 5);
    surukle(w, bas, bas - QPoint(150, 0), s, 100);
    EXPECT_TRUE(railDurdu(*e, false));
  }
  // The profile button opens and closes it.
  auto *profil = static_cast<QToolButton *>(e->profilDugmesi());
  profil->click();
  EXPECT_TRUE(railDurdu(*e, true));
  profil->click();
  EXPECT_TRUE(railDurdu(*e, false));
  EXPECT_TRUE(k.kabuk.sekmeler.isEmpty());
}

TEST(GezginBaslangicCercevesi, RailEylemleriVeLogo) {
  GezginOrtami o;
  KabukKapsami k;
  auto e = o.ac(std::nullopt);
  struct Eylem {
    const char *dugme;
    bool acikKalir;
    std::optional<int> sekme;
    QString ekran;
  };
  const Eylem eylemler[] = {
      {"galeri", false, 0, {}},
      {"cihazlar", false, 1, {}},
      {"ayarlar", false, 2, {}},
      {"dosyalar", false, std::nullopt, {}},
      {"albumler", false, std::nullopt, u"albumler"_s},
      {"baglantilar", false, std::nullopt, u"baglantilar"_s},
      {"gecmis", false, std::nullopt, u"erisim_gecmisi"_s},
      {"eslestir", false, 1, {}},
      {"yenile", true, std::nullopt, {}},
  };
  for (const Eylem &x : eylemler) {
    SCOPED_TRACE(x.dugme);
    k.kabuk.sekmeler.clear();
    k.kabuk.ekranlar.clear();
    e->railAyarla(true);
    ASSERT_TRUE(e->railAcik());
    e->rail()->findChild<QToolButton *>(QString::fromLatin1(x.dugme))->click();
    EXPECT_EQ(e->railAcik(), x.acikKalir);
    EXPECT_EQ(k.kabuk.sekmeler, x.sekme ? QList<int>{*x.sekme} : QList<int>{});
    EXPECT_EQ(k.kabuk.ekranlar, x.ekran.isEmpty() ? QStringList{} : QStringList{x.ekran});
    e->railAyarla(false);
  }
  // The logo leaves for the settings tab.
  k.kabuk.sekmeler.clear();
  e->ustBar()->findChild<QToolButton *>(u"gezgin_logo"_s)->click();
  EXPECT_EQ(k.kabuk.sekmeler, QList<int>{2});
  // The bar's search button opens search: the search bar replaces the branded one.
  e->ustBar()->findChild<QWidget *>(u"gezgin_ust_ara"_s)->findChild<QToolButton *>()->click();
  EXPECT_TRUE(e->aramaAcik());
  EXPECT_FALSE(e->ustBar()->isVisible());
  EXPECT_FALSE(e->baslangicSayfasi());
}

TEST(GezginBaslangicCercevesi, GeriIstegiSirasi) {
  GezginOrtami o;
  KabukKapsami k;
  const QByteArray kok = ikiKlasor(o);
  auto e = o.ac(std::nullopt);
  // With the rail open a back request only closes the rail.
  e->railAyarla(true);
  EXPECT_TRUE(e->geriYakala());
  EXPECT_FALSE(e->railAcik());
  // Into the drive, selection on, search on: each request undoes one, innermost first.
  e->dokun(0);
  GezginOrtami::bekle(*e);
  ASSERT_EQ(e->yigin().size(), 1);
  e->aramaAc();
  EXPECT_TRUE(e->geriYakala());
  EXPECT_FALSE(e->aramaAcik());
  GezginOrtami::bekle(*e);
  e->secimAc(satirNo(*e, u"bir"_s));
  ASSERT_TRUE(e->secimModu());
  EXPECT_TRUE(e->geriYakala());
  EXPECT_FALSE(e->secimModu());
  EXPECT_EQ(e->yigin().size(), 1);
  EXPECT_TRUE(e->geriYakala());
  GezginOrtami::bekle(*e);
  EXPECT_TRUE(e->yigin().isEmpty());
  EXPECT_TRUE(e->ustBar()->isVisible());
  EXPECT_FALSE(e->geriYakala());
  EXPECT_TRUE(o.kapatilanlar.empty());
  (void)kok;
}

TEST(GezginIzgarasi, DokunmaylaIkiParmak) {
  GezginOrtami o;
  const QByteArray kok = ikiKlasor(o);
  QWidget pencere;
  pencere.resize(500, 580); // portrait, inside the offscreen screen's 800 × 600
  KlasorGezginiEkrani::Parametreler p;
  p.baslangicYolu = kok + "/bir";
  auto *e = new KlasorGezginiEkrani(o.vt, std::move(p), &pencere);
  e->resize(500, 580);
  pencere.show();
  ASSERT_LT(pencere.width(), pencere.height());
  GezginOrtami::bekle(*e);
  ASSERT_EQ(e->tercihler().gorunum, gezgin::Gorunum::izgara);
  EXPECT_EQ(e->sutunSayisi(), 4);
  QWidget *v = e->gorunum()->viewport();
  // Two fingers, the second put down after the first, spread to twice their distance:
  // 2 columns asked, 3 shown (the portrait floor).
  QTest::touchEvent(v, dokunmatik()).press(0, QPoint(250, 300));
  QTest::touchEvent(v, dokunmatik()).stationary(0).press(1, QPoint(350, 300));
  for (int i = 1; i <= 4; ++i)
    QTest::touchEvent(v, dokunmatik()).move(0, QPoint(250 - 12 * i, 300)).move(1, QPoint(350 + 12 * i, 300));
  QTest::touchEvent(v, dokunmatik()).release(0, QPoint(202, 300)).release(1, QPoint(398, 300));
  EXPECT_EQ(e->sutunSayisi(), 3);
  // One finger alone does not zoom; lifted where it went down it taps the entry.
  QTest::touchEvent(v, dokunmatik()).press(0, QPoint(250, 300));
  QTest::touchEvent(v, dokunmatik()).move(0, QPoint(100, 300));
  QTest::touchEvent(v, dokunmatik()).release(0, QPoint(100, 300));
  EXPECT_EQ(e->sutunSayisi(), 3);
  GezginOrtami::bekle(*e);
  const QRect ilk = e->gorunum()->visualRect(e->gorunum()->model()->index(0, 0));
  QTest::touchEvent(v, dokunmatik()).press(0, ilk.center());
  QTest::touchEvent(v, dokunmatik()).release(0, ilk.center());
  EXPECT_TRUE(bekleKadar([&] { return o.goruntuleyici != nullptr; }));
  // Turned to landscape, the user's count is clamped to the landscape floor.
  pencere.resize(780, 500);
  e->resize(780, 500);
  EXPECT_EQ(e->sutunSayisi(), 4);
}

TEST(GezginSecici, IkiKlasordenSecipBitir) {
  GezginOrtami o;
  const QByteArray kok = ikiKlasor(o);
  KlasorGezginiEkrani::Parametreler p;
  p.secici = true;
  auto e = std::make_unique<KlasorGezginiEkrani>(o.vt, std::move(p));
  e->resize(800, 600);
  e->show();
  GezginOrtami::bekle(*e);
  // The root: the drive (and user folders, when the home has any), no other card.
  for (const gezgin::KlasorGirdi &g : e->model().klasorlar)
    EXPECT_NE(g.yol, KlasorGezginiEkrani::kSonDosyalarGirdisi);
  EXPECT_EQ(e->model().klasorlar.front().yol, o.kok);
  EXPECT_FALSE(e->ustBar()->isVisible());
  QPushButton *ekle = e->ekleDugmesi();
  ASSERT_TRUE(ekle);
  EXPECT_FALSE(ekle->isEnabled());
  EXPECT_EQ(ekle->text(), u"Ekle (0)"_s);

  auto dugmeyeBas = [&](const QString &ad, bool izgara) {
    const int satir = satirNo(*e, ad);
    EXPECT_GE(satir, 0) << ad.toStdString();
    const QRect r = e->gorunum()->visualRect(e->gorunum()->model()->index(satir, 0));
    QTest::mouseClick(e->gorunum()->viewport(), Qt::LeftButton, {},
                      KlasorGezginiEkrani::seciciDugmeAlani(r, izgara).center());
  };
  e->dokun(0);
  GezginOrtami::bekle(*e);
  e->dokun(satirNo(*e, u"iki"_s));
  GezginOrtami::bekle(*e);
  dugmeyeBas(u"c.png"_s, true); // grid
  EXPECT_EQ(ekle->text(), u"Ekle (1)"_s);
  EXPECT_FALSE(o.goruntuleyici) << "the pick button does not open the file";
  EXPECT_FALSE(e->secimModu());
  // Picks survive leaving the folder; the list view has its own button place.
  EXPECT_TRUE(e->geriYakala());
  GezginOrtami::bekle(*e);
  e->menuSecim(u"g:liste"_s);
  e->dokun(satirNo(*e, u"bir"_s));
  GezginOrtami::bekle(*e);
  dugmeyeBas(u"b.txt"_s, false);
  dugmeyeBas(u"a.jpg"_s, false);
  EXPECT_EQ(ekle->text(), u"Ekle (3)"_s);
  dugmeyeBas(u"b.txt"_s, false); // a second press drops the pick
  EXPECT_EQ(ekle->text(), u"Ekle (2)"_s);
  // Selection mode's toggle and the picks change together; leaving selection mode keeps them.
  e->secimAc(satirNo(*e, u"a.jpg"_s));
  EXPECT_EQ(ekle->text(), u"Ekle (1)"_s);
  e->dokun(satirNo(*e, u"a.jpg"_s));
  EXPECT_EQ(ekle->text(), u"Ekle (2)"_s);
  e->secimiKapat();
  EXPECT_EQ(ekle->text(), u"Ekle (2)"_s);
  // A tap beside the button opens the file as anywhere else.
  const QRect r = e->gorunum()->visualRect(e->gorunum()->model()->index(satirNo(*e, u"a.jpg"_s), 0));
  QTest::mouseClick(e->gorunum()->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_TRUE(bekleKadar([&] { return o.goruntuleyici != nullptr; }));
  EXPECT_EQ(ekle->text(), u"Ekle (2)"_s);

  ASSERT_TRUE(ekle->isEnabled());
  ekle->click();
  EXPECT_EQ(o.kapatilanlar, std::vector<QWidget *>{e.get()});
  ASSERT_TRUE(e->seciciSonucu()->has_value());
  const std::vector<Oge> &sonuc = **e->seciciSonucu();
  ASSERT_EQ(sonuc.size(), 2u);
  EXPECT_EQ(sonuc[0].dosyaAdi, u"c.png"_s);
  EXPECT_EQ(sonuc[1].dosyaAdi, u"a.jpg"_s);
  EXPECT_EQ(sonuc[1].uuid, u"gezgin:"_s + o.kok + u"/bir/a.jpg"_s);
}
