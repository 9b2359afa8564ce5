// Screens open while the theme switches, light to dark and back: the line icons of their
// bars take the new theme's colour (drawn once at construction, they kept the old one and
// stood dark on the dark bar), and so do the widgets' own style sheets (built once, they
// kept the old colours: dark text on the dark surface).

#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglanti_oynatici_ekrani.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/gezgin/arsiv_gezgini_ekrani.h"
#include "ekranlar/gezgin/klasor_secici_ekrani.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/yayin/tv_menusu.h"
#include "ekranlar/yayin/yayin_cihaz_secici.h"
#include "klasor_gezgini_test_yardim.h"
#include "servisler/baglantilar/klasor_ayarlari.h"
#include "servisler/medya/izleme_konumlari.h"
#include "servisler/medya/yayin_servisi.h"
#include "tema/sakin_yuzey.h"
#include "tema/tema_servisi.h"
#include "turev/kolaj/kolaj_jestleri.h"
#include "widgets/kilit/kilit_ekrani.h"
#include "widgets/kurulum/medya_izni_bandi.h"
#include "widgets/yayin/yayin_kumandasi.h"

#include <QAbstractButton>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

struct TemaOrtami : GezginOrtami {
  TemaOrtami() {
    qputenv("KAVILO_MPV_AO", "null");
    KlasorAyarlari::ornekAyarla(std::make_unique<KlasorAyarlari>(depo));
    BaglantilarEkrani::tercihDeposuAyarla(&depo);
    IzlemeKonumlari::ornekAyarla(std::make_unique<IzlemeKonumlari>(depo));
    YayinServisi::depoAyarla(&depo);
  }
  ~TemaOrtami() {
    YayinServisi::depoAyarla(nullptr);
    IzlemeKonumlari::ornekAyarla(nullptr);
    BaglantilarEkrani::tercihDeposuAyarla(nullptr);
    KlasorAyarlari::ornekAyarla(nullptr);
  }
};

void temaUygula(Parlaklik p) { SakinYuzey::uygula(SakinYuzey::olustur(QColor::fromRgba(TemaServisi::kIlkTohum), p)); }

// The mean colour of the opaque pixels of the widget's icon (a button's or a label's),
// invalid when it has none.
QColor simgeRengi(const QWidget &w) {
  QImage r;
  if (const auto *d = qobject_cast<const QAbstractButton *>(&w))
    r = d->icon().pixmap(d->iconSize()).toImage();
  else if (const auto *l = qobject_cast<const QLabel *>(&w))
    r = l->pixmap().toImage();
  r = r.convertToFormat(QImage::Format_ARGB32);
  long k = 0, y = 0, m = 0, n = 0;
  for (int j = 0; j < r.height(); ++j)
    for (int i = 0; i < r.width(); ++i)
      if (const QRgb c = r.pixel(i, j); qAlpha(c) > 230) {
        k += qRed(c);
        y += qGreen(c);
        m += qBlue(c);
        ++n;
      }
  return n == 0 ? QColor() : QColor(int(k / n), int(y / n), int(m / n));
}

struct Durum {
  const char *ad;
  std::function<std::unique_ptr<QWidget>(TemaOrtami &)> yap;
  const char *simgeli; // the object holding the icon
  QColor RenkSemasi::*rol;
};

// A link for the player that fails its gate: the screen is built, no player is made.
Baglanti oynatilmayanBaglanti() {
  Baglanti b;
  b.id = 3;
  b.uuid = u"gecici_3"_s;
  b.adres = u"file:///etc/passwd"_s;
  b.tur = u"video"_s;
  return b;
}

} // namespace

TEST(TemaGecisi, SimgelerYeniTemaninRenginde) {
  const auto klasorSecici = [](TemaOrtami &o) -> std::unique_ptr<QWidget> {
    KlasorSeciciEkrani::Parametreler p;
    p.baslangic = o.kok;
    return std::make_unique<KlasorSeciciEkrani>(std::move(p));
  };
  const Durum durumlar[] = {
      {"ekran çubuğu",
       [](TemaOrtami &) {
         return std::unique_ptr<QWidget>(ekranCubuguYap(u"Başlık"_s, CubukDugmesi::geri, {}, nullptr));
       },
       "cubuk_geri", &RenkSemasi::onSurface},
      {"bağlantılar", [](TemaOrtami &o) { return std::make_unique<BaglantilarEkrani>(o.vt); }, "baglanti_ara",
       &RenkSemasi::onSurface},
      {"bağlantılar ekle", [](TemaOrtami &o) { return std::make_unique<BaglantilarEkrani>(o.vt); }, "baglanti_ekle",
       &RenkSemasi::onPrimaryContainer},
      {"bağlantı oynatıcı",
       [](TemaOrtami &o) {
         const Baglanti b = oynatilmayanBaglanti();
         return std::make_unique<BaglantiOynaticiEkrani>(o.vt, b, std::vector<Baglanti>{b});
       },
       "kopyala", &RenkSemasi::onSurface},
      {"klasör gezgini", [](TemaOrtami &o) { return o.ac(o.kok.toUtf8()); }, "gezgin_ara", &RenkSemasi::onSurface},
      {"klasör seçici", klasorSecici, "secici_onay", &RenkSemasi::onPrimary},
      {"klasör seçici yeni klasör", klasorSecici, "secici_yeni_klasor", &RenkSemasi::onSurface},
      {"tv menüsü kumandası", [](TemaOrtami &) { return std::make_unique<TvMenusu>([] {}); }, "yayin_ses_azalt",
       &RenkSemasi::onSurface},
      {"tv menüsü oynat", [](TemaOrtami &) { return std::make_unique<TvMenusu>([] {}); }, "yayin_duraklat",
       &RenkSemasi::onPrimary},
      {"yayın kumandası", [](TemaOrtami &) { return std::make_unique<YayinKumandasi>(false); }, "yayin_ses_azalt",
       &RenkSemasi::onSurface},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    temaUygula(Parlaklik::acik);
    TemaOrtami o;
    std::unique_ptr<QWidget> w = d.yap(o);
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    olaylariIsle(20);
    auto *simgeli = w->findChild<QWidget *>(QString::fromLatin1(d.simgeli));
    ASSERT_NE(simgeli, nullptr);
    QColor onceki;
    for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu, Parlaklik::acik}) {
      SCOPED_TRACE(p == Parlaklik::koyu ? "koyu" : "acik");
      temaUygula(p);
      olaylariIsle(20);
      const QColor beklenen = SakinYuzey::gecerli().renkler.*d.rol;
      const QColor c = simgeRengi(*simgeli);
      ASSERT_TRUE(c.isValid());
      EXPECT_LE(std::abs(c.red() - beklenen.red()) + std::abs(c.green() - beklenen.green()) +
                    std::abs(c.blue() - beklenen.blue()),
                24)
          << qPrintable(c.name()) << " for " << qPrintable(beklenen.name());
      // The two themes' colours differ, or this would show nothing.
      if (onceki.isValid()) {
        EXPECT_GT(std::abs(qGray(c.rgb()) - qGray(onceki.rgb())), 60);
      }
      onceki = c;
    }
  }
  temaUygula(Parlaklik::acik);
}

namespace {

// The colour most of the widget's rendered pixels have.
QColor enCokRenk(QWidget &w) {
  const QImage r = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> sayi;
  for (int j = 0; j < r.height(); ++j)
    for (int i = 0; i < r.width(); ++i)
      ++sayi[r.pixel(i, j)];
  QRgb en = 0;
  int n = -1;
  for (auto it = sayi.cbegin(); it != sayi.cend(); ++it)
    if (it.value() > n) {
      en = it.key();
      n = it.value();
    }
  return QColor::fromRgb(en);
}

struct StilDurumu {
  const char *ad;
  std::function<std::unique_ptr<QWidget>(TemaOrtami &)> yap;
  std::function<void(QWidget &)> hazirla; // what brings the styled state, may be empty
  const char *stilli;                     // the object whose own sheet is checked
  QColor RenkSemasi::*rol;                // a colour the sheet carries
  bool zemin;                             // the colour fills most of the widget
};

} // namespace

TEST(TemaGecisi, StillerYeniTemaninRenginde) {
  const StilDurumu durumlar[] = {
      {"arşiv çıkart düğmesi",
       [](TemaOrtami &o) { return std::unique_ptr<QWidget>(new ArsivGezginiEkrani(o.kok + u"/yok.zip"_s, o.vt)); },
       {},
       "arsiv_cikart_fab",
       &RenkSemasi::primaryContainer,
       true},
      {"yayın seçici",
       [](TemaOrtami &) { return std::make_unique<YayinCihazSecici>(false); },
       {},
       "yayin_tekrar_ara",
       &RenkSemasi::primary,
       false},
      {"kilit ekranı",
       [](TemaOrtami &) { return std::make_unique<KilitEkrani>(u"Ayşe"_s); },
       {},
       "kilitBiyometri",
       &RenkSemasi::primary,
       false},
      {"kilit ekranı hatası",
       [](TemaOrtami &) { return std::make_unique<KilitEkrani>(u"Ayşe"_s); },
       {},
       "kilitHata",
       &RenkSemasi::error,
       false},
      {"kolaj aracı vurgusu",
       [](TemaOrtami &) {
         return std::make_unique<KolajDuzenleEkrani>(KolajAyar::serbestAyar(false), QStringList{u"/yok.jpg"_s});
       },
       [](QWidget &w) { static_cast<KolajDuzenleEkrani &>(w).panelDugmesi(KolajPanel::arkaPlan); }, "kolaj_arka_plan",
       &RenkSemasi::primary, false},
      // A top-level widget's own sheet: Qt 6.4 sends it no palette change, only the
      // style change of the application's new sheet.
      {"üst düzey bant",
       [](TemaOrtami &) { return std::make_unique<MedyaIzniBandi>([] {}); },
       {},
       "medya_izni_bandi",
       &RenkSemasi::onErrorContainer,
       false},
  };
  for (const StilDurumu &d : durumlar) {
    SCOPED_TRACE(d.ad);
    temaUygula(Parlaklik::acik);
    TemaOrtami o;
    std::unique_ptr<QWidget> w = d.yap(o);
    w->resize(800, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    olaylariIsle(20);
    if (d.hazirla) {
      d.hazirla(*w);
      olaylariIsle(20);
    }
    QColor onceki;
    QString oncekiSayfa;
    for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu, Parlaklik::acik}) {
      SCOPED_TRACE(p == Parlaklik::koyu ? "koyu" : "acik");
      temaUygula(p);
      olaylariIsle(20);
      QWidget *stilli =
          w->objectName() == QLatin1String(d.stilli) ? w.get() : w->findChild<QWidget *>(QString::fromLatin1(d.stilli));
      ASSERT_NE(stilli, nullptr);
      const QColor beklenen = SakinYuzey::gecerli().renkler.*d.rol;
      // "#rrggbb" or, with alpha, "#aarrggbb": the colour's six digits either way.
      const QString sayfa = stilli->styleSheet().toLower();
      EXPECT_TRUE(sayfa.contains(beklenen.name().mid(1))) << qPrintable(beklenen.name()) << " in " << qPrintable(sayfa);
      if (onceki.isValid()) {
        ASSERT_NE(onceki, beklenen); // the two themes' colours differ, or this would show nothing
        EXPECT_NE(sayfa, oncekiSayfa);
      }
      if (d.zemin) {
        const QColor c = enCokRenk(*stilli);
        EXPECT_LE(std::abs(c.red() - beklenen.red()) + std::abs(c.green() - beklenen.green()) +
                      std::abs(c.blue() - beklenen.blue()),
                  12)
            << qPrintable(c.name()) << " for " << qPrintable(beklenen.name());
      }
      onceki = beklenen;
      oncekiSayfa = sayfa;
    }
  }
  temaUygula(Parlaklik::acik);
}

// The link player's previous, play and next buttons lie over the video: their icons stay
// light in both themes (the style's standard ones were dark on the dark video).
TEST(TemaGecisi, OynaticiDugmeleriVideoUstundeAcik) {
  temaUygula(Parlaklik::acik);
  TemaOrtami o;
  const Baglanti b = oynatilmayanBaglanti();
  BaglantiOynaticiEkrani w(o.vt, b, {b, b});
  w.resize(800, 600);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  olaylariIsle(20);
  for (const Parlaklik p : {Parlaklik::acik, Parlaklik::koyu, Parlaklik::acik}) {
    SCOPED_TRACE(p == Parlaklik::koyu ? "koyu" : "acik");
    temaUygula(p);
    olaylariIsle(20);
    for (const char *ad : {"onceki", "oynat_duraklat", "sonraki"}) {
      SCOPED_TRACE(ad);
      auto *d = w.findChild<QAbstractButton *>(QString::fromLatin1(ad));
      ASSERT_NE(d, nullptr);
      const QColor c = simgeRengi(*d);
      ASSERT_TRUE(c.isValid());
      EXPECT_GT(qGray(c.rgb()), 230) << qPrintable(c.name());
    }
  }
  temaUygula(Parlaklik::acik);
}
