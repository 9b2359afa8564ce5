// The security screen: its entry check through the throttle (Enter with a wrong password
// keeps the dialog with "genel_sifre_yanlis", the sixth wrong one makes it wait, the
// right one opens; none stored never opens), the rows handing their flows to the
// settings screen, the lock card asking once per opening, and its pictures.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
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

struct GuvenlikSahnesi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  std::unique_ptr<AyarlarServisi> ayar = tamamla(AyarlarServisi::yukle(depo));
  AyarlarServisi *onceki = ayarlar;
  QWidget pencere;

  GuvenlikSahnesi() {
    tamamla(AppL10n::baslat(depo));
    ayarlar = ayar.get();
    UygulamaKilidiServisi::ornek().sifirla();
    tamamla(UygulamaKilidiServisi::ornek().baslat(*ayar));
    pencere.resize(720, 900);
    pencere.show();
  }
  ~GuvenlikSahnesi() {
    UygulamaKilidiServisi::ornek().sifirla();
    ayarlar = onceki;
  }
  void sifreKoy() {
    const QString tuz = QStringLiteral("00112233445566778899aabbccddeeff");
    tamamla(depo.metinYaz(QStringLiteral("sifre_tuz"), tuz));
    tamamla(depo.tamsayiYaz(QStringLiteral("sifre_tur_sayisi"), 1000));
    tamamla(depo.metinYaz(QStringLiteral("sifre_hash"), AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  }
};

QDialog *gorunenDialog(const QString &ad) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->objectName() == ad && d->isVisible())
      return d;
  return nullptr;
}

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

QString dene(QDialog *dialog, const QString &sifre) {
  QPointer<QDialog> d(dialog); // deleted once answered
  auto *alan = d->findChild<QLineEdit *>(QStringLiteral("sifre"));
  auto *onay = d->findChild<QPushButton *>(QStringLiteral("onay"));
  auto *hata = d->findChild<QLabel *>(QStringLiteral("hata"));
  alan->setText(sifre);
  QTest::keyClick(alan, Qt::Key_Return);
  bekleKadar([&] { return !d || !d->isVisible() || (onay->isEnabled() && hata->isVisible()); }, 5000);
  olaylariIsle(20);
  return d && d->isVisible() ? hata->text() : QString();
}

QWidget *satir(GuvenlikEkrani *e, const char *ad) {
  for (QWidget *w : e->findChildren<QWidget *>(QStringLiteral("guvenlikKarti")))
    if (w->property("satirAdi").toString() == QLatin1String(ad))
      return w;
  return nullptr;
}

void resimKaydet(QWidget *w, const QString &ad) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya =
      QDir(ciktiKlasoru()).filePath(QStringLiteral("%1_%2.png").arg(ad, QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

} // namespace

TEST(GuvenlikEkrani, GirisDenetimiFrenliVeSifresizAcilmaz) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  GuvenlikSahnesi s;
  // No password stored: never true.
  auto g0 = GuvenlikEkrani::girisSifresiSor(&s.pencere, QStringLiteral("Güvenlik"));
  QDialog *d = acikDialog(QStringLiteral("guvenlikSifreDialogu"));
  ASSERT_TRUE(d);
  EXPECT_EQ(dene(d, QString()), AppL10n::t(QStringLiteral("genel_sifre_yanlis")));
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(tamamla(std::move(g0)));

  s.sifreKoy();
  auto g = GuvenlikEkrani::girisSifresiSor(&s.pencere, QStringLiteral("Güvenlik"));
  d = acikDialog(QStringLiteral("guvenlikSifreDialogu"));
  ASSERT_TRUE(d);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(dene(d, QStringLiteral("yanlis")), AppL10n::t(QStringLiteral("genel_sifre_yanlis"))) << i;
  EXPECT_EQ(dene(d, QStringLiteral("yanlis")),
            AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}}));
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")),
            AppL10n::t(QStringLiteral("kilit_bekle"), {{QStringLiteral("saniye"), QStringLiteral("30")}}));
  saat.ilerlet(30'000);
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")), QString());
  EXPECT_TRUE(tamamla(std::move(g)));
  EXPECT_EQ(s.ayar->sifreHataliDeneme(), 0);
}

TEST(GuvenlikEkrani, SatirlarAkislariIster_KilitKartiBirKezSorar) {
  GuvenlikSahnesi s;
  s.sifreKoy();
  auto *e = new GuvenlikEkrani(&s.pencere);
  e->resize(s.pencere.size());
  e->show();
  olaylariIsle(50);
  struct Satir {
    const char *ad;
    void (GuvenlikEkrani::*sinyal)();
  };
  for (const Satir r : {Satir{"guvenlikSifreDegistir", &GuvenlikEkrani::sifreDegistirIstendi},
                        Satir{"guvenlikSecilenKlasorler", &GuvenlikEkrani::secilenKlasorlerIstendi},
                        Satir{"guvenlikOnbellek", &GuvenlikEkrani::onbellekTemizleIstendi},
                        Satir{"guvenlikFabrika", &GuvenlikEkrani::fabrikaAyarlariIstendi},
                        Satir{"guvenlikHesapSil", &GuvenlikEkrani::hesapSilIstendi}}) {
    QSignalSpy izci(e, r.sinyal);
    QWidget *w = satir(e, r.ad);
    ASSERT_TRUE(w) << r.ad;
    QTest::mouseClick(w, Qt::LeftButton);
    EXPECT_EQ(izci.count(), 1) << r.ad;
  }
  // No signalling client here: the Google row settles on "not linked".
  ASSERT_TRUE(bekleKadar([&] { return e->google() == GuvenlikEkrani::Google::bagliDegil; }));
  EXPECT_EQ(satir(e, "guvenlikGoogle")->findChild<QLabel *>(QStringLiteral("alt"))->text(),
            AppL10n::t(QStringLiteral("ayarlar_google_bagli_degil")));

  // The lock card: the first change asks for the password, the second does not.
  auto *panel = e->findChild<KilitAyarPaneli *>();
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->dogrulandi());
  QTest::mouseClick(panel->sureCipi(60), Qt::LeftButton);
  QDialog *d = acikDialog(QStringLiteral("kilitSifreDialogu"));
  ASSERT_TRUE(d);
  EXPECT_EQ(dene(d, QStringLiteral("Dogru123")), QString());
  ASSERT_TRUE(bekleKadar([&] { return UygulamaKilidiServisi::ornek().sureSn() == 60 && !panel->mesgul(); }));
  QTest::mouseClick(panel->sureCipi(0), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return UygulamaKilidiServisi::ornek().sureSn() == 0; }));
  olaylariIsle(50);
  EXPECT_EQ(gorunenDialog(QStringLiteral("kilitSifreDialogu")), nullptr);
}

TEST(GuvenlikEkrani, Resimler) {
  for (auto [ad, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), parlaklik));
    GuvenlikSahnesi s;
    s.sifreKoy();
    tamamla(UygulamaKilidiServisi::ornek().sureAyarla(60));
    auto *e = new GuvenlikEkrani(&s.pencere);
    e->resize(s.pencere.size());
    e->show();
    bekleKadar([&] { return e->google() != GuvenlikEkrani::Google::bilinmiyor; });
    QTest::qWait(100);
    resimKaydet(e, QStringLiteral("guvenlik_ekrani_%1").arg(QString::fromLatin1(ad)));
  }
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
}
