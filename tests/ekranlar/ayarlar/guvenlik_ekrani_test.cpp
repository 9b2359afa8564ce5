// The security screen: its entry check through the throttle (Enter with a wrong password
// keeps the dialog with "genel_sifre_yanlis", the sixth wrong one makes it wait, the
// right one opens; none stored never opens), the wait shown as a wait by each of the
// settings' local prompts, the rows handing their flows to the settings screen, the lock
// card asking once per opening, and its pictures.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/ayarlar/ayarlar_akislari.h"
#include "ekranlar/ayarlar/ayarlar_satirlari.h"
#include "ekranlar/ayarlar/guvenlik_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "widgets/kilit/kilit_ayar_paneli.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Members are destroyed in reverse order, so the window and the screens or dialogs under it go
// before the settings, the store and the temporary home they work on.
struct GuvenlikSahnesi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  std::unique_ptr<AyarlarServisi> ayar = tamamla(AyarlarServisi::yukle(depo));
  // Remembers the global settings pointer before the constructor body replaces it; the destructor
  // puts it back so that nothing later follows a pointer to this scene's destroyed service.
  AyarlarServisi *onceki = ayarlar;
  QWidget pencere;

  GuvenlikSahnesi() {
    tamamla(AppL10n::baslat(depo));
    ayarlar = ayar.get();
    // The lock service is one object for the whole process, so it is reset on the way in and again
    // on the way out; otherwise one scene's lock state would reach the next.
    UygulamaKilidiServisi::ornek().sifirla();
    tamamla(UygulamaKilidiServisi::ornek().baslat(*ayar));
    pencere.resize(720, 900);
    pencere.show();
  }
  ~GuvenlikSahnesi() {
    UygulamaKilidiServisi::ornek().sifirla();
    ayarlar = onceki;
  }
  // Stores "Dogru123" as salt, round count and derived hash, straight into the store that `ayar`
  // was loaded from. The salt and the 1000 rounds must be the same in the stored values and in the
  // derivation, or the right password would not match.
  void sifreKoy() {
    const QString tuz = QStringLiteral("00112233445566778899aabbccddeeff");
    tamamla(depo.metinYaz(QStringLiteral("sifre_tuz"), tuz));
    tamamla(depo.tamsayiYaz(QStringLiteral("sifre_tur_sayisi"), 1000));
    tamamla(depo.metinYaz(QStringLiteral("sifre_hash"), AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  }
};

// Looks once and returns null at once when no such dialog is visible, which suits a check that a
// dialog is absent; acikDialog waits instead.
QDialog *gorunenDialog(const QString &ad) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == ad && d->isVisible())
      return d;
  return nullptr;
}

// Polls until a visible top-level dialog has the given object name, because the flows may open
// theirs only after some event processing. Returns null when the wait runs out, so callers assert
// before using it.
QDialog *acikDialog(const QString &ad) {
  QDialog *bulunan = nullptr;
  bekleKadar([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == ad && d->isVisible())
        bulunan = d;
    return bulunan != nullptr;
  });
  return bulunan;
}

// Enters one password and returns the error text shown, or an empty string when the dialog has
// closed, which the tests read as accepted.
QString dene(QDialog *dialog, const QString &sifre) {
  QPointer<QDialog> d(dialog); // deleted once answered
  auto *alan = d->findChild<QLineEdit *>(QStringLiteral("sifre"));
  auto *onay = d->findChild<QPushButton *>(QStringLiteral("onay"));
  auto *hata = d->findChild<QLabel *>(QStringLiteral("hata"));
  alan->setText(sifre);
  QTest::keyClick(alan, Qt::Key_Return);
  // The test for a gone dialog comes first because the button and label die with it. From the
  // second try on the label may still show the earlier error, so its visibility alone could not
  // tell that this try has been answered; the button must be enabled too.
  bekleKadar([&] { return !d || !d->isVisible() || (onay->isEnabled() && hata->isVisible()); }, 5000);
  olaylariIsle(20);
  return d && d->isVisible() ? hata->text() : QString();
}

// A row of the screen: the settings' row card named `ad`.
AyarKutusu *satir(GuvenlikEkrani *e, const char *ad) { return e->findChild<AyarKutusu *>(QString::fromLatin1(ad)); }

// The platform name is part of the file name, so runs under different Qt platforms keep separate
// pictures.
void resimKaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  // In a helper a failed ASSERT leaves just the helper: the calling test is marked failed but goes
  // on.
  ASSERT_FALSE(resim.isNull());
  const QString dosya =
      QDir(ciktiKlasoru()).filePath(QStringLiteral("%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(GuvenlikEkrani, GirisDenetimiFrenliVeSifresizAcilmaz) {
  // The clock and its scope are declared before the scene, so they outlive everything in it that
  // may ask for the time.
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  GuvenlikSahnesi s;
  // No password stored: never true.
  auto g0 = GuvenlikEkrani::girisSifresiSor(&s.pencere, QStringLiteral("Güvenlik"));
  QDialog *d = acikDialog(QStringLiteral("guvenlikSifreDialogu"));
  ASSERT_TRUE(d);
  // With no stored password even an empty entry is refused as wrong, so "nothing set" cannot be
  // matched by "nothing typed".
  EXPECT_EQ(dene(d, QString()), AppL10n::t(QStringLiteral("genel_sifre_yanlis")));
  QTest::keyClick(d, Qt::Key_Escape);
  // The task is collected after Escape has closed the dialog; waiting for it earlier would block
  // on an answer that this test itself has to give.
  EXPECT_FALSE(tamamla(std::move(g0)));

  s.sifreKoy();
  auto g = GuvenlikEkrani::girisSifresiSor(&s.pencere, QStringLiteral("Güvenlik"));
  d = acikDialog(QStringLiteral("guvenlikSifreDialogu"));
  ASSERT_TRUE(d);
  // The refused entry made before a password was stored does not count: five more wrong ones still
  // get the plain text, and the wait starts with the sixth of this loop and the next line.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(dene(d, QStringLiteral("yanlis")), AppL10n::t(QStringLiteral("genel_sifre_yanlis"))) << i;
  EXPECT_EQ(dene(d, QStringLiteral("yanlis")),
            AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}}));
  // During the wait the right password gets the same answer as a wrong one, so trying on tells
  // nothing about it.
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")),
            AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}}));
  // Moves the fake clock by 30,000 ms, the 30 seconds named in the message, so no real time
  // passes.
  saat.ilerlet(30'000);
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")), QString());
  EXPECT_TRUE(tamamla(std::move(g)));
  EXPECT_EQ(s.ayar->sifreHataliDeneme(), 0);
}

// Each local prompt of the settings (the entry check, factory reset, the current password
// of a change): five wrong tries show its own wrong-password text, the sixth and the right
// one while waiting show the wait with its seconds (never as a wrong password), and after
// the wait the right one goes through.
TEST(GuvenlikEkrani, YerelSifreSorulariBeklemeyiBeklemeOlarakGosterir) {
  // One prompt under test: the object names of its dialog, field, button and error label, the text
  // key for a wrong password, and the flow that opens it.
  struct Soru {
    const char *dialog, *alan, *onay, *hata, *yanlis;
    std::function<QCoro::Task<void>(QWidget *)> akis;
  };
  // The first flow is wrapped in a coroutine that awaits sifreDogrula and drops its answer, which
  // gives it the same Task<void> shape as the other two.
  const Soru sorular[] = {
      {"guvenlikSifreDialogu", "sifre", "onay", "hata", "genel_sifre_yanlis",
       [](QWidget *w) -> QCoro::Task<void> { co_await ayarlar_akislari::sifreDogrula(w, QStringLiteral("Güvenlik")); }},
      {"ayar_fabrika_dialogu", "ayar_fabrika_dialogu_alani", "ayar_fabrika_dialogu_tamam",
       "ayar_fabrika_dialogu_hatasi", "genel_sifre_yanlis",
       [](QWidget *w) { return ayarlar_akislari::fabrikaAyarlarinaSifirlaOnayla(w); }},
      {"ayar_sifre_degistir_dialogu", "ayar_sifre_eski", "ayar_sifre_degistir_tamam", "ayar_sifre_degistir_hatasi",
       "ayarlar_sifre_eski_hatali", [](QWidget *w) { return ayarlar_akislari::sifreDegistir(w); }},
  };
  for (const Soru &soru : sorular) {
    SCOPED_TRACE(soru.dialog);
    // A new clock and scene for each prompt, so the failed tries of one do not count towards the
    // next.
    SahteSaat saat;
    SaatKapsami kapsam(saat);
    GuvenlikSahnesi s;
    s.sifreKoy();
    const QString bekle30 =
        AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}});
    bool bitti = false;
    // The lambda takes its data as parameters and captures nothing: parameters are kept in the
    // coroutine frame, while captures would die with the temporary lambda at the end of this
    // statement, with the flow still suspended.
    auto akis = [](bool &bitti, const Soru &soru, QWidget *w) -> QCoro::Task<void> {
      co_await soru.akis(w);
      bitti = true;
    }(bitti, soru, &s.pencere);
    QPointer<QDialog> d = acikDialog(QString::fromLatin1(soru.dialog));
    ASSERT_TRUE(d);
    // The new password of a change is strong and repeated: only the current one is judged.
    for (const char *ad : {"ayar_sifre_yeni", "ayar_sifre_tekrar"})
      if (auto *a = d->findChild<QLineEdit *>(QString::fromLatin1(ad)))
        a->setText(QStringLiteral("Abcdefg1"));
    auto *alan = d->findChild<QLineEdit *>(QString::fromLatin1(soru.alan));
    auto *onay = d->findChild<QPushButton *>(QString::fromLatin1(soru.onay));
    auto *hata = d->findChild<QLabel *>(QString::fromLatin1(soru.hata));
    ASSERT_TRUE(alan && onay && hata);
    // Same steps as the helper of this name above, but with the widgets of this prompt, whose
    // object names differ.
    const auto dene = [&](const QString &sifre) {
      alan->setText(sifre);
      QTest::keyClick(alan, Qt::Key_Return);
      bekleKadar([&] { return !d || !d->isVisible() || (onay->isEnabled() && hata->isVisible()); }, 5000);
      olaylariIsle(20);
      return d && d->isVisible() ? hata->text() : QString();
    };
    for (int i = 1; i <= 5; ++i)
      EXPECT_EQ(dene(QStringLiteral("yanlis")), AppL10n::t(QString::fromLatin1(soru.yanlis))) << i;
    EXPECT_EQ(dene(QStringLiteral("yanlis")), bekle30);
    EXPECT_EQ(dene(QStringLiteral("Dogru123")), bekle30);
    // Five wrong tries and the sixth make 6; the right password entered during the wait has not
    // raised it to 7.
    EXPECT_EQ(s.ayar->sifreHataliDeneme(), 6);
    EXPECT_FALSE(bitti);
    saat.ilerlet(30'000);
    EXPECT_EQ(dene(QStringLiteral("Dogru123")), QString());
    EXPECT_EQ(s.ayar->sifreHataliDeneme(), 0);
    // Past the prompt each flow ends on its own (no server, no database here).
    EXPECT_TRUE(bekleKadar([&] { return bitti; }, 5000));
  }
}

TEST(GuvenlikEkrani, SatirlarAkislariIster_KilitKartiBirKezSorar) {
  GuvenlikSahnesi s;
  s.sifreKoy();
  auto *e = new GuvenlikEkrani(&s.pencere);
  e->resize(s.pencere.size());
  e->show();
  olaylariIsle(50);
  struct Satir {
    // Pairs a row's object name with the signal its click must send, so one loop can check them
    // all.
    const char *ad;
    void (GuvenlikEkrani::*sinyal)();
  };
  for (const Satir r : {Satir{"guvenlikSifreDegistir", &GuvenlikEkrani::sifreDegistirIstendi},
                        Satir{"guvenlikSecilenKlasorler", &GuvenlikEkrani::secilenKlasorlerIstendi},
                        Satir{"guvenlikOnbellek", &GuvenlikEkrani::onbellekTemizleIstendi},
                        Satir{"guvenlikFabrika", &GuvenlikEkrani::fabrikaAyarlariIstendi},
                        Satir{"guvenlikHesapSil", &GuvenlikEkrani::hesapSilIstendi}}) {
    // A new spy for each row, so a count of 1 belongs to this click alone.
    QSignalSpy izci(e, r.sinyal);
    QWidget *w = satir(e, r.ad);
    ASSERT_TRUE(w) << r.ad;
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(izci.count(), 1) << r.ad;
  }
  // No signalling client here: the Google row settles on "not linked".
  ASSERT_TRUE(bekleKadar([&] { return e->google() == GuvenlikEkrani::Google::bagliDegil; }));
  EXPECT_EQ(satir(e, "guvenlikGoogle")->findChild<AyarSatiri *>()->altBilgiMetni(),
            AppL10n::t(QStringLiteral("ayarlar_google_bagli_degil")));
  EXPECT_EQ(satir(e, "guvenlikGoogle")->accessibleDescription(),
            AppL10n::t(QStringLiteral("ayarlar_google_bagli_degil")));

  // The lock card: the first change asks for the password, the second does not.
  auto *panel = e->findChild<KilitAyarPaneli *>();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->dogrulandi());
  // Picks 60 seconds while the panel is still unverified, which has to bring up the password
  // dialog before the change is made.
  QTest::mouseClick(panel->sureCipi(60), Qt::LeftButton);
  QDialog *d = acikDialog(QStringLiteral("kilitSifreDialogu"));
  ASSERT_TRUE(d);
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")), QString());
  // Waiting for the value alone is not enough: the panel must also have finished its work before
  // the second click.
  ASSERT_TRUE(bekleKadar([&] { return UygulamaKilidiServisi::ornek().sureSn() == 60 && !panel->mesgul(); }));
  QTest::mouseClick(panel->sureCipi(0), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return UygulamaKilidiServisi::ornek().sureSn() == 0; }));
  olaylariIsle(50);
  // The events processed just before give an unwanted prompt time to appear; then a single look is
  // enough.
  EXPECT_EQ(gorunenDialog(QStringLiteral("kilitSifreDialogu")), nullptr);
}

TEST(GuvenlikEkrani, Resimler) {
  for (auto [ad, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    // The theme is applied before the screen is built, so its widgets are made with these colours.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    GuvenlikSahnesi s;
    s.sifreKoy();
    tamamla(UygulamaKilidiServisi::ornek().sureAyarla(60));
    auto *e = new GuvenlikEkrani(&s.pencere);
    e->resize(s.pencere.size());
    e->show();
    // The result is not asserted: if the Google row never settles, the picture is still taken
    // after the wait.
    bekleKadar([&] { return e->google() != GuvenlikEkrani::Google::bilinmiyor; });
    QTest::qWait(100);
    resimKaydet(e, QStringLiteral("guvenlik_ekrani_%1").arg(QString::fromLatin1(ad)));
  }
  // The theme is shared by the whole application, so the light one is put back for whatever runs
  // next.
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
