// The target-folder panel with moving offered, on temporary trees: the main photo
// folder's "KAVILO" content moves into the new folder's "KAVILO" and the user's own
// photos stay; declining or picking the same folder (also with a trailing "/") changes
// nothing; a new folder inside the folder being moved is refused before anything is
// stored; a move to another file system (/dev/shm) copies, keeps a file already there
// and names the newcomer " (1)"; setup (no moving) stores at once; a panel closed
// during the move lets it finish. And the schedule panel over the schedule service.

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/cihazlar/hedef_klasorler_paneli.h"
#include "widgets/cihazlar/senkron_zamanlama_paneli.h"
#include "widgets/dialoglar/kisa_bildirim.h"
#include "widgets/gezgin/klasor_secici.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

void dosya(const QString &yol, const QByteArray &icerik) {
  QDir().mkpath(QFileInfo(yol).path());
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(icerik);
}

QByteArray oku(const QString &yol) {
  QFile f(yol);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Ortam {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  AyarlarServisi a{depo};
  Veritabani v{ev.yol() + "/kavilo.sqlite"};
  std::optional<QString> cevap;
  int secimler = 0;
  KlasorSecici onceki;
  Ortam() {
    onceki = klasorSeciciAyarla([this](QWidget *, const QString &) {
      ++secimler;
      return cevap;
    });
  }
  ~Ortam() { klasorSeciciAyarla(onceki); }
  QString yol(const QString &g) const { return ev.yol() + u'/' + g; }
};

// The dialog of that name being shown (a closed one may wait for its deferred delete).
QDialog *gorunenDialog(QObject *ust, const QString &ad) {
  for (QDialog *d : ust->findChildren<QDialog *>(ad))
    if (d->isVisible())
      return d;
  return nullptr;
}

// Runs the change and answers the move dialog with `uygula` (or cancels); false when no
// dialog came.
bool degistirVeCevapla(HedefKlasorlerPaneli &p, const QString &tur, std::optional<bool> uygula, bool &bitti) {
  bitti = false;
  arkaPlandaBaslat(
      [](HedefKlasorlerPaneli &p, QString tur, bool &bitti) -> QCoro::Task<void> {
        QCoro::Task<void> g = p.degistir(tur);
        co_await std::move(g);
        bitti = true;
      }(p, tur, bitti),
      QStringLiteral("test"));
  if (!uygula)
    return bekleKadar([&] { return bitti; });
  QDialog *d = nullptr;
  if (!bekleKadar([&] { return (d = gorunenDialog(&p, QStringLiteral("hedef_tasima_dialogu"))) || bitti; }) || !d)
    return false;
  d->findChild<QPushButton *>(*uygula ? QStringLiteral("uygula") : QStringLiteral("iptal"))->click();
  return bekleKadar([&] { return bitti; });
}

QString bildirim(QWidget *w) {
  KisaBildirim *k = KisaBildirim::gorunen(w);
  return k ? k->text() : QString();
}

} // namespace

TEST(HedefKlasorTasima, AnaFotoKaviloAltiTasinirKullaniciFotolariKalir) {
  Ortam o;
  const QString resimler = o.yol("Resimler"), yeni = o.yol("Yeni");
  tamamla(o.a.hedefKlasorAyarla("ana_foto", resimler));
  dosya(resimler + "/tatil.jpg", "kendi");
  dosya(resimler + "/KAVILO/a.jpg", "aaa");
  dosya(resimler + "/KAVILO/alt/b.jpg", "bbb");
  const QDateTime an = QDateTime::currentDateTime();
  tamamla(o.v.ogeler().ogeKaydet(OgelerCompanion::insert("u-a", resimler + "/KAVILO", "a.jpg", "resim", an, an)));
  HedefKlasorlerPaneli p(o.a, o.v, nullptr, true);
  p.show();

  // Declined: nothing changes.
  o.cevap = yeni;
  bool bitti = false;
  ASSERT_TRUE(degistirVeCevapla(p, "ana_foto", false, bitti));
  EXPECT_EQ(o.a.anaFotoKlasoru(), resimler);
  EXPECT_TRUE(QFile::exists(resimler + "/KAVILO/a.jpg"));

  ASSERT_TRUE(degistirVeCevapla(p, "ana_foto", true, bitti));
  EXPECT_EQ(o.a.anaFotoKlasoru(), yeni);
  EXPECT_EQ(oku(yeni + "/KAVILO/a.jpg"), "aaa");
  EXPECT_EQ(oku(yeni + "/KAVILO/alt/b.jpg"), "bbb");
  EXPECT_FALSE(QFile::exists(resimler + "/KAVILO/a.jpg"));
  EXPECT_EQ(oku(resimler + "/tatil.jpg"), "kendi") << "the user's own photos stay";
  EXPECT_EQ(QDir::cleanPath(tamamla(o.v.ogeler().ogeGetir("u-a"))->klasorYolu), yeni + "/KAVILO");
  EXPECT_EQ(bildirim(&p), AppL10n::t("hedef_tasindi", {{"n", "2"}}));
  EXPECT_FALSE(p.tasiniyor());
}

// Inputs that change nothing, the refused move and setup's direct store, as a table of
// (offered, picker answer) with the target and the files compared before and after.
TEST(HedefKlasorTasima, DegismeyenVeReddedilenSecimler) {
  Ortam o;
  const QString resimler = o.yol("Resimler");
  tamamla(o.a.hedefKlasorAyarla("ana_foto", resimler));
  dosya(resimler + "/KAVILO/a.jpg", "aaa");
  struct Durum {
    const char *ad;
    bool teklif;
    std::optional<QString> cevap;
    QString beklenenHedef;
    QString beklenenBildirim;
  };
  const Durum durumlar[] = {
      {"seçici kapandı", true, std::nullopt, resimler, {}},
      {"aynı klasör, sonda /", true, resimler + "/", resimler, {}},
      {"eskinin içine", true, resimler + "/KAVILO/x", resimler, AppL10n::t("hedef_tasima_reddedildi")},
      {"ana klasörün kendi KAVILO'su", true, resimler + "/KAVILO", resimler, AppL10n::t("hedef_tasima_reddedildi")},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    HedefKlasorlerPaneli p(o.a, o.v, nullptr, d.teklif);
    p.show();
    o.cevap = d.cevap;
    bool bitti = false;
    ASSERT_TRUE(degistirVeCevapla(p, "ana_foto", std::nullopt, bitti));
    EXPECT_EQ(gorunenDialog(&p, QStringLiteral("hedef_tasima_dialogu")), nullptr);
    EXPECT_EQ(o.a.anaFotoKlasoru(), d.beklenenHedef);
    EXPECT_EQ(bildirim(&p), d.beklenenBildirim);
    EXPECT_EQ(oku(resimler + "/KAVILO/a.jpg"), "aaa");
  }
  // Setup: no question, stored at once, nothing moved.
  HedefKlasorlerPaneli kurulum(o.a, o.v);
  o.cevap = o.yol("Baska");
  tamamla(kurulum.degistir("ana_foto"));
  EXPECT_EQ(o.a.anaFotoKlasoru(), o.yol("Baska"));
  EXPECT_EQ(oku(resimler + "/KAVILO/a.jpg"), "aaa");
}

// To another file system: copied, the one already there keeps its bytes, the newcomer
// takes " (1)". A panel deleted during the move lets it complete.
TEST(HedefKlasorTasima, BaskaDosyaSistemineCakismaVeKapananPanel) {
  if (!QDir(QStringLiteral("/dev/shm")).exists())
    GTEST_FAIL() << "/dev/shm is needed";
  Ortam o;
  QTemporaryDir shm(QStringLiteral("/dev/shm/kavilo-test-XXXXXX"));
  ASSERT_TRUE(shm.isValid());
  const QString eski = o.yol("Dokumanlar"), yeni = shm.path() + "/Dok";
  tamamla(o.a.hedefKlasorAyarla("dokuman", eski));
  dosya(eski + "/rapor.pdf", "yeni gelen");
  dosya(eski + "/not.txt", "not");
  dosya(yeni + "/rapor.pdf", "orada olan");
  auto *p = new HedefKlasorlerPaneli(o.a, o.v, nullptr, true);
  p->show();
  o.cevap = yeni;
  bool bitti = false;
  arkaPlandaBaslat(
      [](HedefKlasorlerPaneli *p, bool &bitti) -> QCoro::Task<void> {
        QCoro::Task<void> g = p->degistir("dokuman");
        co_await std::move(g);
        bitti = true;
      }(p, bitti),
      QStringLiteral("test"));
  QDialog *d = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (d = gorunenDialog(p, QStringLiteral("hedef_tasima_dialogu"))); }));
  d->findChild<QPushButton *>(QStringLiteral("uygula"))->click();
  ASSERT_TRUE(bekleKadar([&] { return p->tasiniyor() || bitti; }));
  delete p; // closed mid-move
  ASSERT_TRUE(bekleKadar([&] { return bitti; }, 20000));
  EXPECT_EQ(o.a.dokumanHedefKlasoru(), yeni);
  EXPECT_EQ(oku(yeni + "/rapor.pdf"), "orada olan");
  EXPECT_EQ(oku(yeni + "/rapor (1).pdf"), "yeni gelen");
  EXPECT_EQ(oku(yeni + "/not.txt"), "not");
  EXPECT_FALSE(QFile::exists(eski + "/rapor.pdf"));
}

TEST(SenkronZamanlamaPaneli, SaatSatiriTercihVeSecici) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + "/tercihler.json");
  SenkronZamanlamaServisi::testIcinSifirla();
  tamamla(SenkronZamanlamaServisi::baslat(depo));
  SenkronZamanlamaPaneli p(QStringLiteral("Zamanlama"));
  p.show();
  auto saatSatiri = [&](const char *ek) { return p.findChild<QPushButton *>(QStringLiteral("saat_") + ek); };
  auto sec = [&](const char *ek, SenkronZamanlamaSikligi s) {
    auto *c = p.findChild<QComboBox *>(QStringLiteral("siklik_") + ek);
    const int i = c->findData(int(s));
    c->setCurrentIndex(i);
    emit c->activated(i);
  };
  struct Durum {
    SenkronZamanlamaSikligi wifi, mobil;
  };
  const Durum durumlar[] = {{SenkronZamanlamaSikligi::belirliSaat, SenkronZamanlamaSikligi::saatlik},
                            {SenkronZamanlamaSikligi::gundeBir, SenkronZamanlamaSikligi::belirliSaat},
                            {SenkronZamanlamaSikligi::anlik, SenkronZamanlamaSikligi::anlik}};
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(int(d.wifi));
    sec("wifi", d.wifi);
    sec("mobil", d.mobil);
    ASSERT_TRUE(bekleKadar([&] { return SenkronZamanlamaServisi::mobilSikligi().deger() == d.mobil; }));
    olaylariIsle(50);
    EXPECT_EQ(saatSatiri("wifi")->isVisible(), d.wifi == SenkronZamanlamaSikligi::belirliSaat);
    EXPECT_EQ(saatSatiri("mobil")->isVisible(), d.mobil == SenkronZamanlamaSikligi::belirliSaat);
    EXPECT_TRUE(depo.iceriyor("senkron_zamanlama_wifi_siklik"));
  }
  sec("wifi", SenkronZamanlamaSikligi::belirliSaat);
  olaylariIsle(50);
  EXPECT_EQ(saatSatiri("wifi")->text(), QLocale().toString(QTime(3, 0), QLocale::ShortFormat));
  for (const bool kabul : {false, true}) {
    saatSatiri("wifi")->click();
    QDialog *d = nullptr;
    ASSERT_TRUE(bekleKadar([&] { return (d = gorunenDialog(&p, QStringLiteral("saat_secici_dialogu"))); }));
    d->findChild<QTimeEdit *>()->setTime(QTime(21, 45));
    kabul ? d->accept() : d->reject();
    olaylariIsle(100);
    EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), kabul ? QTime(21, 45) : QTime(3, 0));
  }
  EXPECT_EQ(depo.tamsayi("senkron_zamanlama_wifi_saat_dakika"), 21 * 60 + 45);
  EXPECT_EQ(saatSatiri("wifi")->text(), QLocale().toString(QTime(21, 45), QLocale::ShortFormat));
  SenkronZamanlamaServisi::testIcinSifirla();
}
