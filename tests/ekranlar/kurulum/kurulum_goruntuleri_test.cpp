// Pictures of the setup for a person to look at: every page shown (the lock page too), the account page in
// both modes with a field error, the media-access dialog, the device-choice dialogs and
// the consent screen, in the light and the dark theme. Saved in the test
// output folder, named after the platform they were drawn on.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/kurulum/kurulum_cihaz_dialoglari.h"
#include "ekranlar/kurulum/kurulum_ekrani.h"
#include "ekranlar/kurulum/sozlesme_onay_ekrani.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/zorunlu_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

void kaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya =
      QDir(test::ciktiKlasoru()).filePath(QStringLiteral("kurulum_%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(KurulumGoruntuleri, SayfalarDialogVeOnayEkraniAcikVeKoyu) {
  test::GeciciEv ev;
  QDir(ev.yol()).mkpath("Pictures");
  QDir(ev.yol()).mkpath("Videos");
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  test::tamamla(AppL10n::baslat(depo));
  AyarlarServisi a(depo);
  Veritabani v(ev.yol() + "/kavilo.sqlite");
  // Every page at rest, not in the middle of its slide. The lock page with a password
  // stored (its delays enabled) and the delay set to one minute.
  KurulumEkrani::animasyonOlcegi = 0;
  UygulamaKilidiServisi::ornek().sifirla();
  test::tamamla(UygulamaKilidiServisi::ornek().baslat(a));
  test::tamamla(a.sifreYaz(QStringLiteral("Parola123")));
  test::tamamla(UygulamaKilidiServisi::ornek().sureAyarla(60));
  for (auto [temaAdi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    {
      QWidget pencere;
      auto *lay = new QVBoxLayout(&pencere);
      lay->setContentsMargins(0, 0, 0, 0);
      auto *k = new KurulumEkrani(a, v, [] {});
      lay->addWidget(k);
      pencere.resize(1100, 720);
      pencere.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
      test::bekleKadar([&] { return k->standartlarHazir(); }, 3000);
      for (int sayfa : {0, 1, 9, 15, 16, 18, 19, 20}) {
        k->gec(sayfa);
        QTest::qWait(150);
        kaydet(&pencere, QStringLiteral("%1_%2").arg(sayfa, 2, 10, QChar(u'0')).arg(temaAdi));
      }
      // The account page: sign-in with an empty password, then registering with a user
      // name of Turkish letters; the field checks answer before anything is sent.
      k->gec(KurulumEkrani::kHesapSayfasi);
      QTest::qWait(150);
      QWidget *hesap = k->sayfaWidget(KurulumEkrani::kHesapSayfasi);
      const auto alan = [&](const char *ad) {
        return hesap->findChild<QLineEdit *>(QStringLiteral("kurulum_hesap_") + QString::fromLatin1(ad));
      };
      alan("kullanici_adi")->setText(QStringLiteral("ayse"));
      hesap->findChild<QPushButton *>("kurulum_hesap_ileri")->click();
      QTest::qWait(100);
      kaydet(&pencere, QStringLiteral("17_giris_%1").arg(temaAdi));
      hesap->findChild<QPushButton *>("kurulum_mod_kayit")->click();
      QTest::qWait(100);
      alan("kullanici_adi")->setText(QStringLiteral("Ayşe"));
      alan("eposta")->setText(QStringLiteral("ayse@ornek.com"));
      QTest::qWait(100);
      kaydet(&pencere, QStringLiteral("17_kayit_%1").arg(temaAdi));
      // The device-choice dialogs over an account at its limit, one device online.
      const QList<HesapCihaz> cihazlar = {
          {QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"), QStringLiteral("Masa"), QStringLiteral("pc"), true, true},
          {QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), QStringLiteral("Telefon"), QStringLiteral("android"),
           false, false}};
      {
        CihazSecimDialog d(QStringLiteral("Dizüstü"), cihazlar, 2, QStringLiteral("cccccccccccccccccccccccccccccccc"),
                           false, nullptr, &pencere);
        auto bekleme = d.sor();
        QTest::qWait(150);
        kaydet(&d, QStringLiteral("cihaz_secim_%1").arg(temaAdi));
        d.done(QDialog::Rejected);
        test::tamamla(std::move(bekleme));
      }
      {
        GirisCihazSecimDialog d(cihazlar, 2, QStringLiteral("Masa"), &pencere);
        d.isaretDegistir(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"));
        auto bekleme = d.sor();
        QTest::qWait(150);
        kaydet(&d, QStringLiteral("giris_cihaz_secim_%1").arg(temaAdi));
        d.done(QDialog::Rejected);
        test::tamamla(std::move(bekleme));
      }
      k->gec(KurulumEkrani::kKlasorSayfasi);
      arkaPlandaBaslat(k->ileri(), "test");
      ZorunluDialog *d = nullptr;
      ASSERT_TRUE(test::bekleKadar([&] { return (d = k->findChild<ZorunluDialog *>()) && d->isVisible(); }, 2000));
      QTest::qWait(150);
      kaydet(d, QStringLiteral("erisim_%1").arg(temaAdi));
      d->findChild<QPushButton *>("kurulum_izin_evet")->click();
      test::olaylariIsle(50);
      k->findChild<QWidget *>("kurulum_standart_0")->setProperty("checked", true);
      QTest::qWait(100);
      kaydet(&pencere, QStringLiteral("19_erisimli_%1").arg(temaAdi));
      // The categorise card, switched on with the chosen folder ticked.
      k->findChild<QCheckBox *>("kurulum_kategorize_anahtari")->click();
      test::olaylariIsle(50);
      k->findChild<QCheckBox *>("kurulum_kategorize_tik")->click();
      k->findChild<QCheckBox *>("kurulum_kategorize_yeni")->click();
      if (auto *alan = k->sayfaWidget(KurulumEkrani::kKlasorSayfasi)->findChild<QScrollArea *>())
        alan->verticalScrollBar()->setValue(alan->verticalScrollBar()->maximum());
      QTest::qWait(100);
      kaydet(&pencere, QStringLiteral("19_kategorize_%1").arg(temaAdi));
    }
    {
      QWidget pencere;
      auto *lay = new QVBoxLayout(&pencere);
      lay->setContentsMargins(0, 0, 0, 0);
      lay->addWidget(new SozlesmeOnayEkrani(a, [] {}));
      pencere.resize(900, 700);
      pencere.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));
      QTest::qWait(150);
      kaydet(&pencere, QStringLiteral("sozlesme_onay_%1").arg(temaAdi));
    }
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  AppL10n::sifirla();
  KurulumEkrani::animasyonOlcegi = 1;
  UygulamaKilidiServisi::ornek().sifirla();
}
