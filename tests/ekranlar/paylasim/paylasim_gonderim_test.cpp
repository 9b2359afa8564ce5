/*
 * Checks how chosen files reach devices, groups and found users, first through the rule functions
 * with plain data and then through the real screen. In the rules, a selected recipient is
 * flattened into single targets, and the send turns each target into a started, pending or failed
 * count. The screen tests share a database, two real files and one recording object, which is
 * plugged in through a static hook that must be set before a send and cleared afterwards. Tests of
 * delayed searches put a fake clock in place before they build the widget, so the delays are
 * stepped by hand.
 */
#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/aktarim_olaylari.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/cihaz_kapagi.h"
#include "widgets/cihazlar/rehber_arama_sonuclari.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;
namespace gb = kavilo::gonderim_bicim;

namespace {

// With usable false the token stays empty, which the rules below treat as a pairing that cannot be
// sent to. The last argument ties the device to a user's id, which is how a send to a user finds a
// device.
Cihaz cihaz(const QString &id, const QString &ad, const QString &kullanici = {}, bool usable = true,
            const QString &kullaniciId = {}) {
  Cihaz c;
  c.cihazId = id;
  c.ad = ad;
  c.kullaniciAdi = kullanici;
  c.kullaniciId = kullaniciId;
  c.guvenToken = usable ? u"t"_s : QString();
  return c;
}

// The command is split at a separator into a user part and a device part, both trimmed and
// compared without regard to case; the device part may match anywhere in the name. For " ali / a "
// both "Ali's LAPTOP 2" and "Masaüstü" contain an "a", so the first is chosen but not sent to at
// once.
TEST(GonderimKurallari, KomutAlicisi) {
  // The device without a token comes first on purpose: if it were not skipped, "Ali/Laptop" would
  // match two devices and lose its at-once send.
  const std::vector<Cihaz> cihazlar{cihaz(u"k"_s, u"Ali's LAPTOP 1"_s, u"@ali"_s, false),
                                    cihaz(u"a"_s, u"Ali's LAPTOP 2"_s, u"@ali"_s),
                                    cihaz(u"b"_s, u"Masaüstü"_s, u"ali"_s), cihaz(u"c"_s, u"Laptop"_s, u"veli"_s)};
  struct Durum {
    QString komut;
    bool hemen;
    QString cihaz; // "" none
    // True only if the command asked for it and exactly one device matched; "ali\\lap" has a
    // single match but did not ask.
    bool hemenGonder;
    // Filled only when no device was chosen, so the screen can fall back to a search.
    QString arama;
  };
  const std::vector<Durum> durumlar{
      {u"Ali/Laptop"_s, true, u"a"_s, true, {}},        // the broken pairing is skipped
      {u"ali\\lap"_s, false, u"a"_s, false, {}},       // "\" before "/"
      {u"ali"_s, true, {}, false, u"ali"_s},           // no separator: a search
      {u"ali/"_s, true, {}, false, u"ali"_s},          // empty device part: a search
      {u"Ali/Yok"_s, true, {}, false, u"Ali"_s},       // no match: a search for the user part
      {u"@ali/ü"_s, true, u"b"_s, true, {}},           // one match, "@" removed
      {u" ali / a "_s, true, u"a"_s, false, {}},       // two matches: the first, no at-once send
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.komut.toStdString());
    const gb::KomutCozumu k = gb::komutAliciyiCoz(d.komut, d.hemen, cihazlar);
    EXPECT_EQ(k.cihaz ? k.cihaz->cihazId : QString(), d.cihaz);
    EXPECT_EQ(k.hemenGonder, d.hemenGonder);
    EXPECT_EQ(k.arama, d.arama);
  }
}

// Two of the four groups drop out: g3 is not active, and g2 has no one left to send to, since x
// has no token and a has left. In g1 the member "kendi" is not among the known devices and is left
// out.
TEST(GonderimKurallari, GruplarVeDuzlestirme) {
  const std::vector<Cihaz> cihazlar{cihaz(u"a"_s, u"A"_s, u"ali"_s), cihaz(u"b"_s, u"B"_s),
                                    cihaz(u"x"_s, u"X"_s, {}, false)};
  Grup g1{u"g1"_s, u"Aile"_s, u"👪"_s, u"aile"_s, 1, {}, u"aktif"_s, {}, {}, {}};
  Grup g2{u"g2"_s, u"Boş"_s, u"👥"_s, u"aile"_s, 1, {}, u"aktif"_s, {}, {}, {}};
  Grup g3{u"g3"_s, u"Kapalı"_s, u"👥"_s, u"aile"_s, 1, {}, u"kapali"_s, {}, {}, {}};
  Grup g4{u"g4"_s, u"Arkadaş"_s, u"👥"_s, u"aile"_s, 1, {}, u"aktif"_s, {}, {}, {}};
  const auto uye = [](const QString &g, const QString &c, const QString &durum = u"aktif"_s) {
    GrupUyesi u;
    u.kumeId = g;
    u.cihazId = c;
    u.durum = durum;
    return u;
  };
  const std::map<QString, std::vector<GrupUyesi>> uyeler{
      {u"g1"_s, {uye(u"g1"_s, u"b"_s), uye(u"g1"_s, u"kendi"_s), uye(u"g1"_s, u"a"_s)}},
      {u"g2"_s, {uye(u"g2"_s, u"x"_s), uye(u"g2"_s, u"a"_s, u"ayrildi"_s)}},
      {u"g3"_s, {uye(u"g3"_s, u"a"_s)}},
      {u"g4"_s, {uye(u"g4"_s, u"a"_s)}}};
  // The lookup uses at(), which throws for an unknown id, so every group needs an entry in the
  // map, even one that is expected to drop out.
  const std::vector<gb::Alici> gruplar = gb::grupAlicilari(
      cihazlar, {g1, g2, g3, g4}, [&](const QString &id) { return uyeler.at(id); });
  ASSERT_EQ(gruplar.size(), 2u);
  EXPECT_EQ(gruplar[0].gorunenAd, u"👪 Aile"_s);
  EXPECT_EQ(gruplar[0].anahtar(), u"grup:g1"_s);
  ASSERT_EQ(gruplar[0].grupCihazlari.size(), 2u);
  // Devices keep the order of the members, not that of the device list: b comes before a.
  EXPECT_EQ(gruplar[0].grupCihazlari[0].cihazId, u"b"_s);

  BulunanKullanici k;
  k.kullaniciId = u"u1"_s;
  k.kullaniciAdi = u"cem"_s;
  // A device in two groups and selected itself: one target; users are always targets.
  const std::vector<gb::Hedef> h = gb::duzlestir(
      {gruplar[0], gb::Alici::cihazdan(cihazlar[0]), gruplar[1], gb::Alici::kullanicidan(k)});
  ASSERT_EQ(h.size(), 3u);
  // The first group brings b and a; the device a and the second group then add nothing new, and
  // the user comes last. That makes three targets out of five candidates.
  EXPECT_EQ(h[0].cihaz->cihazId, u"b"_s);
  EXPECT_EQ(h[1].cihaz->cihazId, u"a"_s);
  EXPECT_EQ(h[1].gorunenAd, u"@ali"_s);
  EXPECT_EQ(h[2].kullanici->kullaniciId, u"u1"_s);
}

// At most two names are written out and the rest become a number: five files give two names and
// "+3". The folder is left off, and an empty list gives an empty text.
TEST(GonderimKurallari, Ozet) {
  const auto o = [](const QString &ad) { return paylasim_bicim::dosyaOgesi(u"/x/"_s + ad, 0); };
  EXPECT_EQ(gb::ozetAdlari({o(u"a.jpg"_s)}), u"a.jpg"_s);
  EXPECT_EQ(gb::ozetAdlari({o(u"a.jpg"_s), o(u"b.jpg"_s)}), u"a.jpg, b.jpg"_s);
  EXPECT_EQ(gb::ozetAdlari({o(u"a.jpg"_s), o(u"b.jpg"_s), o(u"c"_s), o(u"d"_s), o(u"e"_s)}), u"a.jpg, b.jpg +3"_s);
  EXPECT_EQ(gb::ozetAdlari({}), QString());
}

// Services that record what the send did; a device id in `bozuk` raises.
struct Kayit {
  QStringList toplu;
  QList<BekleyenGonderim> bekleyen;
  QStringList eslesme;
  QSet<QString> bozuk;
  QSet<QString> erisilemez;
  bool bagli = true;
  bool bekleyenYazilamaz = false;

  // The lambdas keep a pointer to this object, so it must outlive the services and must not move.
  // The paired devices are copied into their lambda and need no such care.
  gb::GonderimServisleri servisler(std::vector<Cihaz> eslesik = {}) {
    gb::GonderimServisleri s;
    // A throw inside a coroutine is kept in its task and comes out where the task is awaited, so
    // the sender meets it at co_await and not at the call. Nothing is recorded for that device,
    // because the check stands before the append.
    s.topluGonder = [this](QStringList dosyalar, QString id) -> QCoro::Task<bool> {
      if (bozuk.contains(id))
        throw std::runtime_error("bozuk");
      toplu << id + u':' + QString::number(dosyalar.size());
      co_return true;
    };
    // The other way to fail: the write reports false and raises nothing, and the sender has to
    // count that as a failure as well.
    s.bekleyenEkle = [this](BekleyenGonderim g) -> QCoro::Task<bool> {
      if (bekleyenYazilamaz)
        co_return false;
      bekleyen << g;
      co_return true;
    };
    s.ulasilabilir = [this](const Cihaz &c) { return !erisilemez.contains(c.cihazId); };
    s.sunucuBagli = [this] { return bagli; };
    s.eslesmeIste = [this](QString id) { eslesme << id; };
    s.eslesikCihaz = [eslesik](const QString &k) -> std::optional<Cihaz> {
      for (const Cihaz &c : eslesik)
        if (c.kullaniciId == k)
          return c;
      return std::nullopt;
    };
    return s;
  }
};

// One target for each way a send can go: a reachable device, an unreachable one, one that raises,
// a user with no paired device and a user with one. All go in a single call, so it also shows that
// one failure does not stop the targets after it.
TEST(GonderimKurallari, GonderimHedefleri) {
  BulunanKullanici cem;
  cem.kullaniciId = u"u-cem"_s;
  cem.kullaniciAdi = u"cem"_s;
  BulunanKullanici veli;
  veli.kullaniciId = u"u-veli"_s;
  veli.kullaniciAdi = u"veli"_s;
  const Cihaz a = cihaz(u"a"_s, u"A"_s), b = cihaz(u"b"_s, u"B"_s), c = cihaz(u"c"_s, u"C"_s);
  const Cihaz veliPc = cihaz(u"v"_s, u"PC"_s, u"veli"_s, true, u"u-veli"_s);
  const QDateTime simdi = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

  Kayit k;
  k.erisilemez = {u"b"_s};
  k.bozuk = {u"c"_s};
  // A target holds either a device or a user, never both, followed by the name to show.
  const std::vector<gb::Hedef> hedefler{{a, {}, u"A"_s}, {b, {}, u"B"_s}, {c, {}, u"C"_s},
                                        {{}, cem, u"cem"_s}, {{}, veli, u"veli"_s}};
  const gb::GonderimSonucu r =
      tamamla(gb::gonder({u"/f/1"_s, u"/f/2"_s}, hedefler, k.servisler({veliPc}), 123, simdi));
  EXPECT_EQ(r.baslayan, 2); // a, and veli through the paired PC
  EXPECT_EQ(r.bekleyen, 2); // b (not reachable) and cem (no paired device)
  EXPECT_EQ(r.basarisiz, 1); // c raised; the rest went on
  EXPECT_EQ(k.toplu, (QStringList{u"a:2"_s, u"v:2"_s}));
  // Only cem is asked to pair; veli already has a paired device and gets the files there.
  EXPECT_EQ(k.eslesme, QStringList{u"u-cem"_s});
  ASSERT_EQ(k.bekleyen.size(), 2);
  // The id is built from the number passed in: with 123, the device b gives "123_b", while the
  // entry for the user is plain "123".
  EXPECT_EQ(k.bekleyen[0].id, u"123_b"_s);
  EXPECT_EQ(k.bekleyen[0].cihazId, u"b"_s);
  EXPECT_FALSE(k.bekleyen[0].kullaniciId);
  EXPECT_EQ(k.bekleyen[1].id, u"123"_s);
  EXPECT_EQ(k.bekleyen[1].kullaniciId, u"u-cem"_s);
  EXPECT_EQ(k.bekleyen[1].ad, u"cem"_s);
  EXPECT_EQ(k.bekleyen[1].dosyalar.size(), 2);

  // No connection: no pairing request, the pending send is still recorded; a failing
  // write counts as a failure.
  Kayit k2;
  k2.bagli = false;
  const gb::GonderimSonucu r2 = tamamla(gb::gonder({u"/f"_s}, {{{}, cem, u"cem"_s}}, k2.servisler(), 1, simdi));
  EXPECT_EQ(r2.bekleyen, 1);
  EXPECT_TRUE(k2.eslesme.isEmpty());
  Kayit k3;
  k3.bekleyenYazilamaz = true;
  // The lambda is called on the spot to swap a single service. With b unreachable the send has to
  // go through the pending write, which k3 refuses.
  const gb::GonderimSonucu r3 = tamamla(gb::gonder({u"/f"_s}, {{b, {}, u"B"_s}}, [&] {
    auto s = k3.servisler();
    s.ulasilabilir = [](const Cihaz &) { return false; };
    return s;
  }(), 1, simdi));
  EXPECT_EQ(r3.bekleyen, 0);
  EXPECT_EQ(r3.basarisiz, 1);
}

class GonderimEkraniTest : public ::testing::Test {
protected:
  // The files must really exist, because the screen does not send files that are gone. Both
  // devices get a token so that they can be selected, and only d1 fits the command "Ali/Laptop"
  // used below.
  void SetUp() override {
    tamamla(AppL10n::baslat(depo_));
    ASSERT_TRUE(dir_.isValid());
    for (const char *ad : {"a.jpg", "b.jpg"}) {
      QFile f(dir_.filePath(QString::fromLatin1(ad)));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(1024, 'x'));
    }
    auto kaydet = [&](const QString &id, const QString &ad, const QString &kullanici) {
      auto c = CihazlarCompanion::insert(id, ad);
      c.guvenToken = u"t"_s;
      c.kullaniciAdi = kullanici;
      tamamla(vt_.cihazlar().cihazKaydet(c));
    };
    kaydet(u"d1"_s, u"Ali's LAPTOP 2"_s, u"@ali"_s);
    kaydet(u"d2"_s, u"PC"_s, u"veli"_s);
    PaylasimGonderimEkrani::servisleriAyarla([this](Veritabani &) { return kayit_.servisler(); });
  }
  // These are statics that outlive the test. Left in place, the hook would point to a destroyed
  // fixture and the next screen could pick up an old command.
  void TearDown() override {
    PaylasimGonderimEkrani::servisleriAyarla({});
    TekilCalismaServisi::bekleyenKisi.reset();
    TekilCalismaServisi::bekleyenHemen = false;
  }
  std::vector<PaylasilanOge> ogeler() {
    return {paylasim_bicim::dosyaOgesi(dir_.filePath(u"a.jpg"_s), 1024),
            paylasim_bicim::dosyaOgesi(dir_.filePath(u"b.jpg"_s), 1024)};
  }

  GeciciEv ev_;
  // Members are built in the order they are declared, so ev_ must stay above depo_, whose path is
  // taken from it.
  TercihDeposu depo_{ev_.yol() + u"/tercihler.json"_s};
  QTemporaryDir dir_;
  Veritabani vt_;
  Kayit kayit_;
};

TEST_F(GonderimEkraniTest, KomutAlicisiHemenGonderir) {
  ItmeYakalayici itme;
  // The command has to be in place before the screen opens, which takes it up and clears it; the
  // check further down expects it gone.
  TekilCalismaServisi::bekleyenKisi = u"Ali/Laptop"_s;
  TekilCalismaServisi::bekleyenHemen = true;
  // The outer optional says that the coroutine has finished, the inner one is what the screen
  // returned. Shared ownership keeps the slot alive if the wait runs out and the test ends first.
  auto sonuc = std::make_shared<std::optional<std::optional<bool>>>();
  // Everything goes in as a parameter and nothing is captured: the lambda is a temporary, so
  // captures would be gone once the coroutine is resumed, while parameters live in its frame.
  arkaPlandaBaslat(
      [](Veritabani &vt, std::vector<PaylasilanOge> o, auto s) -> QCoro::Task<void> {
        auto g = gonderimEkraniniIt(std::move(o), vt);
        *s = co_await g;
      }(vt_, ogeler(), sonuc),
      u"test"_s);
  ASSERT_TRUE(bekleKadar([&] { return sonuc->has_value(); }));
  EXPECT_EQ(**sonuc, std::optional<bool>(true));
  EXPECT_EQ(kayit_.toplu, QStringList{u"d1:2"_s});
  EXPECT_FALSE(TekilCalismaServisi::bekleyenKisi);
  ASSERT_FALSE(aktarim::olaylar().deger().isEmpty());
  EXPECT_EQ(aktarim::olaylar().deger().last().metin,
            AppL10n::t(u"gonderim_alici_gonderiliyor"_s, {{u"n"_s, u"1"_s}}));
}

// Cards are made as their cells come near the view: 120 devices make only the first
// screens' cards; scrolling to the end makes the last one, marked when "select all" ran
// before it existed.
TEST_F(GonderimEkraniTest, KartlarGorunumeYaklasincaYapilir) {
  // With the two devices from SetUp this makes 122, the number used in all the checks below.
  for (int i = 0; i < 120; ++i) {
    auto c = CihazlarCompanion::insert(u"e%1"_s.arg(i, 3, 10, QLatin1Char('0')), u"Cihaz %1"_s.arg(i));
    c.guvenToken = u"t"_s;
    tamamla(vt_.cihazlar().cihazKaydet(c));
  }
  PaylasimGonderimEkrani e(ogeler(), vt_);
  e.resize(480, 800);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
  olaylariIsle(50);
  const auto kartlar = [&] { return e.findChildren<CihazKapagi *>(u"gonderim_cihaz"_s); };
  const qsizetype ilk = kartlar().size();
  EXPECT_GT(ilk, 0);
  EXPECT_LT(ilk, 122);
  // Every device has its cell from the start, even where the card is still to come.
  EXPECT_EQ(e.findChildren<QWidget *>(u"gonderim_cihaz_hucresi"_s).size(), 122);
  e.tumunuSecVeyaKaldir();
  // The selection does not depend on cards: all 122 devices are selected while some have none yet.
  // A card made later must therefore take its mark from the selection.
  ASSERT_EQ(e.secim().size(), 122u);
  auto *alan = e.findChild<QScrollArea *>(u"gonderim_sonuclari"_s);
  ASSERT_TRUE(alan);
  // The jump passes over many cells at once, and the cards of those in between are expected too,
  // not just the ones at the end.
  alan->verticalScrollBar()->setValue(alan->verticalScrollBar()->maximum());
  ASSERT_TRUE(bekleKadar([&] { return kartlar().size() == 122; }));
  for (CihazKapagi *k : kartlar())
    EXPECT_TRUE(k->secili()) << k->parentWidget()->objectName().toStdString();
  // A tap on a card made late toggles its device.
  CihazKapagi *son = nullptr;
  // The lowest card is found by the position of its cell, since the order of findChildren says
  // nothing certain about the place on screen.
  for (CihazKapagi *k : kartlar())
    if (!son || k->parentWidget()->y() > son->parentWidget()->y())
      son = k;
  ASSERT_TRUE(son);
  QTest::mouseClick(son, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().size() == 121; }));
  EXPECT_FALSE(son->secili());
}

// A group row (its title begins with the group's emoji) toggles its group on a click and
// on Space, and shows the selection however it changed: its picture follows it.
TEST_F(GonderimEkraniTest, GrupSatiriSecimiGosterir) {
  const QDateTime simdi = QDateTime::currentDateTime();
  tamamla(vt_.iletisim().grupKaydet(GruplarCompanion::insert(u"g1"_s, u"Aile"_s, u"aile"_s, u"d1"_s, simdi, simdi)));
  for (const QString &c : {u"d1"_s, u"d2"_s})
    tamamla(vt_.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(u"g1"_s, c, simdi)));
  PaylasimGonderimEkrani e(ogeler(), vt_);
  e.resize(480, 800);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
  ASSERT_EQ(e.gruplar().size(), 1u);
  QWidget *satir = e.findChild<QWidget *>(u"gonderim_grup"_s);
  ASSERT_TRUE(satir);
  EXPECT_EQ(satir->accessibleName(), e.gruplar()[0].gorunenAd + u", 2 "_s + AppL10n::t(u"grup_uye"_s));
  // Taken before any selection, as the picture that the deselected row must match again exactly.
  const QImage secilmemis = satir->grab().toImage();
  QTest::mouseClick(satir, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().size() == 1; }));
  EXPECT_EQ(e.secim()[0].anahtar(), u"grup:g1"_s);
  EXPECT_NE(satir->grab().toImage(), secilmemis);
  e.secimDegistir(e.gruplar()[0]); // from elsewhere (a chip)
  EXPECT_EQ(satir->grab().toImage(), secilmemis);
  // Focus is set only after the last comparison of pictures, because a focus mark could change how
  // the row is drawn.
  satir->setFocus();
  QTest::keyClick(satir, Qt::Key_Space);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().size() == 1; }));
  QTest::keyClick(satir, Qt::Key_Space);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().empty(); }));
}

TEST_F(GonderimEkraniTest, AramaBeklemesiVeSecim) {
  SahteSaat saat;
  // The fake clock has to be in force before the screen is built, so that the search delay runs on
  // it.
  SaatKapsami kapsam(saat);
  PaylasimGonderimEkrani e(ogeler(), vt_);
  e.resize(480, 800);
  e.show();
  ASSERT_TRUE(bekleKadar([&] { return e.yuklendi(); }));
  EXPECT_EQ(e.kullanilabilirCihazlar().size(), 2u);
  EXPECT_FALSE(e.gonderDugmesi()->isEnabled());

  e.aramaAlani()->setText(u"ab"_s);
  saat.ilerlet(1000);
  EXPECT_FALSE(e.araniyor()); // two characters: devices and groups
  // The length is measured after trimming, so this counts as three characters, enough for a user
  // search. The delay is 350: nothing at 349, the search one step later.
  e.aramaAlani()->setText(u"  abc  "_s);
  saat.ilerlet(349);
  EXPECT_FALSE(e.araniyor());
  saat.ilerlet(1);
  EXPECT_TRUE(e.araniyor()); // no connection: the ring stays until the text changes
  // The ring and the painted cards carry names for assistive tools.
  auto *halka = e.findChild<QWidget *>(u"gonderim_araniyor"_s);
  ASSERT_TRUE(halka);
  EXPECT_EQ(halka->accessibleName(), AppL10n::t(u"gonderim_araniyor"_s));
  // Going back to two characters ends the search at once; the clock is not moved here.
  e.aramaAlani()->setText(u"ab"_s);
  EXPECT_FALSE(e.araniyor());

  // A tap on a card selects its device; the card stays and shows it.
  const QList<CihazKapagi *> kartlar = e.findChildren<CihazKapagi *>(u"gonderim_cihaz"_s);
  ASSERT_EQ(kartlar.size(), 2);
  for (CihazKapagi *k : kartlar) {
    EXPECT_EQ(k->accessibleName(), CihazKapagi::gorunenAd(k->cihaz()));
    EXPECT_EQ(k->accessibleDescription(), AppL10n::t(u"baglanti_yok"_s)); // no connection services here
  }
  // The pointer turns null if the card is destroyed, so it shows that selecting does not rebuild
  // the cards.
  QPointer<CihazKapagi> kart(kartlar[0]);
  QTest::mouseClick(kart, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().size() == 1; }));
  ASSERT_TRUE(kart);
  EXPECT_TRUE(kart->secili());
  auto *tumu = e.findChild<QPushButton *>(u"gonderim_tumunu_sec"_s);
  ASSERT_TRUE(tumu);
  EXPECT_EQ(tumu->text(), AppL10n::t(u"gonderim_tumunu_sec"_s));
  // With one of two selected, the button completes the selection instead of clearing it; only when
  // all are selected does it clear, and its text changes to say so.
  e.tumunuSecVeyaKaldir();
  EXPECT_EQ(e.secim().size(), 2u);
  EXPECT_EQ(tumu->text(), AppL10n::t(u"gonderim_secimi_kaldir"_s));
  EXPECT_TRUE(e.gonderDugmesi()->isEnabled());
  EXPECT_EQ(e.gonderDugmesi()->text(), AppL10n::t(u"gonderim_gonder_sayi"_s, {{u"n"_s, u"2"_s}}));
  e.tumunuSecVeyaKaldir();
  EXPECT_TRUE(e.secim().empty());

  // A found user's row toggles the user; the selection survives the mode change.
  e.aramaAlani()->setText(u"cem"_s);
  BulunanKullanici cem;
  cem.kullaniciId = u"u-cem"_s;
  cem.kullaniciAdi = u"cem\n<b>x</b>"_s;
  // The result is put in directly, as there is no connection to bring one. The line break and the
  // tag in the name check that the label shows it as plain text.
  e.bulunanlariAyarla({cem});
  QWidget *satir = e.findChild<QWidget *>(u"gonderim_kullanici"_s);
  ASSERT_TRUE(satir);
  // Picks the name by its place among the row's labels, so a label added before it breaks this
  // line.
  QLabel *ad = satir->findChildren<QLabel *>().at(1);
  EXPECT_EQ(ad->textFormat(), Qt::PlainText);
  QTest::mouseClick(satir, Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return e.secim().size() == 1; }));
  // A user's key is the bare id, while a group's carries the prefix "grup:".
  EXPECT_EQ(e.secim()[0].anahtar(), u"u-cem"_s);
  e.aramaAlani()->clear();
  EXPECT_EQ(e.secim().size(), 1u);
}

TEST_F(GonderimEkraniTest, DosyalarGittiyseGonderilmez) {
  ItmeYakalayici itme;
  PaylasimGonderimEkrani *e = new PaylasimGonderimEkrani(ogeler(), vt_);
  ekranKancalari().it(e);
  // Turns null if the screen is destroyed, so the check after the send proves that the screen
  // stayed open.
  QPointer<PaylasimGonderimEkrani> izle(e);
  ASSERT_TRUE(bekleKadar([&] { return e->yuklendi(); }));
  e->tumunuSecVeyaKaldir();
  QFile::remove(dir_.filePath(u"a.jpg"_s));
  QFile::remove(dir_.filePath(u"b.jpg"_s));
  // Both files vanished after the selection was made. The send must end with nothing started and
  // nothing left pending, and the button must be usable again.
  tamamla(e->gonderBaslat());
  ASSERT_TRUE(izle);
  EXPECT_TRUE(kayit_.toplu.isEmpty());
  EXPECT_TRUE(kayit_.bekleyen.isEmpty());
  EXPECT_FALSE(e->gonderiliyor());
  EXPECT_TRUE(e->gonderDugmesi()->isEnabled());
}

// The delay is 400 and starts anew with each text. After 399 and another 399 the first timer would
// long have fired, yet the count is still 0; one more step gives a single search, for the last
// text. With no results the widget takes no height and the callback is not called.
TEST(RehberAramaSonuclari, YerKaplamazEylemCagirmaz) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  int cagri = 0;
  QWidget ust;
  auto *v = new QVBoxLayout(&ust);
  auto *r = new RehberAramaSonuclari([&](QString) { ++cagri; }, &ust);
  v->addWidget(r);
  ust.show();
  r->aramaAyarla(u"Ali"_s);
  saat.ilerlet(399);
  EXPECT_EQ(r->aramaSayisi(), 0);
  r->aramaAyarla(u"Ali V"_s); // a new timer replaces the running one
  saat.ilerlet(399);
  EXPECT_EQ(r->aramaSayisi(), 0);
  saat.ilerlet(1);
  EXPECT_EQ(r->aramaSayisi(), 1);
  EXPECT_EQ(r->height(), 0);
  EXPECT_EQ(r->sonucSayisi(), 0);
  EXPECT_EQ(cagri, 0);
}

} // namespace
