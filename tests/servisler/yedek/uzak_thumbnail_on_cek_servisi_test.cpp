// The thumbnail prefetch against our real sync server over loopback: which items are
// asked for and in which packs, one run per device at a time, the running mark after an
// error, and the unreachable device on the internet road.
#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "veritabani/sql_baglantisi.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Records the remote thumbnails B holds after every pack.
struct PaketKaydi {
  std::vector<int> adetler;
  PaketKaydi() {
    UzakThumbnailOnCekServisi::paketKancasiAyarla([this](const QString &id) {
      EXPECT_EQ(id, kUzakCihazId);
      adetler.push_back(int(UzakCihazOrtami::uzakThumbnailler().size()));
    });
  }
  ~PaketKaydi() { UzakThumbnailOnCekServisi::paketKancasiAyarla({}); }
};

} // namespace

// 200 items without thumbnails on B, less the newest three that have one and the fourth
// newest that is deleted: the 60 newest of the rest come as a pack of 50, then of 10,
// over the LAN. A second run while the first goes on returns at once and asks nothing.
TEST(UzakThumbnailOnCek, YeniAltmisElliVeOn) {
  UzakCihazOrtami o(QStringLiteral("127.0.0.80"), QStringLiteral("127.0.0.81"));
  o.ogeler(200);
  for (int i = 197; i < 200; ++i) {
    OgeSorgulari::OgeAlanlari a;
    a.thumbnailYolu = o.ev.yol() + QStringLiteral("/var.jpg");
    tamamla(o.dbB.ogeler().ogeGuncelle(UzakCihazOrtami::anahtar(i), a));
  }
  tamamla(o.dbB.ogeler().ogeSil(UzakCihazOrtami::anahtar(196)));
  o.lanB->cevrimici(kUzakCihazId);
  PaketKaydi paketler;

  QCoro::Task<void> ilk = UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId);
  EXPECT_TRUE(UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId));
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 1000); // returns at once
  EXPECT_TRUE(UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId));
  tamamla(std::move(ilk), 30000);
  EXPECT_FALSE(UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId));

  EXPECT_EQ(paketler.adetler, (std::vector<int>{50, 60}));
  EXPECT_TRUE(bekleKadar([&] { return *o.bilgiIstekleri == 2; }, 5000));
  QStringList beklenen;
  for (int i = 136; i < 196; ++i)
    beklenen << UzakCihazOrtami::anahtar(i);
  EXPECT_EQ(UzakCihazOrtami::uzakThumbnailler(), beklenen);
  // The rows name the files they got.
  int yazilan = 0;
  for (const Oge &g : o.bSatirlari())
    if (g.thumbnailYolu.endsWith(QStringLiteral("/thumbs/uzak/") + g.uuid + QStringLiteral(".jpg")))
      ++yazilan;
  EXPECT_EQ(yazilan, 60);

  // The next run takes the next 60 that have none.
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 30000);
  EXPECT_EQ(paketler.adetler, (std::vector<int>{50, 60, 110, 120}));
  EXPECT_TRUE(bekleKadar([&] { return *o.bilgiIstekleri == 4; }, 5000));
}

// An error of the database ends the run, reaches the caller and clears the mark.
TEST(UzakThumbnailOnCek, HatadanSonraCalismiyor) {
  UzakCihazOrtami o(QString(), QString(), QStringLiteral("127.0.0.88"));
  tamamla(o.dbB.calistir(
      [](vt::SqlBaglantisi &b) { b.calistir(QStringLiteral("ALTER TABLE ogeler RENAME TO ogeler_gitti"), {}, {}); }));
  PaketKaydi paketler;
  EXPECT_ANY_THROW(tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId)));
  EXPECT_FALSE(UzakThumbnailOnCekServisi::calisiyorMu(kUzakCihazId));
  EXPECT_TRUE(paketler.adetler.empty());
  // An empty id and an unknown device end at once.
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, QString()));
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, QStringLiteral("yok")));
  EXPECT_FALSE(UzakThumbnailOnCekServisi::calisiyorMu(QString()));
}

// Off the LAN the run asks whether the device is reachable: nobody answers at its
// address, so no pack is made and the failure is remembered for 15 s, during which the
// next run ends without asking again.
TEST(UzakThumbnailOnCek, UlasilamayanCihaz) {
  UzakCihazOrtami o(QString(), QString(), QStringLiteral("127.0.0.88"));
  const quint16 port = bosPort(QStringLiteral("127.0.0.88"));
  CevrimKontrolServisi::lanPortuAyarla(port);
  auto r = OgelerCompanion::insert(UzakCihazOrtami::anahtar(1), QStringLiteral("/A"), QStringLiteral("a.jpg"),
                                   QStringLiteral("resim"), UzakCihazOrtami::tarih(1), UzakCihazOrtami::tarih(1));
  r.cihazId = kUzakCihazId;
  tamamla(o.dbB.ogeler().ogeKaydet(r));
  PaketKaydi paketler;
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 10000);
  EXPECT_TRUE(paketler.adetler.empty());
  EXPECT_TRUE(UzakCihazErisimDurumu::kisaSureliErisilemez(kUzakCihazId));
  // Now someone listens there; the memory still holds, so nobody is asked.
  KayitliDinleyici dinleyici(QStringLiteral("127.0.0.88"), port);
  CevrimKontrolServisi::unut(kUzakCihazId);
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 10000);
  olaylariIsle(100);
  EXPECT_EQ(dinleyici.baglanti, 0);
  EXPECT_TRUE(paketler.adetler.empty());
}
