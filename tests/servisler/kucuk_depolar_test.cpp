#include "cekirdek/saat.h"
#include "servisler/cihaz_ekran_hafizasi_servisi.h"
#include "servisler/hazirlik_iptal.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(HazirlikIptal, IlkOkumaAniniTutarNabizYeniler) {
  SahteSaat s;
  SaatKapsami kapsam(s);
  const QDateTime ilk = HazirlikIptal::sonIlerleme();
  EXPECT_EQ(ilk, s.simdi());
  s.ilerlet(5000);
  EXPECT_EQ(HazirlikIptal::sonIlerleme(), ilk); // reading does not stamp
  const QDateTime damga = HazirlikIptal::nabiz();
  EXPECT_EQ(damga, s.simdi());
  EXPECT_EQ(HazirlikIptal::sonIlerleme(), damga);
  EXPECT_EQ(ilk.msecsTo(damga), 5000);
}

TEST(CihazEkranHafizasi, IsaretAnahtaraGoreTutulur) {
  EXPECT_FALSE(CihazEkranHafizasiServisi::kayitliMi("cihaz:abc"));
  CihazEkranHafizasiServisi::kaydet("cihaz:abc");
  EXPECT_TRUE(CihazEkranHafizasiServisi::kayitliMi("cihaz:abc"));
  EXPECT_FALSE(CihazEkranHafizasiServisi::kayitliMi("cihaz:ABC"));
}
