// The root view's side of the update: how often it asks, the question (mandatory or not),
// the wait for the app lock, and the ends of a download.

#include "destek/test_ortami.h"
#include "kabuk/guncelleme_akisi.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace kavilo;

// Drives GuncellemeAkisi with a fake clock and two fake coroutines, one that answers with an offer
// and one that answers with a download result. Kurgu holds the values those fakes read, so a test
// sets a field first and then calls kontrol() or bildirimGeldi(), which lead to the question
// dialog, the download and its closing message. Dialogs and buttons are looked up by object name
// under the window. The app lock is a shared singleton, so the test that locks it also opens it
// again.
TEST(GuncellemeAkisi, IlerlemeSatiri) {
  constexpr qint64 kMb = 1048576;
  // 524288 of 2097152 bytes gives 25 percent and 0.5 / 2.0 MB, with one decimal throughout.
  EXPECT_EQ(GuncellemeAkisi::ilerlemeSatiri(kMb / 2, 2 * kMb, 1.5 * kMb),
            QStringLiteral("%25   ·   0.5 / 2.0 MB   ·   1.5 MB/s"));
  // A total of -1 or 0 means the size is unknown, which drops the percentage and the total; a
  // speed of 0 or 0.4 bytes per second is left out too.
  EXPECT_EQ(GuncellemeAkisi::ilerlemeSatiri(3 * kMb, -1, 0), QStringLiteral("3.0 MB"));
  EXPECT_EQ(GuncellemeAkisi::ilerlemeSatiri(3 * kMb, 0, 0.4), QStringLiteral("3.0 MB"));
}

namespace {

// The fakes capture `this`, so a Kurgu has to stay where it was built. Member order matters: the
// clock outlives its scope, and the flow, declared last, is destroyed before the window it points
// to.
struct Kurgu {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  QWidget pencere;
  bool kurulum = true;
  int sorulan = 0;
  std::optional<GuncellemeTeklifi> teklif;
  SurumKontrolServisi::Indirilen indirilen;
  std::unique_ptr<GuncellemeAkisi> akis;
  Kurgu() {
    pencere.resize(800, 600);
    pencere.show();
    akis = std::make_unique<GuncellemeAkisi>(
        &pencere, [this] { return kurulum; },
        [this]() -> QCoro::Task<std::optional<GuncellemeTeklifi>> {
          // Counts questions actually sent, not calls to kontrol(). QCoro tasks start running when
          // called, so a test can read the count without turning the event loop.
          ++sorulan;
          std::optional<GuncellemeTeklifi> t = teklif;
          co_return t;
        },
        [this](GuncellemeTeklifi, SurumKontrolServisi::Ilerleme i) -> QCoro::Task<SurumKontrolServisi::Indirilen> {
          // Reports 10 bytes with an unknown total once, so the progress callback is exercised
          // before the result arrives.
          i(10, -1);
          SurumKontrolServisi::Indirilen s = indirilen;
          co_return s;
        });
  }
  QDialog *diyalog(const QString &ad) const {
    // Hidden dialogs are skipped, because a closed one may still be a child of the window until it
    // is deleted.
    for (QDialog *d : pencere.findChildren<QDialog *>(ad))
      if (d->isVisible())
        return d;
    return nullptr;
  }
  // A null dialog gives null as well, so a check that a button is absent proves something only
  // once the dialog is known to exist.
  QAbstractButton *dugme(QDialog *d, const QString &ad) const { return d ? d->findChild<QAbstractButton *>(ad) : nullptr; }
};

GuncellemeTeklifi _teklif(int kod, bool zorunlu) {
  GuncellemeTeklifi t;
  t.kod = kod;
  t.ad = QStringLiteral("beta ") + QString::number(kod);
  t.indirmeLinki = QStringLiteral("https://h/kavilo_418.deb");
  t.sha256 = QString(64, u'a');
  t.zorunlu = zorunlu;
  return t;
}

} // namespace

// Two resumes within 2 minutes ask once; the notice asks at once; no setup, no asking.
TEST(GuncellemeAkisi, IkiDakikadaBirSorar) {
  Kurgu k;
  k.akis->kontrol();
  k.akis->kontrol();
  EXPECT_EQ(k.sorulan, 1);
  k.saat.ilerlet(119'000);
  k.akis->kontrol();
  EXPECT_EQ(k.sorulan, 1);
  // 119 s plus 1 s makes exactly 120 s since the first question, so the limit itself already
  // allows the next one.
  k.saat.ilerlet(1'000);
  k.akis->kontrol();
  EXPECT_EQ(k.sorulan, 2);
  k.akis->bildirimGeldi();
  EXPECT_EQ(k.sorulan, 3);
  k.kurulum = false;
  k.akis->bildirimGeldi();
  EXPECT_EQ(k.sorulan, 3);
  // Build 417 is never offered.
  k.kurulum = true;
  k.teklif = _teklif(417, false);
  k.akis->bildirimGeldi();
  test::olaylariIsle(50);
  EXPECT_EQ(k.akis->soruSayisi(), 0);
}

// A mandatory offer has no "later"; the question waits while locked; a download that
// fails shows the message, one that succeeds the dialog that names the file.
TEST(GuncellemeAkisi, ZorunluKilitVeSonuclar) {
  Kurgu k;
  k.teklif = _teklif(418, true);
  // Locked before the question is asked, so the offer arrives while the lock is on.
  UygulamaKilidiServisi::ornek().kilitli().ayarla(true);
  k.akis->kontrol();
  test::olaylariIsle(50);
  EXPECT_EQ(k.diyalog(QStringLiteral("guncelleme_soru")), nullptr);
  UygulamaKilidiServisi::ornek().kilidiAc();
  k.saat.ilerlet(1'000);
  ASSERT_TRUE(test::bekleKadar([&] { return k.diyalog(QStringLiteral("guncelleme_soru")) != nullptr; }));
  QDialog *soru = k.diyalog(QStringLiteral("guncelleme_soru"));
  EXPECT_EQ(k.dugme(soru, QStringLiteral("sonra")), nullptr);
  // Escape does not dismiss it.
  soru->reject();
  EXPECT_TRUE(soru->isVisible());
  // Set before the click, since the fake download copies the result when it is called.
  k.indirilen = {SurumKontrolServisi::Sonuc::dogrulanamadi, {}};
  k.dugme(soru, QStringLiteral("simdi"))->click();
  ASSERT_TRUE(test::bekleKadar([&] { return KisaBildirim::gorunen(&k.pencere) != nullptr; }));
  EXPECT_EQ(KisaBildirim::gorunen(&k.pencere)->text(), AppL10n::t(QStringLiteral("guncelleme_dogrulanamadi")));
  EXPECT_EQ(k.diyalog(QStringLiteral("guncelleme_ilerleme")), nullptr);

  // Not mandatory: "later" closes it; "now" and a download that lands.
  k.teklif = _teklif(419, false);
  // Only 1 s has passed on the fake clock since the first question, so kontrol() would be held
  // back here.
  k.akis->bildirimGeldi();
  ASSERT_TRUE(test::bekleKadar([&] { return k.diyalog(QStringLiteral("guncelleme_soru")) != nullptr; }));
  k.dugme(k.diyalog(QStringLiteral("guncelleme_soru")), QStringLiteral("sonra"))->click();
  // Gone once its answer was read.
  ASSERT_TRUE(test::bekleKadar(
      [&] { return k.pencere.findChildren<QDialog *>(QStringLiteral("guncelleme_soru")).isEmpty(); }));
  k.akis->bildirimGeldi();
  ASSERT_TRUE(test::bekleKadar([&] { return k.diyalog(QStringLiteral("guncelleme_soru")) != nullptr; }));
  k.indirilen = {SurumKontrolServisi::Sonuc::tamam, QStringLiteral("/tmp/İndirilenler/kavilo_419.deb")};
  k.dugme(k.diyalog(QStringLiteral("guncelleme_soru")), QStringLiteral("simdi"))->click();
  ASSERT_TRUE(test::bekleKadar([&] { return k.diyalog(QStringLiteral("guncelleme_indirildi")) != nullptr; }));
  QDialog *son = k.diyalog(QStringLiteral("guncelleme_indirildi"));
  EXPECT_NE(k.dugme(son, QStringLiteral("klasorde_goster")), nullptr);
  auto *govde = son->findChild<QLabel *>(QStringLiteral("govde"));
  ASSERT_NE(govde, nullptr);
  // The saved path is shown in two parts, the file name and its folder; the folder has a non-ASCII
  // letter that must survive the split.
  EXPECT_EQ(govde->text(), AppL10n::t(QStringLiteral("guncelleme_indirildi_govde"),
                                      {{QStringLiteral("dosya"), QStringLiteral("kavilo_419.deb")},
                                       {QStringLiteral("klasor"), QStringLiteral("/tmp/İndirilenler")}}));
  son->accept();
}
