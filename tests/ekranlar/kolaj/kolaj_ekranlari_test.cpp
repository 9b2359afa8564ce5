// The collage's screens on a real database, indexer and preferences in a temporary home:
// the start rules for each count, the layout picker's tiles and marks, the page's
// previews and its save flow through the real save dialog into the camera folder (the
// name, a taken name, the deletion, a cancelled album, a failing copy), the background
// panel's tabs and scales, and screenshots of each in the light and the dark look.

#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "tema/sakin_yuzey.h"
#include "turev/kolaj/kolaj_disa_aktarim.h"
#include "turev/kolaj/kolaj_semalari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/kolaj/arka_plan_paneli.h"
#include "widgets/kolaj/renk_secici.h"

#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"

#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace kavilo;

namespace {

// Drives the collage flow as a user would, from choosing settings by photo count to a saved JPEG
// with its database row. The fixture below builds preferences, database and indexer inside one
// temporary home and swaps them into the process-wide pointers for as long as a test lives. A task
// under test is started first, then answered from a lambda that runs inside the event loop, finds
// the pushed screen or dialog and clicks it, so the task can finish with a value to check. Members
// are declared in dependency order: the home comes first because the later paths are built from
// it, and it is destroyed last, after the database in it.
struct Ortam {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi ayar{depo};
  Veritabani vt{ev.yol() + "/kavilo.sqlite"};
  IndeksleyiciServisi ind{vt, depo, nullptr};
  // The member initialisers run before the constructor body, so these three copies hold the
  // previous globals before the body overwrites them.
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  test::ItmeYakalayici itme;
  QString resimler = ev.yol() + "/Resimler";

  Ortam() {
    db = &vt;
    indeksleyici = &ind;
    ayarlar = &ayar;
    QDir().mkpath(resimler);
    // An active folder row for the pictures folder, completed before any test body runs; the save
    // test later finds its collages as items in the database.
    auto k = KlasorlerCompanion::insert(resimler);
    k.aktif = true;
    test::tamamla(vt.klasorler().klasorEkle(k));
  }
  // This body runs before the members are destroyed, so the globals stop pointing at this
  // fixture's objects while those are still alive.
  ~Ortam() {
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }
  // Writes a one-colour JPEG into the home itself, not into the pictures folder. The default 300
  // by 200 gives the 1.5 ratio that the save test expects from the page.
  QString foto(const QString &ad, QColor renk, QSize boyut = {300, 200}) {
    QImage r(boyut, QImage::Format_RGB32);
    r.fill(renk);
    const QString yol = ev.yol() + u'/' + ad;
    r.save(yol, "JPEG");
    return yol;
  }
  // Lists the collage JPEGs still in the temporary folder; having no such folder counts as no
  // files.
  QStringList geciciler() {
    const auto k = kolajGeciciKlasoru();
    return k ? QDir(*k).entryList({QStringLiteral("kolaj_*.jpg")}, QDir::Files) : QStringList();
  }
};

// Finds a template by name within one count and orientation. An unknown name gives a
// default-constructed template instead of failing here, so the names passed in must match the
// template list exactly.
KolajSema semaAdli(int adet, bool yatay, const QString &ad) {
  for (const KolajSema &s : kolajSemalari(adet, yatay))
    if (s.ad == ad)
      return s;
  return {};
}

// Runs `gorev` while the event loop turns, and completes it; `sirada` runs once the loop
// is turning (to answer the screens the task opens).
template <typename T>
T bekleVeYanitla(QCoro::Task<T> gorev, const std::function<void()> &sirada) {
  // A zero timer fires only from the event loop, so the answer waits until the next line turns it.
  // That line returns only after the task completes, which keeps the locals captured by reference
  // in the lambda alive.
  QTimer::singleShot(0, sirada);
  return test::tamamla(std::move(gorev));
}

// Polls until the save dialog exists under the screen and is visible, since it opens some time
// after the click. If none is found the result is null, so callers assert on it before using it.
KayitDialogu *kayitDialogu(QWidget *ekran) {
  KayitDialogu *d = nullptr;
  test::bekleKadar([&] { return (d = ekran->findChild<KayitDialogu *>()) && d->isVisible(); }, 20000);
  return d;
}

// The file name takes its look from the current theme, so the theme must be applied before this
// call: "sayfa_sablon" in the dark look becomes kolaj_sayfa_sablon_koyu.png. The size 600 by 800
// is used only for a widget whose size is empty; events are processed before the grab so that the
// layout has settled.
void goruntuKaydet(QWidget *w, const QString &ad) {
  w->resize(w->size().isEmpty() ? QSize(600, 800) : w->size());
  w->show();
  test::olaylariIsle(50);
  const QString tema = SakinYuzey::gecerli().koyu() ? QStringLiteral("koyu") : QStringLiteral("acik");
  EXPECT_TRUE(w->grab().save(QDir(test::ciktiKlasoru()).filePath(QStringLiteral("kolaj_%1_%2.png").arg(ad, tema))));
}

} // namespace

// Walks the counts 0, 16, 1, 9 and 10. The list of pushed screens must stay empty up to the count
// of 9, which shows that the hints and the free settings come without opening a screen.
TEST(KolajEkranlari, BaslangicSayiyaGore) {
  Ortam o;
  QWidget baglam;
  baglam.resize(400, 300);
  baglam.show();
  // 0 and 16: a hint, no screen.
  EXPECT_FALSE(test::tamamla(kolajAyariSec(&baglam, 0)));
  ASSERT_NE(KisaBildirim::gorunen(&baglam), nullptr);
  EXPECT_EQ(KisaBildirim::gorunen(&baglam)->text(), AppL10n::t("kolaj_en_az_bir"));
  EXPECT_FALSE(test::tamamla(kolajAyariSec(&baglam, 16)));
  EXPECT_EQ(KisaBildirim::gorunen(&baglam)->text(), AppL10n::t("kolaj_en_cok_serbest", {{"n", "15"}}));
  EXPECT_TRUE(o.itme.itilenler.empty());
  // 1: the free settings at once.
  EXPECT_EQ(test::tamamla(kolajAyariSec(&baglam, 1)), KolajAyar::serbestAyar(false));
  EXPECT_TRUE(o.itme.itilenler.empty());
  // 9: the picker with the count locked at 9; a tile's tap is the answer.
  const auto dokuz = bekleVeYanitla(kolajAyariSec(&baglam, 9), [&] {
    auto *e = o.itme.bekle<KolajSemaEkrani>();
    // A failed assertion in a lambda leaves only the lambda, not the test, so the results are
    // checked again after the task has completed.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->adetSecici()->currentText(), "9");
    EXPECT_FALSE(e->adetSecici()->isEnabled());
    e->adetSec(4); // locked: stays
    EXPECT_EQ(e->adet(), 9);
    for (QWidget *k : e->karolar())
      if (k->objectName() == "9-izgara")
        QTest::mouseClick(k, Qt::LeftButton);
  });
  ASSERT_TRUE(dokuz);
  EXPECT_EQ(dokuz->sema.ad, "9-izgara");
  EXPECT_EQ(dokuz->adet, 9);
  EXPECT_TRUE(dokuz->cerceveli);
  // 10: the question; its confirming button gives the free layout, the other nothing.
  for (bool evet : {true, false}) {
    const auto on = bekleVeYanitla(kolajAyariSec(&baglam, 10), [&] {
      QPushButton *b = nullptr;
      // The question is looked for among all visible top-level widgets, because the test has no
      // pointer to it; the button's object name tells confirm from cancel.
      test::bekleKadar([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
          if (w->isVisible())
            if (auto *x = w->findChild<QPushButton *>(evet ? "onay" : "iptal"))
              b = x;
        return b != nullptr;
      });
      ASSERT_NE(b, nullptr);
      b->click();
    });
    // Cancelling gives an empty optional, so the content is read only when there is one.
    EXPECT_EQ(on.has_value(), evet);
    if (on) {
      EXPECT_TRUE(on->serbest());
    }
  }
}

// Covers which tile is marked, how the tiles follow the orientation, and what a tap on a template
// or on the free card returns.
TEST(KolajEkranlari, SeciciKarolariVeIsaret) {
  Ortam o;
  // The fields are count, landscape, framed and template, so this is a framed landscape layout of
  // four photos.
  const KolajAyar onceki{4, true, true, semaAdli(4, true, "4-izgara_y")};
  KolajSemaEkrani e(onceki, std::nullopt);
  e.resize(600, 800);
  e.show();
  EXPECT_EQ(e.adet(), 4);
  EXPECT_TRUE(e.yatay());
  auto karolar = e.karolar();
  ASSERT_EQ(karolar.size(), 21); // the free card and 20 templates
  EXPECT_EQ(karolar.front()->objectName(), "serbest");
  for (QWidget *k : karolar)
    EXPECT_EQ(e.isaretli(k), k->objectName() == "4-izgara_y") << k->objectName().toStdString();
  // Index 0 is the free card, so index 1 is the first template. A landscape tile is about 1.414
  // times as wide as high; in portrait the ratio inverts to 1 / 1.414 = 0.707, as checked below.
  EXPECT_NEAR(double(karolar[1]->width()) / karolar[1]->height(), 1.414, 0.02);
  // Portrait: the same name is no longer marked (the orientation differs).
  e.yataySec(false);
  // The tiles are asked for again after the orientation change instead of reusing the earlier
  // list.
  for (QWidget *k : e.karolar())
    EXPECT_FALSE(e.isaretli(k));
  EXPECT_NEAR(double(e.karolar()[1]->width()) / e.karolar()[1]->height(), 0.707, 0.02);
  // Without arguments: 3 photos, portrait, framed.
  KolajSemaEkrani bos(std::nullopt, std::nullopt);
  EXPECT_EQ(bos.adet(), 3);
  EXPECT_FALSE(bos.yatay());
  EXPECT_TRUE(bos.cerceveli());
  EXPECT_TRUE(bos.adetSecici()->isEnabled());
  // Frameless choices carry `cerceveli` false; the free card is always frameless.
  auto secim = bekleVeYanitla(kolajSemaSec(nullptr, onceki), [&] {
    auto *s = o.itme.bekle<KolajSemaEkrani>();
    s->cerceveliSec(false);
    QTest::mouseClick(s->karolar()[2], Qt::LeftButton);
  });
  ASSERT_TRUE(secim);
  EXPECT_FALSE(secim->cerceveli);
  // The previous choice was landscape and only the frame was changed, so the tapped template must
  // still be a landscape one.
  EXPECT_TRUE(secim->sema.ad.endsWith("_y"));
  secim = bekleVeYanitla(kolajSemaSec(nullptr, onceki), [&] {
    // The last pushed screen is the one this second call opened; the static cast relies on that.
    auto *s = o.itme.itilenler.back().data();
    QTest::mouseClick(static_cast<KolajSemaEkrani *>(s)->karolar()[0], Qt::LeftButton);
  });
  ASSERT_TRUE(secim);
  // The free card keeps the landscape orientation of the earlier choice, hence true.
  EXPECT_EQ(*secim, KolajAyar::serbestAyar(true));
}

// Saves the same four photos twice under the typed name "Tatil". The first pass must give
// Tatil.jpg, and the second, finding that name taken, Tatil_(2).jpg.
TEST(KolajEkranlari, KaydetGaleriyeVeAdCakismasi) {
  Ortam o;
  const QStringList fotolar{o.foto("a.jpg", Qt::red), o.foto("b.jpg", Qt::green), o.foto("c.jpg", Qt::blue),
                            o.foto("d.jpg", Qt::yellow)};
  for (const QString &ad : {QStringLiteral("Tatil.jpg"), QStringLiteral("Tatil_(2).jpg")}) {
    const bool sonuc =
        bekleVeYanitla(kolajDuzenle(nullptr, KolajAyar{4, false, true, semaAdli(4, false, "4-izgara")}, fotolar), [&] {
          auto *e = o.itme.bekle<KolajDuzenleEkrani>();
          ASSERT_NE(e, nullptr);
          // Previews load asynchronously, so the image count and ratio are read only once they
          // have finished.
          ASSERT_TRUE(test::bekleKadar([&] { return e->onizlemelerBitti(); }));
          EXPECT_EQ(e->gorseller().size(), 4);
          EXPECT_NEAR(e->belge().oran(0), 1.5, 1e-9);
          e->kaydetDugmesi()->click();
          // The busy state must be set within the click itself, which blocks a second press; by
          // the time the dialog is visible it has ended again.
          EXPECT_TRUE(e->kaydediliyor());
          EXPECT_FALSE(e->kaydetDugmesi()->isEnabled());
          KayitDialogu *d = kayitDialogu(e);
          ASSERT_NE(d, nullptr);
          EXPECT_FALSE(e->kaydediliyor());
          EXPECT_TRUE(e->geciciYol().startsWith(*kolajGeciciKlasoru()));
          EXPECT_EQ(d->findChild<QWidget *>("hedef_gonder"), nullptr); // no send screen: no send card
          EXPECT_NE(d->findChild<QWidget *>("hedef_paylas"), nullptr);
          d->adAlani()->setText("Tatil");
          // False saves to the chosen target; true, used in the next test, deletes.
          d->bitir(false);
        });
    EXPECT_TRUE(sonuc);
    const QString yol = o.resimler + "/KAVILO Kamera/" + ad;
    ASSERT_TRUE(QFileInfo::exists(yol)) << yol.toStdString();
    // The image on disk has the full export size, 2480 by 3508, whose ratio of 0.707 matches the
    // portrait tiles.
    EXPECT_EQ(QImageReader(yol).size(), QSize(2480, 3508));
  }
  // Both rows are there, and no temporary JPEG is left behind.
  const auto ogeler = test::tamamla(o.vt.ogeler().tumYerelOgeler());
  int kolajlar = 0;
  // Each comparison adds 0 or 1. Both saved names begin with "Tatil" and the source photos do not,
  // so the sum must be 2.
  for (const Oge &g : ogeler)
    kolajlar += g.dosyaAdi.startsWith("Tatil");
  EXPECT_EQ(kolajlar, 2);
  EXPECT_TRUE(o.geciciler().isEmpty());
}

// Takes the three ways a save can end without a stored collage. Only deletion closes the page;
// after a cancelled chooser or a failed copy the page and its temporary file must remain.
TEST(KolajEkranlari, SilAlbumIptaliVeHata) {
  Ortam o;
  const QStringList fotolar{o.foto("a.jpg", Qt::red)};
  // "Sil": the temporary file goes and the page closes with false.
  QString gecici;
  const bool silindi = bekleVeYanitla(kolajDuzenle(nullptr, KolajAyar::serbestAyar(false), fotolar), [&] {
    auto *e = o.itme.bekle<KolajDuzenleEkrani>();
    e->kaydetDugmesi()->click();
    KayitDialogu *d = kayitDialogu(e);
    ASSERT_NE(d, nullptr);
    // The path is noted before the answer, because it is needed after the page has closed to check
    // that the file is gone.
    gecici = e->geciciYol();
    EXPECT_TRUE(QFileInfo::exists(gecici));
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(gecici).constData(), &st), 0);
    // The mask keeps only the permission bits: 0600 means that the owner alone may read and write
    // the unsaved collage.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    d->bitir(true);
  });
  EXPECT_FALSE(silindi);
  EXPECT_FALSE(QFileInfo::exists(gecici));
  // Album target, chooser cancelled: the page stays, the file is kept; a later save works.
  KolajDuzenleEkrani e(KolajAyar::serbestAyar(false), fotolar);
  // This page is built directly, not through the task, so it stays in the test's hands across two
  // save attempts.
  e.resize(600, 800);
  e.show();
  e.kaydetDugmesi()->click();
  KayitDialogu *d = kayitDialogu(&e);
  ASSERT_NE(d, nullptr);
  d->hedefSec(KayitHedef::album);
  d->bitir(false);
  AlbumSecici *secici = nullptr;
  ASSERT_TRUE(test::bekleKadar([&] { return (secici = e.findChild<AlbumSecici *>()) && secici->isVisible(); }));
  secici->reject();
  // The chooser may be deleted or merely hidden once rejected; either counts as gone.
  ASSERT_TRUE(
      test::bekleKadar([&] { return !e.findChild<AlbumSecici *>() || !e.findChild<AlbumSecici *>()->isVisible(); }));
  // Gives the page time to react to the cancellation, so a wrongly closing page would be caught by
  // the checks below.
  test::olaylariIsle(100);
  EXPECT_TRUE(e.isVisible());
  EXPECT_FALSE(*e.sonuc());
  EXPECT_TRUE(QFileInfo::exists(e.geciciYol()));
  // A camera folder that cannot be made (a file stands in its place, whoever runs this):
  // "kolaj_hata", the page and the file stay.
  const QString kamera = o.resimler + "/KAVILO Kamera";
  // Removes the folder only if it exists and is empty; the result is ignored because it may not
  // have been made yet.
  QDir().rmdir(kamera);
  // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
  // the statement.
  ASSERT_TRUE(QFile(kamera).open(QIODevice::WriteOnly));
  e.kaydetDugmesi()->click();
  d = kayitDialogu(&e);
  ASSERT_NE(d, nullptr);
  // The path is read again because this is a second save with its own dialog.
  const QString ikinci = e.geciciYol();
  d->bitir(false);
  ASSERT_TRUE(test::bekleKadar(
      [&] { return KisaBildirim::gorunen(&e) && KisaBildirim::gorunen(&e)->text() == AppL10n::t("kolaj_hata"); }));
  EXPECT_TRUE(QFileInfo::exists(ikinci));
  EXPECT_FALSE(*e.sonuc());
  EXPECT_TRUE(e.isVisible());
}

// Checks the background panel first, then a single scale, then the colour picker built on such
// scales; no database or screen is needed.
TEST(KolajEkranlari, ArkaPlanPaneli) {
  ArkaPlanPaneli beyaz(KolajArkaPlan{});
  EXPECT_EQ(beyaz.sekme(), 0);
  ArkaPlanPaneli hazir(KolajArkaPlan::hazirlar()[4]);
  EXPECT_EQ(hazir.sekme(), 1);
  // The panel reports; the caller hands the background back.
  ArkaPlanPaneli p(KolajArkaPlan{QColor(Qt::red), std::nullopt, 0.785});
  QList<KolajArkaPlan> raporlar;
  // Plays the caller's part: every report is recorded and handed straight back, so the next action
  // starts from the background just reported.
  QObject::connect(&p, &ArkaPlanPaneli::degisti, [&](const KolajArkaPlan &a) {
    raporlar << a;
    p.mevcutAyarla(a);
  });
  p.sekmeSec(1);
  ASSERT_EQ(raporlar.size(), 1);
  ASSERT_TRUE(raporlar.back().r2);
  // Qt gives the hue as a fraction of the circle, so it is scaled by 360. Starting from red at hue
  // 0, the gradient tab adds a second colour at hue 50.
  EXPECT_NEAR(raporlar.back().r2->hslHueF() * 360, 50, 0.5);
  for (int i = 0; i < 8; ++i)
    p.yonDugmesi()->click();
  // Eight clicks make one full turn, π/4 each. The angle grows past 2π without wrapping: 0.785 +
  // 6.283 is about 7.068.
  EXPECT_NEAR(raporlar.back().aci, 0.785 + 2 * M_PI, 1e-9);
  p.hazirSec(7);
  EXPECT_EQ(raporlar.back(), KolajArkaPlan::hazirlar()[7]);
  // Going back to the first tab must drop the second colour, leaving a plain background.
  p.sekmeSec(0);
  EXPECT_FALSE(raporlar.back().r2);
  // A scale reports the pointer's place, 0 or 1 beyond its ends.
  Skala s(kolajTonDuraklari(), 0.5);
  s.resize(200, 24);
  s.show();
  QList<double> degerler;
  QObject::connect(&s, &Skala::degisti, [&](double t) { degerler << t; });
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(50, 12));
  // The moves are built by hand with the left button held, as in a drag that leaves the widget.
  QMouseEvent disari(QEvent::MouseMove, QPointF(-40, 12), QPointF(-40, 12), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
  QApplication::sendEvent(&s, &disari);
  QMouseEvent sag(QEvent::MouseMove, QPointF(400, 12), QPointF(400, 12), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&s, &sag);
  // On a width of 200 the press at x = 50 gives 50 / 200 = 0.25; x = -40 is held at 0 and x = 400
  // at 1.
  EXPECT_EQ(degerler, (QList<double>{0.25, 0.0, 1.0}));
  // The grey's hue knob stands at 0; its middle gives hue 180 at saturation 0.75.
  RenkSecici r(QColor("#808080"), "x");
  // Grey has no hue, and Qt reports -1 for it, so the knob needs a defined place.
  EXPECT_DOUBLE_EQ(r.tonSkalasi()->deger(), 0);
  QColor yeni;
  QObject::connect(&r, &RenkSecici::degisti, [&](const QColor &c) { yeni = c; });
  // Emitting the scale's signal stands in for a drag: 0.5 of the circle is hue 180.
  emit r.tonSkalasi()->degisti(0.5);
  EXPECT_NEAR(yeni.hslHueF() * 360, 180, 0.5);
  EXPECT_NEAR(yeni.hslSaturationF(), 0.75, 0.01);
}

// Writes eight images for each look, sixteen in all: five of the screens and one for each panel
// tab. Most of it is judged by eye; the assertions cover only the finished previews and the saved
// files.
TEST(KolajEkranlari, Goruntuler) {
  Ortam o;
  test::tamamla(AppL10n::baslat(o.depo));
  // The second photo is upright, so the pages show mixed orientations.
  const QStringList fotolar{o.foto("a.jpg", QColor(220, 80, 60)), o.foto("b.jpg", QColor(60, 160, 90), {200, 300}),
                            o.foto("c.jpg", QColor(50, 90, 200))};
  for (bool koyu : {false, true}) {
    // Applied before the widgets are created, so they are built in the look that their file names
    // will carry.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor(0x3F, 0x51, 0xB5), koyu ? Parlaklik::koyu : Parlaklik::acik));
    KolajSemaEkrani dikey(KolajAyar{3, false, true, semaAdli(3, false, "3-buyukUst")}, std::nullopt);
    goruntuKaydet(&dikey, "secici_dikey_cerceveli");
    KolajSemaEkrani yatay(std::nullopt, 5);
    yatay.yataySec(true);
    yatay.cerceveliSec(false);
    goruntuKaydet(&yatay, "secici_yatay_cercevesiz_sabit");
    KolajDuzenleEkrani sablon(KolajAyar{3, false, true, semaAdli(3, false, "3-karisik2")}, fotolar);
    sablon.resize(600, 800);
    ASSERT_TRUE(test::bekleKadar([&] { return sablon.onizlemelerBitti(); }));
    goruntuKaydet(&sablon, "sayfa_sablon");
    KolajDuzenleEkrani serbest(KolajAyar::serbestAyar(false), fotolar);
    serbest.resize(600, 800);
    ASSERT_TRUE(test::bekleKadar([&] { return serbest.onizlemelerBitti(); }));
    // The document is changed in place, so the page has to be told by the call that follows.
    serbest.belge().arkaPlan = KolajArkaPlan::hazirlar()[6];
    serbest.belgeDegisti();
    goruntuKaydet(&serbest, "sayfa_serbest");
    // Shows the busy row directly, without starting a save.
    serbest.mesgulSatiri()->show();
    goruntuKaydet(&serbest, "mesgul_satiri");
    for (int sekme = 0; sekme < 3; ++sekme) {
      ArkaPlanPaneli p(KolajArkaPlan{QColor("#FF9A9E"), std::nullopt, 0.785});
      // The panel's report is wired to its own setter, in place of a caller handing the background
      // back.
      QObject::connect(&p, &ArkaPlanPaneli::degisti, &p, &ArkaPlanPaneli::mevcutAyarla);
      p.sekmeSec(sekme);
      // The height is asked for after the tab is chosen, so it fits that tab's content.
      p.resize(420, p.sizeHint().height());
      goruntuKaydet(&p, QStringLiteral("arka_plan_%1").arg(sekme));
    }
  }
  // The theme and the language are shared by the process and the loop ends in the dark look, so
  // both are put back for the tests that follow.
  SakinYuzey::uygula(SakinYuzey::olustur(QColor(0x3F, 0x51, 0xB5), Parlaklik::acik));
  AppL10n::sifirla();
}
