// The lock settings panel and the password prompt in front of its changes: the delays
// need a stored password, one authorisation covers the panel's life, the current delay
// asks nothing, the verification switch follows the platform (a fake verifier here), and
// the prompt's account fallback stores the password only when no local one exists.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/kullanici_dogrulayici.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"
#include "widgets/kilit/kilit_ayar_paneli.h"
#include "widgets/kilit/kilit_sifre_sor.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

class SahteDogrulayici final : public KullaniciDogrulayici {
public:
  bool cevap = true;
  int istem = 0;
  QCoro::Task<bool> destekleniyor() override { co_return true; }
  QCoro::Task<bool> yuzVar() override { co_return true; }
  QCoro::Task<Sonuc> dogrula(QString) override {
    ++istem;
    co_return Sonuc{cevap, {}};
  }
};

struct PanelSahnesi {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  std::unique_ptr<AyarlarServisi> ayar = tamamla(AyarlarServisi::yukle(depo));
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();
  AyarlarServisi *oncekiAyarlar = ayarlar;

  PanelSahnesi() {
    tamamla(AppL10n::baslat(depo));
    k.sifirla();
    tamamla(k.baslat(*ayar));
    ayarlar = ayar.get();
  }
  ~PanelSahnesi() {
    ayarlar = oncekiAyarlar;
    k.sifirla();
  }
  void sifreKoy() {
    const QString tuz = QStringLiteral("00112233445566778899aabbccddeeff");
    tamamla(depo.metinYaz(QStringLiteral("sifre_tuz"), tuz));
    tamamla(depo.tamsayiYaz(QStringLiteral("sifre_tur_sayisi"), 1000));
    tamamla(depo.metinYaz(QStringLiteral("sifre_hash"), AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  }
};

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

// Types `sifre` into the open prompt and confirms; returns the error line after the try.
QString yazVeOnayla(QDialog *dialog, const QString &sifre) {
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

} // namespace

TEST(KilitAyarPaneli, SifreYokkenYalnizKapali_KurulumdaYetkiSorulmaz) {
  PanelSahnesi s;
  QWidget ust;
  auto *p = new KilitAyarPaneli(true, {}, &ust);
  ust.show();
  olaylariIsle(30);
  for (int sn : UygulamaKilidiServisi::kSureler)
    EXPECT_EQ(p->sureCipi(sn)->isEnabled(), sn < 0) << sn;
  EXPECT_TRUE(p->sifreYokEtiketi()->isVisible());
  EXPECT_TRUE(p->sureCipi(-1)->isChecked());
  EXPECT_FALSE(p->biyometriSatiri()->isVisible()); // lock off: no switch row
  QTest::mouseClick(p->sureCipi(60), Qt::LeftButton);
  olaylariIsle(30);
  EXPECT_EQ(s.k.sureSn(), -1);

  s.sifreKoy();
  p->tazele();
  EXPECT_FALSE(p->sifreYokEtiketi()->isVisible());
  QTest::mouseClick(p->sureCipi(60), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return s.k.sureSn() == 60 && !p->mesgul(); }));
  EXPECT_TRUE(p->sureCipi(60)->isChecked());
  EXPECT_FALSE(p->sureCipi(-1)->isChecked());
  EXPECT_EQ(s.depo.tamsayi(QStringLiteral("kilit_sure_sn")), 60);
  // The platform's verifier has none: the switch is disabled and says so.
  EXPECT_TRUE(p->biyometriSatiri()->isVisible());
  EXPECT_FALSE(p->biyometriAnahtari()->isEnabled());
  EXPECT_EQ(p->findChild<QLabel *>(QStringLiteral("kilitBiyometriAlt"))->text(),
            AppL10n::t(QStringLiteral("kilit_biyometri_yok")));
}

// Each chip, checked or not, holds its text in the checked chip's bold weight and is tall
// enough for its round ends (a radius above half the height is drawn square).
TEST(KilitAyarPaneli, CiplerKalinYaziyiSigdirirVeYuvarlak) {
  PanelSahnesi s;
  s.sifreKoy();
  QWidget ust;
  auto *p = new KilitAyarPaneli(true, {}, &ust);
  ust.show();
  olaylariIsle(30);
  for (int sn : UygulamaKilidiServisi::kSureler) {
    QPushButton *c = p->sureCipi(sn);
    QFont kalin = c->font();
    kalin.setWeight(QFont::DemiBold);
    EXPECT_GE(c->width(), QFontMetrics(kalin).horizontalAdvance(c->text()) + 2 * 12 + 2 * 2) << sn;
    EXPECT_GE(c->height(), 28) << sn;
    // The top-left corner pixel lies outside the round end: no border drawn there.
    const QImage resim = c->grab().toImage();
    const QColor kose = resim.pixelColor(1, 1);
    const QColor kenar = resim.pixelColor(resim.width() / 2, 0);
    EXPECT_NE(kose, kenar) << sn;
  }
}

TEST(KilitAyarPaneli, BirYetkiPanelBoyuncaYeter_AyniSureSormaz) {
  PanelSahnesi s;
  s.sifreKoy();
  int sorulan = 0;
  bool cevap = false;
  QWidget ust;
  auto *p = new KilitAyarPaneli(
      false,
      [&]() -> QCoro::Task<bool> {
        ++sorulan;
        co_return cevap;
      },
      &ust);
  ust.show();
  olaylariIsle(30);
  QTest::mouseClick(p->sureCipi(-1), Qt::LeftButton); // the current one
  olaylariIsle(20);
  EXPECT_EQ(sorulan, 0);
  QTest::mouseClick(p->sureCipi(15), Qt::LeftButton); // refused
  olaylariIsle(30);
  EXPECT_EQ(sorulan, 1);
  EXPECT_EQ(s.k.sureSn(), -1);
  EXPECT_TRUE(p->sureCipi(-1)->isChecked());
  cevap = true;
  QTest::mouseClick(p->sureCipi(15), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return s.k.sureSn() == 15 && !p->mesgul(); }));
  QTest::mouseClick(p->sureCipi(600), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return s.k.sureSn() == 600; }));
  EXPECT_EQ(sorulan, 2);
  EXPECT_TRUE(p->dogrulandi());
}

// With a verifier that works (a fake): turning the switch on asks it once; a refusal
// leaves it off; turning it off asks nothing.
TEST(KilitAyarPaneli, BiyometriAnahtariDogrulamaIster) {
  PanelSahnesi s;
  s.sifreKoy();
  auto sahte = std::make_unique<SahteDogrulayici>();
  SahteDogrulayici *d = sahte.get();
  s.k.dogrulayiciAyarla(std::move(sahte));
  tamamla(s.k.sureAyarla(0));
  QWidget ust;
  auto *p = new KilitAyarPaneli(true, {}, &ust);
  ust.show();
  ASSERT_TRUE(bekleKadar([&] { return p->biyometriAnahtari()->isEnabled(); }));
  d->cevap = false;
  QTest::mouseClick(p->biyometriAnahtari(), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return !p->mesgul(); }));
  EXPECT_EQ(d->istem, 1);
  EXPECT_FALSE(s.k.biyometriAcik());
  EXPECT_FALSE(p->biyometriAnahtari()->isChecked());
  d->cevap = true;
  QTest::mouseClick(p->biyometriAnahtari(), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return s.k.biyometriAcik() && !p->mesgul(); }));
  olaylariIsle(20);
  EXPECT_TRUE(p->biyometriAnahtari()->isChecked());
  QTest::mouseClick(p->biyometriAnahtari(), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return !s.k.biyometriAcik() && !p->mesgul(); }));
  EXPECT_EQ(d->istem, 2);
  // Off (-1) turns the verification off and hides the row.
  QTest::mouseClick(p->sureCipi(-1), Qt::LeftButton);
  ASSERT_TRUE(bekleKadar([&] { return s.k.sureSn() == -1; }));
  // The panel follows the stored delay through its stream, a turn of the loop or more later.
  EXPECT_TRUE(bekleKadar([&] { return !p->biyometriSatiri()->isVisible(); }));
}

TEST(KilitSifreSor, HesapYedegiYalnizYerelSifreYokken) {
  PanelSahnesi s;
  QWidget ust;
  ust.show();
  QStringList sorulanlar;
  auto hesap = [&](QString sifre) -> QCoro::Task<bool> {
    sorulanlar << sifre;
    co_return sifre == QStringLiteral("Hesap123");
  };
  // No local password: the account decides; its yes stores the password here.
  auto g = kilitSifreSor(&ust, hesap);
  QDialog *d = acikDialog(QStringLiteral("kilitSifreDialogu"));
  ASSERT_TRUE(d);
  EXPECT_EQ(yazVeOnayla(d, QStringLiteral("yanlis")), AppL10n::t(QStringLiteral("kilit_sifre_hatali")));
  EXPECT_EQ(yazVeOnayla(d, QStringLiteral("Hesap123")), QString());
  EXPECT_TRUE(tamamla(std::move(g)));
  EXPECT_EQ(sorulanlar, (QStringList{QStringLiteral("yanlis"), QStringLiteral("Hesap123")}));
  ASSERT_TRUE(s.ayar->sifreVarMi());
  EXPECT_EQ(s.depo.tamsayi(QStringLiteral("sifre_tur_sayisi")), AyarlarServisi::kSifreTurSayisi);
  EXPECT_FALSE(s.depo.iceriyor(QStringLiteral("sifre_hatali_deneme")));

  // A stored password that does not match never asks the account; Escape answers no.
  sorulanlar.clear();
  auto g2 = kilitSifreSor(&ust, hesap);
  d = acikDialog(QStringLiteral("kilitSifreDialogu"));
  ASSERT_TRUE(d);
  EXPECT_EQ(yazVeOnayla(d, QStringLiteral("Baska123")), AppL10n::t(QStringLiteral("kilit_sifre_hatali")));
  EXPECT_TRUE(sorulanlar.isEmpty());
  QTest::keyClick(d, Qt::Key_Escape);
  EXPECT_FALSE(tamamla(std::move(g2)));
}
