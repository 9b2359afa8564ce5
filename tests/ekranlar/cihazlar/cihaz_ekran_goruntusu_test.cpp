// Pictures of the devices screens for a person to look at, light and dark, written to
// the test output folder: the directory's rows (a broken pairing, a peer, a network
// device, a group) and its folder cards, the device menu, the device screen with its
// offline banner, and the sent-items screen. Checks only that each picture is written.

#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "ekranlar/cihazlar/cihaz_detay_ekrani.h"
#include "ekranlar/cihazlar/cihaz_rehber_gorunumu.h"
#include "ekranlar/cihazlar/cihaz_uzun_basma_menusu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/cihaz_son_acilma.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QGuiApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Lets pending events run before the grab, so that layout, painting and queued work that is
// already due show up in the picture.
void _kaydet(QWidget &w, const QString &ad) {
  olaylariIsle(300);
  // The platform plugin's name is part of the file name, so runs on different plugins keep
  // separate pictures: the light menu on the offscreen plugin becomes
  // cihazlar_menu_acik_offscreen.png.
  const QString yol = ciktiKlasoru() + QStringLiteral("/cihazlar_") + ad + u'_' + QGuiApplication::platformName() +
                      QStringLiteral(".png");
  // An expectation, not an assertion: a failed write is reported with its path and the remaining
  // pictures are still made.
  EXPECT_TRUE(w.grab().save(yol)) << yol.toStdString();
}

void _cihaz(Veritabani &vt, const char *id, const char *ad, const char *kullanici, qint64 katman, bool koptu) {
  CihazlarCompanion c = CihazlarCompanion::insert(QString::fromLatin1(id), QString::fromUtf8(ad));
  c.kullaniciAdi = QString::fromUtf8(kullanici);
  c.katman = katman;
  // The broken pairing gets a token too; eslesmeKoptu alone marks it as broken.
  c.guvenToken = QStringLiteral("t");
  c.eslesmeKoptu = koptu;
  tamamla(vt.cihazlar().cihazKaydet(c));
}

} // namespace

TEST(CihazEkranGoruntusu, RehberMenuVeDetay) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + QStringLiteral("/tercihler.json"));
  tamamla(AppL10n::baslat(depo));
  CihazSonAcilma::testIcinSifirla();
  // Keeps a pointer to the local depo, so it has to be cleared again before this test's scope
  // ends.
  CihazSonAcilma::depoAyarla(&depo);
  Veritabani vt;
  _cihaz(vt, "P1", "Çalışma masası", "ayse", 0, false);
  _cihaz(vt, "P2", "Eski telefon", "", 1, true);
  _cihaz(vt, "P3", "Tablet", "kuzen", 2, false);
  const QDateTime t = QDateTime::currentDateTime();
  // Q has a record but no device row, which makes it a peer without a pairing.
  tamamla(vt.iletisim().iletisimKaydet(IletisimKayitlariCompanion::insert(
      QStringLiteral("k1"), QStringLiteral("Q"), QStringLiteral("gelen"), QString(), QStringLiteral("oge"),
      QStringLiteral("indirildi"), t, t)));
  GruplarCompanion g = GruplarCompanion::insert(QStringLiteral("G"), QStringLiteral("Aile"), QStringLiteral("aile"),
                                                QStringLiteral("P1"), t, t);
  g.simge = QStringLiteral("🏠");
  g.durum = QStringLiteral("aktif");
  tamamla(vt.iletisim().grupKaydet(g));

  for (const auto &[adi, parlaklik] : {std::pair{"acik", Parlaklik::acik}, std::pair{"koyu", Parlaklik::koyu}}) {
    SCOPED_TRACE(adi);
    // The theme goes on before this pass builds its widgets, so each one is created under the
    // colours it is pictured in.
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    const QString ek = QString::fromLatin1(adi);
    for (bool klasor : {false, true}) {
      QWidget pencere;
      auto *v = new QVBoxLayout(&pencere);
      auto *r = new CihazRehberGorunumu(vt, {}, &pencere);
      v->addWidget(r);
      CihazRehberGorunumu::Ayar a;
      a.klasorKipi = klasor;
      a.lan = {{QStringLiteral("N"), QStringLiteral("Salon bilgisayarı"), QStringLiteral("192.168.1.20")}};
      r->ayarla(a);
      pencere.resize(480, 820);
      pencere.show();
      // Rows come from asynchronous database reads. The key depends on the mode: P1 is "P1" as a
      // list row and "ck_P1" as a folder card.
      ASSERT_TRUE(bekleKadar([&] { return r->satir(klasor ? QStringLiteral("ck_P1") : QStringLiteral("P1")); }));
      _kaydet(pencere, (klasor ? QStringLiteral("klasorler_") : QStringLiteral("rehber_")) + ek);
      if (!klasor) {
        bool bitti = false;
        // The coroutine stays suspended while the sheet is open, so it is started in the
        // background and the picture taken meanwhile. Its inputs are parameters, not captures:
        // parameters live in the coroutine frame, while captures would die with the temporary
        // lambda.
        arkaPlandaBaslat(
            [](QWidget *w, Cihaz c, bool &son) -> QCoro::Task<void> {
              co_await altSayfaSec(w, QStringLiteral("@ayse"), cihazMenusuGirdileri(c));
              son = true;
            }(&pencere, *tamamla(vt.cihazlar().cihazGetir(QStringLiteral("P1"))), bitti),
            QStringLiteral("test"));
        olaylariIsle(400);
        _kaydet(pencere, QStringLiteral("menu_") + ek);
        for (QWidget *w : pencere.findChildren<QWidget *>(QStringLiteral("altSayfaKabi")))
          QTest::keyClick(w, Qt::Key_Escape);
        // The coroutine writes to bitti by reference and uses pencere, so it has to finish before
        // either goes out of scope.
        ASSERT_TRUE(bekleKadar([&] { return bitti; }));
      }
    }
    const Cihaz kendi = *tamamla(vt.cihazlar().cihazGetir(QStringLiteral("P1")));
    {
      CihazDetayEkrani e(vt, kendi);
      e.resize(480, 900);
      e.show();
      olaylariIsle(300);
      _kaydet(e, QStringLiteral("detay_") + ek);
    }
    {
      KarsiCihazaGidenlerEkrani e(vt, kendi);
      e.resize(480, 500);
      e.show();
      // Tests that the optional is filled, not its size, so an empty list also counts as loaded.
      ASSERT_TRUE(bekleKadar([&] { return e.anahtarlar().has_value(); }));
      _kaydet(e, QStringLiteral("gidenler_") + ek);
    }
  }
  // The theme is shared by the whole process; later tests get the default light one back.
  SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), Parlaklik::acik));
  CihazSonAcilma::depoAyarla(nullptr);
  CihazSonAcilma::testIcinSifirla();
}
