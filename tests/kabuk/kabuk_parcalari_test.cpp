// The rail's width rule and list, the transfer panel's rule and event list, and the
// application icon.

#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "kabuk/aktarim_paneli.h"
#include "kabuk/ana_kabuk.h"
#include "kabuk/kabuk_cizim.h"
#include "kabuk/sol_menu_rail.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"
#include "servisler/medya/yayin_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"
#include "tema/sakin_yuzey.h"
#include "widgets/avatar_gorseli.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmapCache>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QToolButton>

#include <memory>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

const QDateTime kT0 = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

IletisimKaydi kayit(QString kume, QString yon, QString tur, QString grupId, int dakika, QString durum = "tamam") {
  IletisimKaydi k;
  k.id = QString::number(qHash(kume + yon + tur + grupId + QString::number(dakika) + durum));
  k.kumeId = std::move(kume);
  k.yon = std::move(yon);
  k.tur = std::move(tur);
  k.grupId = std::move(grupId);
  k.durum = std::move(durum);
  k.zaman = kT0.addSecs(60 * dakika);
  return k;
}

Grup grup(QString id, QString ad) {
  Grup g;
  g.kumeId = std::move(id);
  g.ad = std::move(ad);
  g.simge = QStringLiteral("★");
  return g;
}

} // namespace

// The icons drawn ahead on a worker are the pictures the UI thread draws, for every
// size made ahead and one that is not; a size asked for again (and after the pixmap
// cache was emptied) is the same picture.
TEST(UygulamaSimgesi, OncedenCizilenlerUIIplikcigininResmidir) {
  kabuk::uygulamaSimgeleriniHazirla(2.0);
  struct Durum {
    int boyut;
    qreal dpr;
  };
  for (const Durum d : {Durum{18, 2.0}, Durum{30, 2.0}, Durum{64, 1.0}, Durum{96, 2.0}, Durum{24, 1.0}}) {
    const QImage beklenen = kabuk::uygulamaSimgesiResmi(d.boyut, d.dpr);
    ASSERT_EQ(beklenen.size(), QSize(qRound(d.boyut * d.dpr), qRound(d.boyut * d.dpr)));
    const QPixmap pm = kabuk::uygulamaSimgesi(d.boyut, d.dpr);
    EXPECT_EQ(pm.devicePixelRatio(), d.dpr) << d.boyut;
    EXPECT_EQ(pm.toImage().convertToFormat(beklenen.format()), beklenen) << d.boyut << "@" << d.dpr;
    EXPECT_EQ(kabuk::uygulamaSimgesi(d.boyut, d.dpr).cacheKey(), pm.cacheKey()) << d.boyut;
  }
  QPixmapCache::clear();
  EXPECT_EQ(kabuk::uygulamaSimgesi(30, 2.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            kabuk::uygulamaSimgesiResmi(30, 2.0));
}

TEST(SolMenuRail, GenislikKurali) {
  const std::pair<qreal, qreal> durumlar[] = {{400, 172}, {600, 204}, {1000, 240}, {0, 172}};
  for (auto [pencere, beklenen] : durumlar)
    EXPECT_DOUBLE_EQ(SolMenuRail::genislikHesapla(pencere), beklenen) << pencere;
}

TEST(SolMenuRail, GrupSayilariSiralamaVeArama) {
  std::vector<IletisimKaydi> k;
  // Group A: five items sent in one batch count once; five received count five; deleted
  // records count neither as items nor as unread.
  for (int i = 0; i < 5; ++i)
    k.push_back(kayit("A", "giden", "oge", "toplu1", i));
  for (int i = 0; i < 5; ++i)
    k.push_back(kayit("A", "gelen", "oge", "", 10 + i));
  k.push_back(kayit("A", "gelen", "oge", "", 20, "silindi"));
  // Group B: one older text message.
  k.push_back(kayit("B", "gelen", "metin", "", -100));
  const std::vector<Grup> gruplar = {grup("C", "Işıklı İstanbul"), grup("B", "Bahçe"), grup("A", "Aile")};
  std::vector<GrupUyesi> uyeler(3);
  uyeler[0].kumeId = uyeler[1].kumeId = uyeler[2].kumeId = "A";
  uyeler[0].durum = uyeler[1].durum = "aktif";
  uyeler[2].durum = "ayrildi";
  RailKisi kisi;
  kisi.cihazId = "d1";
  kisi.ad = "Tablet";
  kisi.kullaniciAdi = "Ayse";
  kisi.sonZaman = kT0.addSecs(60 * 5);

  // Read mark after minute 12 of group A: the records of minutes 13 and 14 are unread.
  const auto okundu = [](const QString &id) {
    return id == "A" ? kT0.addSecs(60 * 12).toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
  };
  const auto l = detail::railGirdileri(gruplar, uyeler, k, {kisi}, okundu, {});
  ASSERT_EQ(l.size(), 4u);
  // Newest first; the group without any record last.
  EXPECT_EQ(l[0].grup->kumeId, "A");
  EXPECT_EQ(l[1].kisi->cihazId, "d1");
  EXPECT_EQ(l[2].grup->kumeId, "B");
  EXPECT_EQ(l[3].grup->kumeId, "C");
  EXPECT_FALSE(l[3].sonZaman.has_value());
  EXPECT_EQ(l[0].ogeler, 6);
  EXPECT_EQ(l[0].okunmamis, 2);
  EXPECT_EQ(l[0].uyeler, 2);
  // Before the read marks are loaded nothing is unread.
  EXPECT_EQ(detail::railGirdileri(gruplar, uyeler, k, {}, {}, {})[0].okunmamis, 0);

  struct Arama {
    QString sorgu;
    QStringList beklenen;
  };
  // Typed text and names through the one search rule: I, İ, ı and i match each other.
  const Arama aramalar[] = {{"  AILE ", {"A"}}, {"ail", {"A"}},      {"ayse", {"d1"}},           {"TAB", {"d1"}},
                            {"zzz", {}},        {"istanbul", {"C"}}, {"IŞIKLI", {"C"}},          {"ışıklı", {"C"}},
                            {"BAHÇE", {"B"}},   {"bahce", {}},       {"", {"A", "d1", "B", "C"}}};
  for (const auto &a : aramalar) {
    QStringList bulunan;
    for (const auto &g : detail::railGirdileri(gruplar, uyeler, k, {kisi}, okundu, a.sorgu))
      bulunan << (g.grup ? g.grup->kumeId : g.kisi->cihazId);
    EXPECT_EQ(bulunan, a.beklenen) << a.sorgu.toStdString();
  }
}

TEST(SolMenuRail, AlcakYukseklikteTumuKayarAramaKapanincaTemizlenir) {
  SolMenuRail r(3, nullptr, {});
  for (auto [yukseklik, sarili] : {std::pair{640, false}, {639, true}, {900, false}}) {
    r.resize(220, yukseklik);
    r.show();
    test::olaylariIsle();
    EXPECT_EQ(r.sarili(), sarili) << yukseklik;
  }
  Cihaz a, b;
  a.cihazId = "a";
  a.ad = "Masaüstü";
  b.cihazId = "b";
  b.ad = "Telefon";
  b.eslesmeKoptu = true;
  r.kaynaklariAyarla({}, {}, {}, {a, b});
  EXPECT_EQ(r.girdiler().size(), 2u);
  r.aramayiAc(true);
  r.aramaMetniAyarla("TELE");
  ASSERT_EQ(r.girdiler().size(), 1u);
  EXPECT_EQ(r.girdiler()[0].kisi->cihazId, "b");
  r.aramayiAc(false);
  EXPECT_EQ(r.aramaMetni(), "");
  EXPECT_EQ(r.girdiler().size(), 2u);
}

namespace {

// What the screen shows of a window of 600 × 700 holding a rail of 240 × 630 at its
// left, made hidden once the window is up (as the shell makes it after its first
// frame); `onceCiz` renders the window before the rail is first shown.
QImage railEkrani(bool onceCiz) {
  QWidget pencere;
  pencere.resize(600, 700);
  pencere.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  auto *r = new SolMenuRail(0, nullptr, {}, &pencere);
  r->hide();
  if (onceCiz) {
    (void)pencere.grab();
    // Right after the render, before any later turn of the event loop, nothing under the
    // rail is left held: what the hold saw built is as drawable as the rest.
    for (QWidget *w : r->findChildren<QWidget *>())
      EXPECT_TRUE(w->updatesEnabled()) << "after the render: " << w->metaObject()->className() << " "
                                       << w->objectName().toStdString();
  }
  test::olaylariIsle(20);
  r->setGeometry(0, 0, 240, 630);
  r->show();
  test::olaylariIsle(100);
  for (QWidget *w : r->findChildren<QWidget *>()) {
    if (w->isVisible()) {
      EXPECT_TRUE(w->updatesEnabled()) << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
  }
  return QGuiApplication::primaryScreen()->grabWindow(pencere.winId()).toImage().copy(QRect(0, 0, 240, 630));
}

} // namespace

// A render of the window while the rail is still hidden (a fading panel's effect, a
// page's grab) hands the rail its pending resize with updates held off: shown later at
// a low height, it must still paint its entries on screen, as a rail never rendered
// before does.
TEST(SolMenuRail, GosterilmedenOnceCizilenPencereRayiBosBirakmaz) {
  const QImage duz = railEkrani(false);
  const QImage cizilmis = railEkrani(true);
  ASSERT_EQ(duz.size(), cizilmis.size());
  int farkli = 0;
  for (int y = 0; y < duz.height(); ++y)
    for (int x = 0; x < duz.width(); ++x)
      farkli += duz.pixel(x, y) != cizilmis.pixel(x, y);
  EXPECT_LT(farkli, duz.width() * duz.height() / 100) << "the rail's entries are not painted";
  // The rail's entries are on screen at all: more than the panel's few shades.
  QSet<QRgb> renkler;
  for (int y = 0; y < duz.height(); y += 2)
    for (int x = 0; x < duz.width(); x += 2)
      renkler.insert(duz.pixel(x, y));
  EXPECT_GT(renkler.size(), 12);
}

// The rail's small buttons and its rule follow a theme changed while it is shown: in the
// dark theme their icons are drawn in its light text colour (drawn once they stayed the
// light theme's dark one, nearly invisible on the dark surface).
TEST(SolMenuRail, KucukDugmelerTemaDegisinceYenidenCizilir) {
  const QColor seed = QColor::fromRgba(0xFF000000);
  SakinYuzey::uygula(SakinYuzey::acik(seed));
  SolMenuRail r(0, nullptr, {});
  r.resize(220, 700);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  // The brightest and darkest opaque pixels of a button's icon.
  const auto ikonParlakligi = [&](const char *ad) -> std::pair<int, int> {
    const auto *d = r.findChild<QToolButton *>(QString::fromLatin1(ad));
    if (d == nullptr)
      return {-1, -1};
    const QImage resim = d->icon().pixmap(d->iconSize()).toImage();
    int enAcik = -1, enKoyu = 256;
    for (int y = 0; y < resim.height(); ++y)
      for (int x = 0; x < resim.width(); ++x)
        if (qAlpha(resim.pixel(x, y)) > 200) {
          enAcik = std::max(enAcik, qGray(resim.pixel(x, y)));
          enKoyu = std::min(enKoyu, qGray(resim.pixel(x, y)));
        }
    return {enAcik, enKoyu};
  };
  for (const char *ad : {"rail_eslestir", "rail_yenile", "rail_ara"}) {
    SCOPED_TRACE(ad);
    SakinYuzey::uygula(SakinYuzey::acik(seed));
    test::olaylariIsle(50);
    EXPECT_LT(ikonParlakligi(ad).first, 128) << "açık temada koyu çizilmeli";
    SakinYuzey::uygula(SakinYuzey::koyu(seed));
    test::olaylariIsle(50);
    EXPECT_GT(ikonParlakligi(ad).second, 128) << "koyu temada açık çizilmeli";
  }
  SakinYuzey::uygula(SakinYuzey::acik(seed));
  qApp->setStyleSheet(QString());
}

namespace {

// A plain picture of one colour saved as `yol` (its format from the name).
bool tekRenkYaz(const QString &yol, QSize boyut, QColor renk) {
  QImage resim(boyut, QImage::Format_RGB32);
  resim.fill(renk);
  return resim.save(yol, nullptr, 95);
}

bool yakinMi(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

// The rail's profile line and the app bar's profile button paint the own photo, and
// follow the photo service: a new photo set, the file rewritten with the counter
// raised, the photo removed (initials again).
TEST(SolMenuRail, ProfilFotografiniGosterirVeIzler) {
  test::GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  AyarlarServisi a(depo);
  ASSERT_TRUE(test::tamamla(a.kullaniciAdiGuncelle("deniz")));
  AyarlarServisi *onceki = ayarlar;
  ayarlar = &a;
  using P = ProfilFotoServisi;
  const QString benim = P::ornek.benimTamYolu();
  ASSERT_TRUE(benim.startsWith(ev.yol())) << benim.toStdString();
  const QColor kirmizi(220, 30, 30), mavi(20, 60, 210), yesil(30, 170, 60);
  ASSERT_TRUE(tekRenkYaz(benim, {512, 512}, kirmizi));

  SolMenuRail r(0, nullptr, {});
  r.resize(220, 700);
  r.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&r));
  // The app bar's profile button shows the same photo.
  std::unique_ptr<QWidget> dugme(railProfilButonuYap({}, nullptr));
  dugme->resize(200, 42);
  dugme->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dugme.get()));
  // The colour a widget paints in the middle of its avatar of that name.
  const auto ortasi = [](QWidget *w, const char *ad) -> std::optional<QColor> {
    const auto *avatar = w->findChild<AvatarGorseli *>(QString::fromLatin1(ad));
    if (!avatar)
      return std::nullopt;
    const QImage resim = w->grab().toImage();
    const QPointF p = QPointF(avatar->mapTo(w, avatar->rect().center())) * resim.devicePixelRatio();
    return resim.pixelColor(p.toPoint());
  };
  const auto orta = [&] { return ortasi(&r, "rail_profil_fotografi"); };
  const auto gosterir = [&](QColor renk) {
    return test::bekleKadar(
        [&] {
          const auto c = orta();
          const auto d = ortasi(dugme.get(), "kabuk_profil_fotografi");
          return c && yakinMi(*c, renk) && d && yakinMi(*d, renk);
        },
        3000);
  };
  EXPECT_TRUE(gosterir(kirmizi)) << "the photo on disk when the rail is built";

  const QString kaynak = ev.yol() + "/yeni.png";
  ASSERT_TRUE(tekRenkYaz(kaynak, {800, 600}, mavi));
  ASSERT_TRUE(test::tamamla(P::ornek.ayarla(kaynak)));
  EXPECT_TRUE(gosterir(mavi)) << "a photo set through the service";

  ASSERT_TRUE(tekRenkYaz(benim, {512, 512}, yesil));
  P::degisimSayaci.ayarla(P::degisimSayaci.deger() + 1);
  EXPECT_TRUE(gosterir(yesil)) << "the file rewritten, the counter raised";

  P::ornek.kaldir();
  EXPECT_TRUE(test::bekleKadar(
      [&] {
        const auto *avatar = r.findChild<AvatarGorseli *>(QStringLiteral("rail_profil_fotografi"));
        return avatar && !avatar->fotoVar();
      },
      3000));
  const auto *avatar = r.findChild<AvatarGorseli *>(QStringLiteral("rail_profil_fotografi"));
  ASSERT_TRUE(avatar);
  EXPECT_EQ(avatar->basHarfler(), detail::basHarfleri("@deniz"));
  const auto c = orta();
  ASSERT_TRUE(c);
  EXPECT_FALSE(yakinMi(*c, yesil));
  const auto *dugmeAvatari = dugme->findChild<AvatarGorseli *>(QStringLiteral("kabuk_profil_fotografi"));
  ASSERT_TRUE(dugmeAvatari);
  EXPECT_FALSE(dugmeAvatari->fotoVar());
  EXPECT_EQ(dugmeAvatari->basHarfler(), detail::basHarfleri("@deniz"));
  ayarlar = onceki;
}

class AktarimPaneliTesti : public ::testing::Test {
protected:
  SahteSaat saat_;
  SaatKapsami kapsam_{saat_};
  void SetUp() override {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::islem().ayarla(std::nullopt);
  }
  void TearDown() override {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::islem().ayarla(std::nullopt);
  }
};

TEST_F(AktarimPaneliTesti, OlaylarBesSaniyeTutulur) {
  struct Durum {
    qint64 aralikMs;
    int kalan;
  };
  // An event exactly 5 s old is gone; one just younger stays.
  for (const auto &d : {Durum{6000, 1}, Durum{5000, 1}, Durum{4999, 2}, Durum{3000, 2}}) {
    AktarimPaneli::olaylar().ayarla({});
    AktarimPaneli::olay("bir");
    saat_.ilerlet(d.aralikMs);
    AktarimPaneli::olay("iki");
    EXPECT_EQ(AktarimPaneli::olaylar().deger().size(), d.kalan) << d.aralikMs;
    EXPECT_EQ(AktarimPaneli::olaylar().deger().back().metin, "iki");
  }
  // The panel clears the list 5 s after the last new event.
  AktarimPaneli p;
  AktarimPaneli::olay("üç");
  test::olaylariIsle();
  EXPECT_TRUE(p.acik());
  saat_.ilerlet(4999);
  EXPECT_FALSE(AktarimPaneli::olaylar().deger().isEmpty());
  saat_.ilerlet(1);
  EXPECT_TRUE(AktarimPaneli::olaylar().deger().isEmpty());
}

TEST_F(AktarimPaneliTesti, KapatilanPanelYeniIsteGeriGelirBitinceGider) {
  AktarimPaneli p;
  p.resize(400, 100);
  AktarimPaneli::islem().ayarla(AktarimIslemi{"siliniyor", 1, 10});
  test::olaylariIsle();
  EXPECT_TRUE(p.gorunur());
  EXPECT_EQ(p.baslik(), AppL10n::t("aktarim_baslik"));
  p.paneliKapat();
  // The same work going on keeps it closed ...
  AktarimPaneli::islem().ayarla(AktarimIslemi{"siliniyor", 5, 10});
  test::olaylariIsle();
  EXPECT_FALSE(p.acik());
  // ... an event brings it back.
  AktarimPaneli::olay("hata oldu", true);
  test::olaylariIsle();
  EXPECT_TRUE(p.acik());
  saat_.ilerlet(5000); // the events are gone
  test::olaylariIsle();
  // The work ends: the completion row, then gone 5 s later.
  AktarimPaneli::islem().ayarla(std::nullopt);
  test::olaylariIsle();
  EXPECT_TRUE(p.bitti());
  EXPECT_EQ(p.satirMetinleri(), QStringList(AppL10n::t("aktarim_tamamlandi")));
  saat_.ilerlet(4000);
  // New work within the 5 s cancels the closing.
  AktarimPaneli::islem().ayarla(AktarimIslemi{"taşınıyor", 0, 3});
  test::olaylariIsle();
  saat_.ilerlet(2000);
  EXPECT_TRUE(p.acik());
  EXPECT_FALSE(p.bitti());
  AktarimPaneli::islem().ayarla(std::nullopt);
  test::olaylariIsle();
  saat_.ilerlet(5000);
  test::olaylariIsle();
  EXPECT_FALSE(p.acik());
  EXPECT_FALSE(p.gorunur());
}

// The card's rows are the live rows in their banner form: the operation with its counts,
// then the events in order (an error among them); after the first pass no preparation.
TEST_F(AktarimPaneliTesti, SatirlarCanliSatirlardir) {
  AktarimKuyrugu kuyruk(nullptr);
  AktarimPaneli p;
  p.kuyrukAyarla(kuyruk);
  p.ilkGecisKaynagiAyarla([] { return true; });
  IndirmeIlerlemeServisi::testIcinSifirla();
  IndirmeIlerlemeServisi::hazirlikGuncelle("tarama", 1, 4);
  AktarimPaneli::islem().ayarla(AktarimIslemi{"siliniyor", 3, 10});
  AktarimPaneli::olay("gönderildi");
  AktarimPaneli::olay("olmadı", true);
  test::olaylariIsle();
  EXPECT_EQ(p.satirMetinleri(), (QStringList{"siliniyor · 3/10", "gönderildi", "olmadı"}));
  aktarim_satirlari::CanliGirdi g = aktarim_satirlari::canliGirdisi();
  g.isler = {};
  g.ilkGecisYapildi = true;
  QStringList beklenen;
  for (const AktarimSatiri &s : aktarim_satirlari::canli(g, true).satirlar)
    beklenen << s.metin;
  EXPECT_EQ(p.satirMetinleri(), beklenen);
  IndirmeIlerlemeServisi::testIcinSifirla();
}

TEST_F(AktarimPaneliTesti, YalnizMedyaOlaylariHazirlikBasligiVerir) {
  AktarimPaneli p;
  AktarimPaneli::olay("12 önizleme hazır", false, true);
  test::olaylariIsle();
  EXPECT_EQ(p.baslik(), AppL10n::t("hazirlik_baslik"));
  AktarimPaneli::olay("gönderildi", false, false);
  test::olaylariIsle();
  EXPECT_EQ(p.baslik(), AppL10n::t("aktarim_baslik"));
}

// The casting entry comes after the access history, calls its action, and looks
// selected (drawn otherwise) exactly while a TV is chosen.
TEST(SolMenuRail, YayinGirdisi) {
  YayinServisi::ornek().testIcinSifirla();
  int cagri = 0;
  SolMenuRail::Eylemler e;
  e.yayinTvAc = [&] { ++cagri; };
  QWidget pencere;
  pencere.resize(400, 800);
  auto *r = new SolMenuRail(0, nullptr, std::move(e), &pencere);
  r->setGeometry(0, 0, 240, 780);
  pencere.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  QWidget *gecmis = r->findChild<QWidget *>(QStringLiteral("rail_rail_erisim_gecmisi"));
  QWidget *yayin = r->findChild<QWidget *>(QStringLiteral("rail_yayin_tv"));
  ASSERT_TRUE(gecmis && yayin);
  EXPECT_GT(yayin->y(), gecmis->y());
  EXPECT_EQ(yayin->accessibleName(), AppL10n::t(QStringLiteral("yayin_tv")));
  QTest::mouseClick(yayin, Qt::LeftButton);
  EXPECT_EQ(cagri, 1);
  const QImage secilmemis = yayin->grab().toImage();
  YayinServisi::ornek().testIcinDurumAyarla({.cihazAdi = QStringLiteral("Salon")});
  EXPECT_NE(yayin->grab().toImage(), secilmemis);
  YayinServisi::ornek().testIcinDurumAyarla({});
  EXPECT_EQ(yayin->grab().toImage(), secilmemis);
  YayinServisi::ornek().testIcinSifirla();
}
