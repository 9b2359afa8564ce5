// A screenshot of the gallery over a paired device's items whose thumbnails the prefetch
// brought from our real sync server over loopback, for a person to look at; on the way,
// the remote-thumbnail source's transfer of one thumbnail from that server.

#include "ekranlar/deneme_hucre_cizici.h"
#include "ekranlar/galeri/ana_galeri_ekrani.h"
#include "ekranlar/galeri/galeri_oge_karosu.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "widgets/thumbnail/uzak_thumbnail_kaynagi.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST(UzakGaleriEkranGoruntusu, OndenCekilenThumbnailler) {
  // The offscreen run and the one under Xvfb may run side by side: each has its addresses.
  const bool xcb = QGuiApplication::platformName() == QLatin1String("xcb");
  UzakCihazOrtami o(QStringLiteral("127.0.0.%1").arg(xcb ? 195 : 86), QStringLiteral("127.0.0.%1").arg(xcb ? 196 : 87));
  o.ogeler(24);
  o.lanB->cevrimici(kUzakCihazId);
  UzakThumbnailKaynakServisi &kaynak = UzakThumbnailKaynakServisi::kur(o.dbB);
  struct Geri {
    ~Geri() {
      UzakThumbnailKaynakServisi::kaldir();
      AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([](QObject *e) { return new DenemeHucreCizici(e); });
      AnaGaleriEkrani::tercihDeposuAyarla(nullptr);
    }
  } geri;

  const qint64 damga = UzakThumbnailKuyrugu::devamDamgasi().deger();
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 30000);
  EXPECT_EQ(UzakThumbnailKuyrugu::devamDamgasi().deger(), damga + 1); // one pack
  EXPECT_EQ(UzakCihazOrtami::uzakThumbnailler().size(), 24);

  // The source brings one thumbnail again: the file from A, its path, the row naming it.
  const QString ilk = UzakCihazOrtami::anahtar(0);
  const QString yol = klasorler::destek() + QStringLiteral("/thumbs/uzak/") + ilk + QStringLiteral(".jpg");
  ASSERT_TRUE(QFile::remove(yol));
  tamamla(o.dbB.ogeler().ogeThumbnailGuncelle(ilk, QString()));
  Oge oge = *tamamla(o.dbB.ogeler().ogeGetir(ilk));
  EXPECT_EQ(tamamla(kaynak.getir(oge), 10000), yol);
  QFile f(yol);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), ornekThumbnail(0));
  o.ag.saat.ilerlet(1200); // the row's write is deferred
  EXPECT_TRUE(bekleKadar([&] { return tamamla(o.dbB.ogeler().ogeGetir(ilk))->thumbnailYolu == yol; }, 5000));

  TercihDeposu depo(o.ev.yol() + QStringLiteral("/tercihler.json"));
  AnaGaleriEkrani::tercihDeposuAyarla(&depo);
  AnaGaleriEkrani::hucreCiziciFabrikasiAyarla([&o](QObject *e) { return new GaleriOgeKarosu(&o.dbB, e); });
  tamamla(AppL10n::dilDegistir(AppDil::fromKod(QStringLiteral("tr")).value()));
  {
    AnaGaleriEkrani ekran(o.dbB, {.baslik = QStringLiteral("A"), .cihazId = kUzakCihazId});
    ekran.resize(1024, 720);
    ekran.show();
    ASSERT_TRUE(bekleKadar([&] { return ekran.gorunenOgeler().size() == 24; }));
    olaylariIsle(1500); // the tiles' pictures decode on workers
    const QString cikti = ciktiKlasoru() + QStringLiteral("/uzak_galeri_onceden_cekilen_") +
                          QGuiApplication::platformName() + QStringLiteral(".png");
    EXPECT_TRUE(ekran.grab().save(cikti)) << cikti.toStdString();
  }
  // The store may not die with a save running.
  for (int i = 0; i < 3; ++i) {
    olaylariIsle(50);
    tamamla(depo.mantiksalYaz(QStringLiteral("galeri_test_bitti"), true));
  }
}
