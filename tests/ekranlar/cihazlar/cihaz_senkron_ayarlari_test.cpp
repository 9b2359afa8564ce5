// The device settings page over a real database in a temporary home: which blocks each
// layer shows (7 counts as a friend), the layer selector staging only, loading (a stored
// "tumu" album shows as view), the peer's entries read safely, one save for a
// double-click, a failed save that writes nothing and keeps the page usable, a page
// closed while its save waits for the database (the rows still come), the immediate
// sync and the unpair that asks the password first.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_senkron_ayarlari.h"
#include "l10n/app_l10n.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/izin_daireleri.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// kEs is the peer whose device row and settings the tests store and query; kBiz goes to the page
// as the id of its own side.
const QString kEs = QStringLiteral("e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5");
const QString kBiz = QStringLiteral("a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1a1");

// Member order matters: the temporary home exists before the database is built, and destruction
// runs in reverse. The window therefore goes first and takes its remaining child pages with it
// while the database they use is still open.
struct Ortam {
  GeciciEv ev;
  Veritabani vt;
  QWidget pencere;
  qint64 kamera = 0, muzik = 0;
  Ortam() {
    pencere.resize(600, 800);
    pencere.show();
    tamamla(vt.klasorler().klasorEkle(KlasorlerCompanion::insert(QStringLiteral("/ev/Kamera"))));
    tamamla(vt.klasorler().klasorEkle(KlasorlerCompanion::insert(QStringLiteral("/ev/Müzik"))));
    // Sorts the two ids by path: a path ending in "Kamera" gives kamera, any other gives muzik.
    // This works only while the constructor adds exactly these two folders.
    for (const Klasor &k : tamamla(vt.klasorler().aktifKlasorler()))
      (k.yol.endsWith(QStringLiteral("Kamera")) ? kamera : muzik) = k.id;
  }
  ~Ortam() {
    // Both hooks are static and the tests install lambdas that capture their locals by reference.
    // Clearing them here keeps a later test from calling into a stack frame that is gone.
    CihazSenkronAyarlari::yedekAkisiAyarla({});
    CihazSenkronAyarlari::sifreSorusuAyarla({});
  }
  // Saves the peer and reads it back, so the page gets the row as stored, with any defaults the
  // database filled in. KatmanaGoreBloklar calls it four times with the same id, so saving has to
  // accept a device that already exists.
  Cihaz cihaz(qint64 katman, const QString &token = {}) {
    auto c = CihazlarCompanion::insert(kEs, QStringLiteral("Eş"));
    c.katman = katman;
    c.guvenToken = token;
    tamamla(vt.cihazlar().cihazKaydet(c));
    return *tamamla(vt.cihazlar().cihazGetir(kEs));
  }
  // Loading is asynchronous, so this waits for yuklendi() and then handles events for another 50
  // ms before a test looks up widgets. The page belongs to the window, but the tests delete it
  // themselves so that the next page is opened alone.
  CihazSenkronAyarlari *sayfa(const Cihaz &c) {
    auto *s = new CihazSenkronAyarlari(vt, c, kBiz, QStringLiteral("Biz"), &pencere);
    s->show();
    EXPECT_TRUE(bekleKadar([s] { return s->yuklendi(); }));
    olaylariIsle(50);
    return s;
  }
  std::vector<SenkronAyari> satirlar() { return tamamla(vt.cihazlar().senkronAyarlariGetir({.cihazId = kEs})); }
};

// isVisibleTo asks whether the widget would show whenever the page shows, so the answer does not
// hang on the state of the window. A widget that was never created counts as not visible.
bool gorunur(QWidget *s, const QString &ad) {
  QWidget *w = s->findChild<QWidget *>(ad);
  return w && w->isVisibleTo(s);
}

// It returns void because ASSERT_NE leaves the function with a plain return; the calling test
// carries on after such a failure. click() runs the connected slots before returning and does
// nothing on a disabled button.
void tikla(QWidget *s, const QString &ad) {
  auto *b = s->findChild<QAbstractButton *>(ad);
  ASSERT_NE(b, nullptr) << ad.toStdString();
  b->click();
}

} // namespace

TEST(CihazSenkronAyarlari, KarsiKayitlariGuvenliOkunur) {
  const QByteArray json = R"([
    {"ad": "Kamera", "yon": "sadece_gelen"},
    {"ad": "Belgeler"},
    {"ad": "Tuhaf", "yon": "x", "otomatik_yedek": "evet", "sadece_wifi": 0, "izin_turu": "tumu"},
    {"ad": "", "yon": "cift_yonlu"},
    {"yon": "cift_yonlu"},
    {"ad": 5},
    {"ad": "<b>Kalın</b>", "yon": "hicbiri", "otomatik_yedek": true, "sadece_wifi": false, "izin_turu": "goruntuleme"}
  ])";
  const std::vector<KarsiKlasor> l = karsiKlasorleriOku(QJsonDocument::fromJson(json).array());
  // Four of the seven entries survive: an empty, a missing and a numeric name are dropped. An
  // absent direction reads as none, while the unknown "x" reads as two-way. A missing or
  // non-boolean backup flag follows the direction, so "Kamera" gets true and "Belgeler" false. The
  // Wi-Fi flag falls back to true, even for the number 0. Markup in a name is kept as plain
  // characters.
  const std::vector<KarsiKlasor> beklenen = {
      {QStringLiteral("Kamera"), SenkronTuru::sadeceGelen, true, true, IzinTuru::yok},
      {QStringLiteral("Belgeler"), SenkronTuru::hicbiri, false, true, IzinTuru::yok},
      {QStringLiteral("Tuhaf"), SenkronTuru::ciftYonlu, true, true, IzinTuru::tumu},
      {QStringLiteral("<b>Kalın</b>"), SenkronTuru::hicbiri, true, false, IzinTuru::goruntuleme},
  };
  EXPECT_EQ(l, beklenen);
}

// Blocks by stored layer; the selector changes them at once and stores nothing.
TEST(CihazSenkronAyarlari, KatmanaGoreBloklar) {
  Ortam o;
  // One album is enough: the loop below expects to find either one album widget or none.
  tamamla(
      o.vt.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), QDateTime::currentDateTime())));
  struct Durum {
    qint64 katman;
    bool kendi, aile, album, arkadas;
  };
  // Columns are the stored layer, then whether the own, family, album and friend blocks show.
  // Layer 7 must give the same blocks as 2, and its check further down looks for the button
  // katman_2.
  const Durum durumlar[] = {{0, true, false, false, false},
                            {1, false, true, true, false},
                            {2, false, false, true, true},
                            {7, false, false, true, true}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.katman);
    CihazSenkronAyarlari *s = o.sayfa(o.cihaz(d.katman));
    EXPECT_EQ(gorunur(s, QStringLiteral("kendi_blogu")), d.kendi);
    EXPECT_EQ(gorunur(s, QStringLiteral("aile_klasor_%1").arg(o.kamera)), d.aile);
    // Counts existing widgets, not visible ones, so a layer without albums must not create them at
    // all. The anchored pattern takes "album_1" but not a longer name that merely starts that way.
    EXPECT_EQ(s->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^album_\\d+$"))).size(), d.album ? 1 : 0);
    EXPECT_EQ(gorunur(s, QStringLiteral("arkadas_notu")), d.arkadas);
    EXPECT_EQ(
        s->findChild<QAbstractButton *>(QStringLiteral("katman_%1").arg(d.katman == 7 ? 2 : d.katman))->isChecked(),
        true);
    // Switching from friend to family swaps the blocks after a short turn of the event loop, while
    // the settings table stays empty because kaydet was never pressed.
    if (d.katman == 2) {
      tikla(s, QStringLiteral("katman_1"));
      olaylariIsle(50);
      EXPECT_TRUE(gorunur(s, QStringLiteral("aile_klasor_%1").arg(o.kamera)));
      EXPECT_FALSE(gorunur(s, QStringLiteral("arkadas_notu")));
      EXPECT_TRUE(o.satirlar().empty());
    }
    delete s;
  }
}

// Loading: a folder without a row shows backup off; switched on it shows two-way and
// Wi-Fi only; a stored "tumu" album reads as view.
TEST(CihazSenkronAyarlari, YuklemeVeKlasorKarti) {
  Ortam o;
  const Album a = tamamla(
      o.vt.klasorler().albumOlustur(AlbumlerCompanion::insert(QStringLiteral("Tatil"), QDateTime::currentDateTime())));
  // The row names an album and no folder, so neither folder has a stored setting when the page
  // loads.
  auto satir = SenkronAyarlariCompanion::insert(kEs);
  satir.albumId = a.id;
  satir.izinTuru = QStringLiteral("tumu");
  tamamla(o.vt.cihazlar().senkronAyariKaydet(satir));
  CihazSenkronAyarlari *s = o.sayfa(o.cihaz(0));
  EXPECT_EQ(s->secimler().albumIzinleri.bul(a.id), IzinTuru::goruntuleme);
  QWidget *kart = s->findChild<QWidget *>(QStringLiteral("klasor_karti_%1").arg(o.muzik));
  ASSERT_NE(kart, nullptr);
  auto *oto = kart->findChild<QCheckBox *>(QStringLiteral("otomatik_yedek"));
  EXPECT_FALSE(oto->isChecked());
  // With backup off the card holds no combo box at all, rather than a disabled one.
  EXPECT_EQ(kart->findChild<QComboBox *>(), nullptr);
  oto->click();
  olaylariIsle(50);
  // The card is looked up again instead of reusing the old pointer, so the test also holds if the
  // click rebuilt the cards.
  kart = s->findChild<QWidget *>(QStringLiteral("klasor_karti_%1").arg(o.muzik));
  auto *yon = kart->findChild<QComboBox *>(QStringLiteral("yon_secici"));
  ASSERT_NE(yon, nullptr);
  EXPECT_EQ(senkronTuruOku(yon->currentData().toString()), SenkronTuru::ciftYonlu);
  EXPECT_TRUE(kart->findChild<QAbstractButton *>(QStringLiteral("wifi_0"))->isChecked());
  // Backup on, direction never touched: stored two-way and Wi-Fi only (the defaults).
  tikla(s, QStringLiteral("kaydet"));
  ASSERT_TRUE(bekleKadar([&] { return !o.satirlar().empty(); }));
  EXPECT_TRUE(bekleKadar([&] { return s->sonuc().has_value(); }));
  // sonuc() stays empty until a save succeeds. It is true here because the layer is 0, the own
  // layer; the next test saves with layer 1 and gets false.
  EXPECT_EQ(s->sonuc(), true);
  const auto l = o.satirlar();
  // The list also holds the album's row, so the folder's row is searched by klasorId instead of
  // taken by position.
  const auto m = std::find_if(l.begin(), l.end(), [&](const SenkronAyari &x) { return x.klasorId == o.muzik; });
  ASSERT_NE(m, l.end());
  EXPECT_EQ(m->senkronTuru, QStringLiteral("cift_yonlu"));
  EXPECT_TRUE(m->sadeceWifi);
  EXPECT_TRUE(m->otomatikYedek);
  delete s;
}

// A double click saves once; a failing save writes nothing, keeps the page and its
// buttons and says so; a page closed while the save waits leaves the rows to come.
TEST(CihazSenkronAyarlari, KaydetTekIslemHataVeKapanma) {
  Ortam o;
  const Cihaz c = o.cihaz(1);
  {
    CihazSenkronAyarlari *s = o.sayfa(c);
    s->findChild<IzinDaireleri *>()->daireler().front()->click(); // Kamera: all
    auto *kaydet = s->findChild<QPushButton *>(QStringLiteral("kaydet"));
    kaydet->click();
    kaydet->click();
    // Calls the slot directly, past the disabled button, so the page itself has to turn away a
    // second save while the first one runs.
    s->kaydet();
    EXPECT_FALSE(kaydet->isEnabled());
    ASSERT_TRUE(bekleKadar([&] { return s->sonuc().has_value(); }));
    EXPECT_EQ(s->sonuc(), false) << "saved with another layer than own";
    const auto l = o.satirlar();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].id, 1) << "one save: one row, the first id";
    EXPECT_EQ(l[0].izinTuru, QStringLiteral("tumu"));
    delete s;
  }
  {
    // The trigger makes every insert into the settings table fail, so the save breaks inside the
    // database and not in the page's own checks.
    tamamla(o.vt.calistir([](vt::SqlBaglantisi &b) {
      b.calistir(QStringLiteral("CREATE TRIGGER red BEFORE INSERT ON senkron_ayarlari "
                                "BEGIN SELECT RAISE(ABORT, 'reddedildi'); END"));
    }));
    CihazSenkronAyarlari *s = o.sayfa(c);
    s->findChild<IzinDaireleri *>()->daireler()[1]->click();
    tikla(s, QStringLiteral("kaydet"));
    // Waits for the saving state to end rather than for sonuc(), which a failed save leaves empty.
    ASSERT_TRUE(bekleKadar([&] { return !s->kaydediliyor(); }));
    EXPECT_TRUE(s->isVisible());
    EXPECT_FALSE(s->sonuc());
    EXPECT_TRUE(s->findChild<QPushButton *>(QStringLiteral("kaydet"))->isEnabled());
    ASSERT_NE(KisaBildirim::gorunen(s), nullptr);
    EXPECT_EQ(KisaBildirim::gorunen(s)->text(), AppL10n::t(QStringLiteral("ayar_kaydedilemedi")));
    // The row from the first block still says "tumu" although view was chosen, so nothing the
    // failed save did before its insert was kept.
    EXPECT_EQ(o.satirlar().at(0).izinTuru, QStringLiteral("tumu"));
    delete s;
    // The next block uses the same database and needs its insert to succeed, so the trigger has to
    // go.
    tamamla(o.vt.calistir([](vt::SqlBaglantisi &b) { b.calistir(QStringLiteral("DROP TRIGGER red")); }));
  }
  {
    CihazSenkronAyarlari *s = o.sayfa(c);
    s->findChild<IzinDaireleri *>()->daireler()[1]->click(); // view
    QSemaphore tut;
    // The semaphore starts at zero, so this job holds up the database until release(). The save
    // clicked next has to wait behind it, and the page is deleted in that gap.
    auto tutma = o.vt.calistir([&tut](vt::SqlBaglantisi &) { tut.acquire(); });
    tikla(s, QStringLiteral("kaydet"));
    olaylariIsle(50);
    delete s;
    tut.release();
    // Waiting for the holding job also keeps tut alive until the job no longer refers to it.
    tamamla(std::move(tutma));
    EXPECT_TRUE(bekleKadar([&] { return o.satirlar().at(0).izinTuru == QStringLiteral("goruntuleme"); }));
  }
}

TEST(CihazSenkronAyarlari, SimdiEsitleVeKaldirma) {
  Ortam o;
  int akislar = 0;
  std::optional<QCoro::Task<void>> bekleyen;
  bool bitir = false;
  // Stands in for the real backup flow and keeps running until bitir is set, which gives the test
  // time to see the button disabled. It also checks that a sync started by hand is not marked
  // silent.
  CihazSenkronAyarlari::yedekAkisiAyarla([&](Cihaz, QPointer<QObject>, Veritabani &, bool sessiz) -> QCoro::Task<void> {
    EXPECT_FALSE(sessiz);
    ++akislar;
    while (!bitir) {
      QCoro::Task<void> b = bekle(10);
      co_await std::move(b);
    }
  });
  {
    CihazSenkronAyarlari *s = o.sayfa(o.cihaz(0));
    s->simdiEsitle(o.kamera);
    ASSERT_NE(KisaBildirim::gorunen(s), nullptr);
    EXPECT_EQ(akislar, 0) << "no trust token: nothing runs";
    delete s;
  }
  const Cihaz c = o.cihaz(0, QStringLiteral("jeton"));
  CihazSenkronAyarlari *s = o.sayfa(c);
  // Finds the button afresh on every call, because the card may be rebuilt when the sync starts or
  // ends.
  auto dugme = [&] {
    return s->findChild<QWidget *>(QStringLiteral("klasor_karti_%1").arg(o.kamera))
        ->findChild<QPushButton *>(QStringLiteral("simdi_esitle"));
  };
  dugme()->click();
  olaylariIsle(50);
  EXPECT_EQ(akislar, 1);
  EXPECT_FALSE(dugme()->isEnabled());
  bitir = true;
  EXPECT_TRUE(bekleKadar([&] { return dugme()->isEnabled(); }));

  // Unpair: a wrong password leaves the confirmation open and the device stored.
  bool sifre = false;
  int sorular = 0;
  // Replaces the password prompt. sifre is captured by reference, so the same hook refuses the
  // first attempt and accepts the second once the test flips it; sorular shows that the prompt was
  // really reached.
  CihazSenkronAyarlari::sifreSorusuAyarla([&](QWidget *, QString) -> QCoro::Task<bool> {
    ++sorular;
    co_return sifre;
  });
  tikla(s, QStringLiteral("eslesmeyi_kaldir"));
  QDialog *onay = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (onay = s->findChild<QDialog *>(QStringLiteral("eslesme_kaldir_onayi"))); }));
  tikla(onay, QStringLiteral("kaldir"));
  ASSERT_TRUE(bekleKadar([&] { return sorular == 1; }));
  // Nothing should happen after a wrong password, so there is no event to wait for. The 100 ms
  // give a wrongly started unpairing time to show itself before the checks.
  olaylariIsle(100);
  EXPECT_TRUE(onay->isVisible());
  EXPECT_TRUE(tamamla(o.vt.cihazlar().cihazGetir(kEs)).has_value());
  sifre = true;
  // The page may delete itself after unpairing. The guarded pointer turns null in that case, so
  // both a closed and a deleted page pass, and only a surviving one is deleted here.
  QPointer<CihazSenkronAyarlari> sp(s);
  tikla(onay, QStringLiteral("kaldir"));
  ASSERT_TRUE(bekleKadar([&] { return !tamamla(o.vt.cihazlar().cihazGetir(kEs)).has_value(); }));
  EXPECT_TRUE(bekleKadar([&] { return !sp || !sp->isVisible(); }));
  if (sp) {
    // Unpairing closes the page without a result, so a caller cannot take it for a completed save.
    EXPECT_FALSE(sp->sonuc());
    delete sp;
  }
}
