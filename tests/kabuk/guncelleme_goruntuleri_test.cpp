// Pictures for a person to look at, light and dark: the update question (normal and
// mandatory), the download's progress with and without a total, the downloaded dialog,
// the installation-conflict dialog and the change notes with one and with three builds.
// Saved in the test output folder, named after the platform they were drawn on.

#include "destek/test_ortami.h"
#include "kabuk/guncelleme_akisi.h"

#include "cekirdek/saat.h"
#include "l10n/app_l10n.h"
#include "tema/sakin_yuzey.h"
#include "widgets/kurulum/degisiklik_notlari.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// Puts the update dialogs on screen one after another in each theme and saves a PNG of each. Fake
// coroutines feed a GuncellemeAkisi for the question and downloaded dialogs, while the progress,
// conflict and change note dialogs are opened directly. Each step waits for its dialog by object
// name, saves it, then closes it before the next step. The pictures are not compared with
// anything; the checks cover only that the dialogs appear, their buttons exist, the files are
// written and the conflict answer is right.
void gGoruntuKaydet(QWidget *w, const QString &ad) {
  test::olaylariIsle(50);
  const QString yol = test::ciktiKlasoru() + u'/' + ad + u'_' + QGuiApplication::platformName() + QStringLiteral(".png");
  EXPECT_TRUE(w->grab().save(yol)) << yol.toStdString();
}

QDialog *gGorunenDiyalog(QWidget &pencere, const QString &ad) {
  for (QDialog *d : pencere.findChildren<QDialog *>(ad))
    if (d->isVisible())
      return d;
  return nullptr;
}

// A timeout is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. The result may then be null, so callers assert on it before use.
QDialog *gDiyalogBekle(QWidget &pencere, const QString &ad) {
  EXPECT_TRUE(test::bekleKadar([&] { return gGorunenDiyalog(pencere, ad) != nullptr; })) << ad.toStdString();
  return gGorunenDiyalog(pencere, ad);
}

// The ASSERTs leave only this helper, not the calling test; a missing button therefore shows up
// next as a wait that runs out.
void gTikla(QDialog *d, const QString &dugme) {
  ASSERT_NE(d, nullptr);
  auto *b = d->findChild<QAbstractButton *>(dugme);
  ASSERT_NE(b, nullptr) << dugme.toStdString();
  b->click();
}

GuncellemeTeklifi gGoruntuTeklifi(bool zorunlu) {
  GuncellemeTeklifi t;
  t.kod = 418;
  t.ad = QStringLiteral("beta 418");
  t.indirmeLinki = QStringLiteral("https://guncelleme.ornek/kavilo_418.deb");
  t.sha256 = QString(64, u'a');
  t.zorunlu = zorunlu;
  return t;
}

} // namespace

TEST(GuncellemeGoruntuleri, SoruIlerlemeIndirildiCakismaVeNotlar) {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  // The language is fixed before any dialog is built, so the texts in the pictures do not depend
  // on the machine's settings.
  test::tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  QFile varlik(QStringLiteral(":/assets/degisiklikler.json"));
  ASSERT_TRUE(varlik.open(QIODevice::ReadOnly));
  const DegisiklikNotlari::Notlar bir = DegisiklikNotlari::coz(varlik.readAll(), QStringLiteral("tr"), 416);
  // Must stop the test when it fails, since bir.front() is read just below.
  ASSERT_EQ(bir.size(), 1);
  const DegisiklikNotlari::Notlar uc{
      bir.front(),
      {416, {QStringLiteral("Cihazlar sekmesinde arama daha hızlı."), QStringLiteral("Koyu temada okunaklı kartlar.")}},
      {415, {QStringLiteral("Klasör gezgininde çoklu seçim.")}}};

  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    // Applied before the window and its dialogs are created, so they are drawn in this theme from
    // the start.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const QString tema = QString::fromLatin1(temaAdi);
    QWidget pencere;
    pencere.resize(900, 700);
    pencere.show();
    // Captured by reference and read again at each question, so assigning a new offer later
    // changes the next answer. It is declared before the flow so that it outlives it.
    std::optional<GuncellemeTeklifi> teklif = gGoruntuTeklifi(false);
    // A new flow for each theme: the clock is never moved in this test, yet kontrol() has to ask
    // again in the dark round.
    GuncellemeAkisi akis(
        &pencere, [] { return true; },
        [&]() -> QCoro::Task<std::optional<GuncellemeTeklifi>> {
          std::optional<GuncellemeTeklifi> t = teklif;
          co_return t;
        },
        [&](GuncellemeTeklifi, SurumKontrolServisi::Ilerleme) -> QCoro::Task<SurumKontrolServisi::Indirilen> {
          // Succeeds at once without reporting progress; no file is written at this path.
          co_return SurumKontrolServisi::Indirilen{SurumKontrolServisi::Sonuc::tamam,
                                                   QStringLiteral("/home/gul/Downloads/kavilo_418.deb")};
        });

    // The question; "later" closes it.
    akis.kontrol();
    QDialog *soru = gDiyalogBekle(pencere, QStringLiteral("guncelleme_soru"));
    ASSERT_NE(soru, nullptr);
    gGoruntuKaydet(soru, QStringLiteral("guncelleme_sorusu_") + tema);
    gTikla(soru, QStringLiteral("sonra"));
    ASSERT_TRUE(test::bekleKadar(
        [&] { return pencere.findChildren<QDialog *>(QStringLiteral("guncelleme_soru")).isEmpty(); }));

    // Mandatory: "now" leads to the downloaded dialog.
    teklif = gGoruntuTeklifi(true);
    // The notice asks at once, whereas kontrol() would still be inside its two minute limit on the
    // unmoved clock.
    akis.bildirimGeldi();
    soru = gDiyalogBekle(pencere, QStringLiteral("guncelleme_soru"));
    ASSERT_NE(soru, nullptr);
    gGoruntuKaydet(soru, QStringLiteral("guncelleme_sorusu_zorunlu_") + tema);
    gTikla(soru, QStringLiteral("simdi"));
    QDialog *indirildi = gDiyalogBekle(pencere, QStringLiteral("guncelleme_indirildi"));
    ASSERT_NE(indirildi, nullptr);
    gGoruntuKaydet(indirildi, QStringLiteral("guncelleme_indirildi_") + tema);
    indirildi->accept();

    // The progress, with a total (a third of 96 MB at 12 MB/s) and without one.
    for (const bool toplamli : {true, false}) {
      // Built by hand because the fake download ends immediately and would leave no progress to
      // picture.
      GuncellemeIlerlemeDialogu ilerleme(QStringLiteral("beta 418"), &pencere);
      ilerleme.show();
      constexpr qint64 kMb = 1048576;
      // 32 of 96 MB is 33 percent; -1 stands for a server that gave no size.
      ilerleme.guncelle(32 * kMb, toplamli ? 96 * kMb : -1, 12.0 * kMb);
      gGoruntuKaydet(&ilerleme, QStringLiteral("guncelleme_ilerleme_%1_")
                                                   .arg(toplamli ? QStringLiteral("toplamli") : QStringLiteral("toplamsiz")) +
                                               tema);
    }

    // The installation conflict; "later".
    {
      // The task is kept rather than awaited, since it can finish only after the dialog has been
      // answered below.
      auto cevap = kurulumCakismaSor(&pencere);
      QDialog *d = gDiyalogBekle(pencere, QStringLiteral("kurulum_cakisma"));
      ASSERT_NE(d, nullptr);
      gGoruntuKaydet(d, QStringLiteral("kurulum_cakismasi_") + tema);
      gTikla(d, QStringLiteral("sonra"));
      // "Later" has to give a real false, which is different from an empty optional.
      EXPECT_EQ(test::tamamla(std::move(cevap)), std::optional<bool>(false));
    }

    // The change notes, one build and three.
    for (const auto &[ad, notlar] : {std::pair{"bir", bir}, {"uc", uc}}) {
      auto gosterim = DegisiklikNotlari::dialogGoster(&pencere, notlar);
      QDialog *d = gDiyalogBekle(pencere, QStringLiteral("degisiklik_notlari"));
      ASSERT_NE(d, nullptr);
      gGoruntuKaydet(d, QStringLiteral("degisiklik_notlari_%1_").arg(QString::fromLatin1(ad)) + tema);
      gTikla(d, QStringLiteral("anladim"));
      // Runs the task to its end, so this dialog's coroutine is finished before the next one opens
      // or the window is destroyed.
      test::tamamla(std::move(gosterim));
    }
  }
}
