// The kind sheet's choices through the application's face on a real database, indexer
// and preferences in a temporary home: which entries show for which content, and that
// each choice opens its real screen with the right items (the collage picker and page,
// the image editor returning paths into the save dialog, the save dialog with an album
// left, the links screen after adding an address).

#include "cekirdek/gorev.h"
#include "destek/test_ortami.h"
#include "ekranlar/baglantilar/baglantilar_ekrani.h"
#include "ekranlar/duzenleme/resim_duzenle_ekrani.h"
#include "ekranlar/ekran_cubugu.h"
#include "ekranlar/gezgin/kaydet_dialogu.h"
#include "ekranlar/itme_yakalayici.h"
#include "ekranlar/kolaj/kolaj_duzenle_ekrani.h"
#include "ekranlar/kolaj/kolaj_sema_ekrani.h"
#include "ekranlar/paylasim/paylasim_secim_sayfasi.h"
#include "indeks/indeksleyici_servisi.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "turev/dosya_acici.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/dialoglar/kisa_bildirim.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

struct SecimOrtami {
  GeciciEv ev;
  TercihDeposu depo{ev.yol() + u"/tercihler.json"_s};
  AyarlarServisi ayar{depo};
  Veritabani vt{ev.yol() + u"/kavilo.sqlite"_s};
  IndeksleyiciServisi ind{vt, depo, nullptr};
  Veritabani *eskiDb = db;
  IndeksleyiciServisi *eskiInd = indeksleyici;
  AyarlarServisi *eskiAyar = ayarlar;
  ItmeYakalayici itme;
  QWidget pencere;
  QTemporaryDir kaynak;
  bool bitti = false;

  SecimOrtami() {
    db = &vt;
    indeksleyici = &ind;
    ayarlar = &ayar;
    tamamla(AppL10n::baslat(depo));
    pencere.resize(480, 820);
    pencere.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&pencere));
  }
  ~SecimOrtami() {
    db = eskiDb;
    indeksleyici = eskiInd;
    ayarlar = eskiAyar;
  }

  // A real file: a small JPEG for images, some bytes for anything else.
  PaylasilanOge dosya(const QString &ad) {
    const QString yol = kaynak.filePath(ad);
    if (ad.endsWith(u".jpg"_s)) {
      QImage r(64, 48, QImage::Format_RGB32);
      r.fill(QColor(40, 120, 200));
      EXPECT_TRUE(r.save(yol, "JPEG"));
    } else {
      QFile f(yol);
      EXPECT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(1000, 'x'));
    }
    return paylasim_bicim::dosyaOgesi(yol, QFileInfo(yol).size());
  }

  void yonlendir(std::vector<PaylasilanOge> ogeler) {
    bitti = false;
    arkaPlandaBaslat(
        [](SecimOrtami &o, std::vector<PaylasilanOge> p) -> QCoro::Task<void> {
          std::unique_ptr<PaylasimYuzu> yuz = uygulamaYuzu(&o.pencere, o.vt, std::nullopt);
          auto g = paylasimiYonlendir(*yuz, std::move(p));
          co_await g;
          o.bitti = true;
        }(*this, std::move(ogeler)),
        u"test"_s);
  }

  QWidget *sayfa() {
    QWidget *s = nullptr;
    bekleKadar([&] {
      for (QWidget *w : pencere.findChildren<QWidget *>(u"altSayfaKabi"_s))
        if (w->isVisible())
          s = w;
      return s != nullptr;
    });
    return s;
  }
  // The sheet's entries, in order.
  static QStringList secenekler(QWidget *s) {
    QStringList l;
    for (QPushButton *b : s->findChildren<QPushButton *>())
      l << b->objectName();
    return l;
  }
  // Shows the sheet, checks its entries and presses `secim`.
  void sec(const QStringList &beklenen, const QString &secim) {
    QWidget *s = sayfa();
    ASSERT_TRUE(s);
    EXPECT_EQ(secenekler(s), beklenen);
    QPushButton *b = s->findChild<QPushButton *>(secim);
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  KayitDialogu *kayitDialogu() {
    KayitDialogu *d = nullptr;
    bekleKadar([&] { return (d = pencere.findChild<KayitDialogu *>()) && d->isVisible(); }, 20000);
    return d;
  }
  QString kamera() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/KAVILO Kamera"_s;
  }
};

const QStringList kResimli{u"ac"_s, u"duzenle"_s, u"kolaj"_s, u"gonder"_s, u"kaydet"_s};
const QStringList kResimsiz{u"ac"_s, u"gonder"_s, u"kaydet"_s};

TEST(PaylasimSecimEkranlari, KolajSeciciVeSayfasi) {
  SecimOrtami o;
  const PaylasilanOge a = o.dosya(u"a.jpg"_s), v = o.dosya(u"v.mp4"_s), b = o.dosya(u"b.jpg"_s);

  // Two images beside a video: the picker with the count locked at 2, then the page with
  // the two images in order.
  o.yonlendir({a, v, b});
  o.sec(kResimli, u"kolaj"_s);
  auto *secici = o.itme.bekle<KolajSemaEkrani>();
  ASSERT_TRUE(secici);
  EXPECT_EQ(secici->adet(), 2);
  EXPECT_FALSE(secici->adetSecici()->isEnabled());
  ASSERT_FALSE(secici->karolar().isEmpty());
  static_cast<QAbstractButton *>(secici->karolar().back())->click();
  auto *kolaj = o.itme.bekle<KolajDuzenleEkrani>();
  ASSERT_TRUE(kolaj);
  EXPECT_EQ(kolaj->belge().dosyalar, (QStringList{a.yol, b.yol}));
  EXPECT_FALSE(o.bitti); // the router waits for the page
  ekraniKapat(kolaj);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }));

  // One image: no picker, the free layout at once.
  o.itme.itilenler.clear();
  o.yonlendir({a});
  o.sec(kResimli, u"kolaj"_s);
  kolaj = o.itme.bekle<KolajDuzenleEkrani>();
  ASSERT_TRUE(kolaj);
  EXPECT_TRUE(kolaj->belge().serbest());
  EXPECT_EQ(kolaj->belge().dosyalar, QStringList{a.yol});
  for (auto &p : o.itme.itilenler)
    EXPECT_FALSE(qobject_cast<KolajSemaEkrani *>(p.data()));
  ekraniKapat(kolaj);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }));

  // Only a video: neither edit nor collage is offered.
  o.yonlendir({v});
  QWidget *s = o.sayfa();
  ASSERT_TRUE(s);
  EXPECT_EQ(SecimOrtami::secenekler(s), kResimsiz);
  QTest::keyClick(s, Qt::Key_Escape);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }));
}

// Editing returns paths instead of asking where to save; the paths then go through the
// save dialog, whose gallery target copies them into the camera folder.
TEST(PaylasimSecimEkranlari, DuzenleyiciYollariKayitPenceresine) {
  SecimOrtami o;
  const PaylasilanOge a = o.dosya(u"a.jpg"_s), d = o.dosya(u"x.pdf"_s), b = o.dosya(u"b.jpg"_s);
  o.yonlendir({a, d, b});
  o.sec(kResimli, u"duzenle"_s);
  auto *duzenleyici = o.itme.bekle<ResimDuzenleEkrani>();
  ASSERT_TRUE(duzenleyici);
  EXPECT_EQ(duzenleyici->oturum().kaynaklar(), (QStringList{a.yol, b.yol}));
  ASSERT_TRUE(bekleKadar([&] { return !duzenleyici->oturum().resim().isNull(); }, 20000));
  arkaPlandaBaslat(duzenleyici->kaydetVeDon(), u"test"_s);
  KayitDialogu *k = o.kayitDialogu();
  ASSERT_TRUE(k);
  const QString ad = k->adAlani()->text();
  EXPECT_TRUE(ad.startsWith(u"KAVILO_"_s)) << ad.toStdString();
  EXPECT_FALSE(k->findChild<QWidget *>(u"format_resim"_s)); // images: no document formats
  k->bitir(false);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }, 20000));
  EXPECT_EQ(QDir(o.kamera()).entryList(QDir::Files, QDir::Name), (QStringList{ad + u"_1.jpg"_s, ad + u"_2.jpg"_s}));
  // The camera folder is registered as a watched folder, so the copies are gallery rows.
  ASSERT_TRUE(KisaBildirim::gorunen(&o.pencere));
  EXPECT_EQ(KisaBildirim::gorunen(&o.pencere)->text(), AppL10n::t(u"paylasim_galeriye_kaydedildi"_s, {{u"n"_s, u"2"_s}}));
}

// "kaydet" over documents: the dialog in its document form; an album target whose chooser
// is left saves nothing.
TEST(PaylasimSecimEkranlari, KaydetBelgelerAlbumIptal) {
  SecimOrtami o;
  const PaylasilanOge d = o.dosya(u"x.pdf"_s), e = o.dosya(u"y.txt"_s);
  o.yonlendir({d, e});
  o.sec(kResimsiz, u"kaydet"_s);
  KayitDialogu *k = o.kayitDialogu();
  ASSERT_TRUE(k);
  EXPECT_TRUE(k->findChild<QWidget *>(u"format_resim"_s));
  k->hedefSec(KayitHedef::album);
  k->bitir(false);
  AlbumSecici *s = nullptr;
  ASSERT_TRUE(bekleKadar([&] { return (s = o.pencere.findChild<AlbumSecici *>()) && s->isVisible(); }));
  s->reject();
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }));
  EXPECT_FALSE(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/KAVILO Belgeler"_s)
                   .exists());
}

// "ekle" stores the address and opens the links screen, naming the new link; the batch's
// files then get their sheet over it, and routing ends with the screen still open.
TEST(PaylasimSecimEkranlari, EkleBaglantilarEkraniniAcar) {
  SecimOrtami o;
  o.yonlendir({paylasim_bicim::adresOgesi(u"https://ornek.com/tarif/kek"_s), o.dosya(u"a.jpg"_s)});
  o.sec({u"ekle"_s, u"ac"_s, u"gonder"_s}, u"ekle"_s);
  auto *ekran = o.itme.bekle<BaglantilarEkrani>();
  ASSERT_TRUE(ekran);
  const std::vector<Baglanti> kayitli = tamamla(o.vt.baglantilar().tumBaglantilar());
  ASSERT_EQ(kayitli.size(), 1u);
  EXPECT_EQ(kayitli.front().adres, u"https://ornek.com/tarif/kek"_s);
  ASSERT_TRUE(KisaBildirim::gorunen(ekran));
  EXPECT_EQ(KisaBildirim::gorunen(ekran)->text(),
            AppL10n::t(u"baglanti_eklendi"_s, {{u"ad"_s, u"ornek.com/tarif/kek"_s}}));
  QWidget *s = o.sayfa();
  ASSERT_TRUE(s);
  EXPECT_EQ(SecimOrtami::secenekler(s), kResimli);
  QTest::keyClick(s, Qt::Key_Escape);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }));
  EXPECT_TRUE(ekran->isVisible());
}

// An unknown file's "ac": a copy among the documents, opened through DosyaAcici; when
// the desktop refuses it, the failure is said.
TEST(PaylasimSecimEkranlari, TaninmayanBelgelerdeAcilir) {
  SecimOrtami o;
  QList<QUrl> acilan;
  bool kabul = true;
  DosyaAcici::aciciAyarla([&](const QUrl &u) {
    acilan << u;
    return kabul;
  });
  const PaylasilanOge x = o.dosya(u"x.qwe"_s);
  o.yonlendir({x});
  o.sec({u"ac"_s, u"gonder"_s, u"dosya"_s}, u"ac"_s);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }, 20000));
  const QString belgeler = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u"/KAVILO Belgeler"_s;
  const QString kopya = QFileInfo(belgeler + u"/x.qwe"_s).canonicalFilePath();
  ASSERT_FALSE(kopya.isEmpty()) << QDir(belgeler).entryList().join(u' ').toStdString();
  ASSERT_EQ(acilan.size(), 1);
  EXPECT_EQ(acilan.front().toLocalFile(), kopya);
  EXPECT_FALSE(KisaBildirim::gorunen(&o.pencere));

  kabul = false;
  o.yonlendir({x});
  o.sec({u"ac"_s, u"gonder"_s, u"dosya"_s}, u"ac"_s);
  ASSERT_TRUE(bekleKadar([&] { return o.bitti; }, 20000));
  EXPECT_EQ(acilan.size(), 2);
  ASSERT_TRUE(KisaBildirim::gorunen(&o.pencere));
  EXPECT_EQ(KisaBildirim::gorunen(&o.pencere)->text(), AppL10n::t(u"paylasim_dosya_acilamadi"_s));
  DosyaAcici::aciciAyarla({});
}

} // namespace
