// The sync side of the remote thumbnails over loopback: what it answers from the sync
// core's memories, the LAN memory a failed transfer leaves (and the transfer it then
// skips), and what `kur` installs. The successful transfer from our real server is in the
// remote gallery's screenshot test (tests/ekranlar).

#include "servisler/uzak_cihaz_ortami.h"
#include "servisler/yedek/uzak_thumbnail_on_cek_servisi.h"
#include "widgets/thumbnail/uzak_thumbnail_kaynagi.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

Oge uzakOge(const QString &cihazId) {
  Oge o;
  o.uuid = UzakCihazOrtami::anahtar(7);
  o.cihazId = cihazId;
  o.tur = QStringLiteral("resim");
  return o;
}

} // namespace

TEST(UzakThumbnailKaynagi, BellekVeLanYolu) {
  // A on the LAN at an address whose sync port drops every connection.
  UzakCihazOrtami o(QString(), QStringLiteral("127.0.0.89"), QStringLiteral("127.0.0.88"));
  KayitliDinleyici dinleyici(QStringLiteral("127.0.0.88"));
  o.lanB->cevrimici(kUzakCihazId);
  UzakThumbnailKaynakServisi &k = UzakThumbnailKaynakServisi::kur(o.dbB);
  struct Kaldir {
    ~Kaldir() { UzakThumbnailKaynakServisi::kaldir(); }
  } kaldir;
  EXPECT_EQ(uzakThumbnailKaynagi(), &k);

  // The device memory of the sync core.
  EXPECT_FALSE(k.kisaSureliErisilemez(kUzakCihazId));
  k.erisimIsaretle(kUzakCihazId, false);
  EXPECT_TRUE(UzakCihazErisimDurumu::kisaSureliErisilemez(kUzakCihazId));
  EXPECT_TRUE(k.kisaSureliErisilemez(kUzakCihazId));
  k.erisimIsaretle(kUzakCihazId, true);
  EXPECT_FALSE(k.kisaSureliErisilemez(kUzakCihazId));
  EXPECT_FALSE(k.onCekCalisiyorMu(kUzakCihazId));

  // On the LAN: reachable without asking anyone.
  EXPECT_TRUE(tamamla(k.erisilebilirMi(kUzakCihazId)));
  EXPECT_EQ(dinleyici.baglanti, 0);
  // A device that is not: the reachability check, which finds nobody.
  CevrimKontrolServisi::lanPortuAyarla(bosPort(QStringLiteral("127.0.0.88")));
  auto c = CihazlarCompanion::insert(QStringLiteral("cihaz-c"), QStringLiteral("C"));
  c.katman = 1; // not an own device: the LAN service does not poll it
  c.guvenToken = kUzakToken;
  c.sonIp = QStringLiteral("127.0.0.88");
  tamamla(o.dbB.cihazlar().cihazKaydet(c));
  EXPECT_FALSE(tamamla(k.erisilebilirMi(QStringLiteral("cihaz-c")), 10000));
  EXPECT_FALSE(tamamla(k.erisilebilirMi(QStringLiteral("bilinmeyen")), 10000));

  // The transfer over the LAN fails: nothing comes and the LAN road to that address is
  // remembered; the next transfer skips it and contacts nobody.
  EXPECT_EQ(tamamla(k.getir(uzakOge(kUzakCihazId)), 10000), QString());
  EXPECT_EQ(dinleyici.baglanti, 1);
  EXPECT_TRUE(UzakLanErisimDurumu::lanAtlanmali(kUzakCihazId, QStringLiteral("127.0.0.88")));
  EXPECT_EQ(tamamla(k.getir(uzakOge(kUzakCihazId)), 10000), QString());
  olaylariIsle(100);
  EXPECT_EQ(dinleyici.baglanti, 1);
  // 45 s later the LAN is tried again.
  o.ag.saat.ilerlet(UzakLanErisimDurumu::kHafizaMs);
  olaylariIsle(300); // the LAN service's polling pass that the clock started
  o.lanB->cevrimici(kUzakCihazId);
  EXPECT_EQ(tamamla(k.getir(uzakOge(kUzakCihazId)), 10000), QString());
  EXPECT_EQ(dinleyici.baglanti, 2);
  // Devices not on the LAN, unknown or not paired: nothing, nobody contacted.
  EXPECT_EQ(tamamla(k.getir(uzakOge(QStringLiteral("cihaz-c")))), QString());
  EXPECT_EQ(tamamla(k.getir(uzakOge(QStringLiteral("bilinmeyen")))), QString());
  EXPECT_EQ(dinleyici.baglanti, 2);
  k.onbellekTemizle(); // nothing to do in this build

  // Every prefetch pack raises the continue stamp.
  const qint64 damga = UzakThumbnailKuyrugu::devamDamgasi().deger();
  auto r = OgelerCompanion::insert(UzakCihazOrtami::anahtar(1), QStringLiteral("/A"), QStringLiteral("a.jpg"),
                                   QStringLiteral("resim"), UzakCihazOrtami::tarih(1), UzakCihazOrtami::tarih(1));
  r.cihazId = kUzakCihazId;
  tamamla(o.dbB.ogeler().ogeKaydet(r));
  UzakLanErisimDurumu::testIcinSifirla();
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 10000);
  EXPECT_EQ(dinleyici.baglanti, 3);
  EXPECT_EQ(UzakThumbnailKuyrugu::devamDamgasi().deger(), damga + 1);

  UzakThumbnailKaynakServisi::kaldir();
  EXPECT_EQ(uzakThumbnailKaynagi(), nullptr);
  tamamla(UzakThumbnailOnCekServisi::calistir(o.dbB, kUzakCihazId), 10000);
  EXPECT_EQ(UzakThumbnailKuyrugu::devamDamgasi().deger(), damga + 1);
}
