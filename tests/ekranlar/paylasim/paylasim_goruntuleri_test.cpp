// Pictures of the share router's sheets and of the send screen, light and dark, for a
// person to look at (build/test-ciktilari).

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/itme_yakalayici.h"
#include "ekranlar/paylasim/paylasim_gonderim_ekrani.h"
#include "ekranlar/paylasim/paylasim_secim_sayfasi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "tema/sakin_yuzey.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

// Grabs the widget as it stands and writes a PNG named after the picture, the theme and the Qt
// platform, e.g. paylasim_sayfa_web_acik_offscreen.png, so that runs on different platforms do not
// overwrite each other. A failed ASSERT returns from this helper only: the test is marked failed
// but goes on to the next picture.
void kaydet(QWidget *w, const QString &ad, const char *tema) {
  const QImage resim = w->grab().toImage();
  ASSERT_FALSE(resim.isNull());
  const QString dosya = QDir(ciktiKlasoru())
                            .filePath(u"paylasim_%1_%2_%3.png"_s.arg(ad, QString::fromLatin1(tema),
                                                                     QGuiApplication::platformName()));
  EXPECT_TRUE(resim.save(dosya)) << dosya.toStdString();
}

TEST(PaylasimGoruntuleri, SayfalarVeGonderimEkrani) {
  GeciciEv ev;
  TercihDeposu depo(ev.yol() + u"/tercihler.json"_s);
  tamamla(AppL10n::baslat(depo));
  Veritabani vt;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char *ad : {"tatil.jpg", "page.html", "x.qwe", "deniz.jpg"}) {
    QFile f(dir.filePath(QString::fromLatin1(ad)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300'000, 'x'));
  }
  const QDateTime simdi = QDateTime::currentDateTime();
  for (const auto &[id, ad, kullanici] :
       {std::tuple{"d1", "Ali's Laptop", "ali"}, {"d2", "PC", "veli"}, {"d3", "Telefon", ""}}) {
    auto c = CihazlarCompanion::insert(QString::fromUtf8(id), QString::fromUtf8(ad));
    c.guvenToken = u"t"_s;
    c.kullaniciAdi = QString::fromUtf8(kullanici);
    tamamla(vt.cihazlar().cihazKaydet(c));
  }
  tamamla(vt.iletisim().grupKaydet(GruplarCompanion::insert(u"g1"_s, u"Aile"_s, u"aile"_s, u"d1"_s, simdi, simdi)));
  for (const char *c : {"d1", "d2"})
    tamamla(vt.iletisim().grupUyesiKaydet(GrupUyeleriCompanion::insert(u"g1"_s, QString::fromLatin1(c), simdi)));

  // The send waits here for the "while sending" picture.
  auto bekletme = std::make_shared<QPromise<void>>();
  bekletme->start();
  // The factory holds a reference to the pointer, so each call takes the promise that is current
  // then, while the sender it builds keeps its own copy.
  PaylasimGonderimEkrani::servisleriAyarla([&bekletme](Veritabani &) {
    gonderim_bicim::GonderimServisleri s;
    // Suspends until finish() is called on the promise, which holds the screen in its sending
    // state for as long as the test needs.
    s.topluGonder = [p = bekletme](QStringList, QString) -> QCoro::Task<bool> {
      co_await p->future();
      co_return true;
    };
    s.ulasilabilir = [](const Cihaz &) { return true; };
    return s;
  });

  for (auto [tema, parlaklik] : {std::pair{"acik", Parlaklik::acik}, {"koyu", Parlaklik::koyu}}) {
    SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(0xFF3F6FD8), parlaklik));
    ItmeYakalayici itme;
    QWidget pencere;
    pencere.resize(480, 820);
    pencere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencere));

    // Each sheet of a batch of a web page, an unknown file, an address and two pictures.
    std::unique_ptr<PaylasimYuzu> yuz = uygulamaYuzu(&pencere, vt, std::nullopt);
    bool bitti = false;
    // The lambda captures nothing and gets its data as parameters, because the closure is gone
    // after this statement while the coroutine may still run. The face and the flag go in by
    // reference, so this pass must not end before bitti is true.
    arkaPlandaBaslat(
        [](PaylasimYuzu &y, std::vector<PaylasilanOge> o, bool &b) -> QCoro::Task<void> {
          auto g = paylasimiYonlendir(y, std::move(o));
          co_await g;
          b = true;
        }(*yuz,
          {paylasim_bicim::dosyaOgesi(dir.filePath(u"tatil.jpg"_s), 300'000),
           paylasim_bicim::dosyaOgesi(dir.filePath(u"page.html"_s), 300'000),
           paylasim_bicim::dosyaOgesi(dir.filePath(u"x.qwe"_s), 300'000),
           paylasim_bicim::adresOgesi(u"https://ornek.com/tarif/kek"_s),
           paylasim_bicim::dosyaOgesi(dir.filePath(u"deniz.jpg"_s), 300'000)},
          bitti),
        u"test"_s);
    // Five items give four sheets: the web page, the unknown file and the address have one each,
    // and the two pictures share the last. The names must stay in the order the router asks, since
    // nothing else ties a sheet to its picture.
    for (const char *ad : {"sayfa_web", "sayfa_taninmayan", "sayfa_adres", "sayfa_tur"}) {
      QPointer<QWidget> s;
      ASSERT_TRUE(bekleKadar([&] {
        for (QWidget *w : pencere.findChildren<QWidget *>(u"altSayfaKabi"_s))
          if (w->isVisible())
            s = w;
        return s != nullptr;
      })) << ad;
      olaylariIsle(300);
      kaydet(&pencere, QString::fromLatin1(ad), tema);
      QTest::keyClick(s, Qt::Key_Escape);
      // Without this wait the next round could find the sheet that is just closing. The QPointer
      // turns null if the sheet is deleted, so hidden and deleted both count as gone.
      ASSERT_TRUE(bekleKadar([&] { return !s || !s->isVisible(); })) << ad;
    }
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));

    // The send screen: devices and groups, chips, found users, none, while sending.
    auto *e = new PaylasimGonderimEkrani(
        {paylasim_bicim::dosyaOgesi(dir.filePath(u"tatil.jpg"_s), 300'000),
         paylasim_bicim::dosyaOgesi(dir.filePath(u"deniz.jpg"_s), 300'000)},
        vt);
    itme.itilenler.emplace_back(e);
    e->resize(480, 820);
    e->show();
    // The calls to front() and back() below need the groups and devices to be loaded.
    ASSERT_TRUE(bekleKadar([&] { return e->yuklendi(); }));
    olaylariIsle(300);
    kaydet(e, u"gonderim_cihazlar"_s, tema);
    e->secimDegistir(e->gruplar().front());
    e->secimDegistir(gonderim_bicim::Alici::cihazdan(e->kullanilabilirCihazlar().back()));
    olaylariIsle(100);
    kaydet(e, u"gonderim_cipler"_s, tema);
    e->aramaAlani()->setText(u"cem"_s);
    BulunanKullanici cem;
    cem.kullaniciId = u"u-cem"_s;
    cem.kullaniciAdi = u"cem"_s;
    cem.isim = u"Cem Yılmaz"_s;
    BulunanKullanici cemal;
    cemal.kullaniciId = u"u-cemal"_s;
    cemal.kullaniciAdi = u"cemal"_s;
    cemal.cihazlar = {BulunanCihaz{u"c1"_s, u"PC"_s, u"windows"_s, true}};
    // The results are set by hand, so the picture needs no real lookup: one user with a name but
    // no devices, one with a device but no name.
    e->bulunanlariAyarla({cem, cemal});
    olaylariIsle(100);
    kaydet(e, u"gonderim_sonuclar"_s, tema);
    e->aramaAlani()->setText(u"xyz"_s);
    e->bulunanlariAyarla({});
    olaylariIsle(100);
    kaydet(e, u"gonderim_sonuc_yok"_s, tema);
    e->aramaAlani()->clear();
    arkaPlandaBaslat(e->gonderBaslat(), u"test"_s);
    ASSERT_TRUE(bekleKadar([&] { return e->gonderiliyor(); }));
    olaylariIsle(100);
    kaydet(e, u"gonderim_gonderiliyor"_s, tema);
    // The screen may be deleted once its send ends, so from here on it is reached through the
    // QPointer and not through e.
    QPointer<PaylasimGonderimEkrani> izle(e);
    bekletme->finish();
    ASSERT_TRUE(bekleKadar([&] { return !izle || !izle->isVisible(); }));
    // A finished promise holds nobody back; without a new one the dark pass would have no pause
    // for its sending picture.
    bekletme = std::make_shared<QPromise<void>>();
    bekletme->start();
  }
  // The factory refers to a local of this test, so it must not stay installed after the test
  // returns.
  PaylasimGonderimEkrani::servisleriAyarla({});
}

} // namespace
