#include "destek/test_ortami.h"
#include "indeks/medya_kategorize_servisi.h"
#include "veritabani/gun_etiketi_anahtari.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "veritabani/veritabani.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST(MedyaKategorize, UzakGunEtiketleri) {
  GeciciEv ev;
  Veritabani db;
  const QString id = QStringLiteral("es");
  const qint64 simdi = QDateTime::currentMSecsSinceEpoch();
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id,
      {{QStringLiteral("C:\\Users\\a\\Camera"), QStringLiteral("2024-05-01"), QStringLiteral(" Tatil "), 1},
       {QStringLiteral("/sd/DCIM/"), QStringLiteral("2024-05-02"), QStringLiteral("Doğum günü"), 1},
       {QStringLiteral("/"), QStringLiteral("2024-05-03"), QStringLiteral("adsız klasör"), 1},
       {QStringLiteral("/x/Y"), QString(), QStringLiteral("günsüz"), 1},
       {QStringLiteral("/x/Y"), QStringLiteral("2024-05-04"), QStringLiteral("  "), 1}}));
  const auto etiket = [&](const QString &klasor, const QString &gun) {
    const auto e = tamamla(db.gunEtiketleri().gunEtiketiGetir(uzakEtiketAnahtari(id, klasor), gun));
    return e ? e->etiket : QString();
  };
  EXPECT_EQ(uzakEtiketAnahtari(id, klasorSonAd(QStringLiteral("a\\b/Camera/"))), u"uzak:es/Camera");
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"Tatil");
  EXPECT_EQ(etiket(QStringLiteral("DCIM"), QStringLiteral("2024-05-02")), u"Doğum günü");
  EXPECT_EQ(tamamla(db.gunEtiketleri().tumGunEtiketleri()).size(), 2u);

  // A label older than the stored one is left out; a newer one replaces it.
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id, {{QStringLiteral("Camera"), QStringLiteral("2024-05-01"), QStringLiteral("eski"), 2}}));
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"Tatil");
  tamamla(MedyaKategorizeServisi::senkronGunEtiketleriniUygula(
      db, id, {{QStringLiteral("Camera"), QStringLiteral("2024-05-01"), QStringLiteral("yeni"), simdi + 60'000}}));
  EXPECT_EQ(etiket(QStringLiteral("Camera"), QStringLiteral("2024-05-01")), u"yeni");
}
