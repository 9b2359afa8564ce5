/*
 * Checks two small stores reached through static calls: a progress time that the first read fixes
 * and a pulse renews, and a set of marks looked up by exact key.
 */
#include "cekirdek/saat.h"
#include "indeks/hazirlik_nabzi.h"
#include "servisler/cihaz_ekran_hafizasi_servisi.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(HazirlikNabzi, IlkOkumaAniniTutarNabizYeniler) {
  SahteSaat s;
  SaatKapsami kapsam(s);
  const QDateTime ilk = HazirlikNabzi::sonIlerleme();
  EXPECT_EQ(ilk, s.simdi());
  s.ilerlet(5000);
  EXPECT_EQ(HazirlikNabzi::sonIlerleme(), ilk); // reading does not stamp
  const QDateTime damga = HazirlikNabzi::nabiz();
  EXPECT_EQ(damga, s.simdi());
  EXPECT_EQ(HazirlikNabzi::sonIlerleme(), damga);
  EXPECT_EQ(ilk.msecsTo(damga), 5000);
}

TEST(CihazEkranHafizasi, IsaretAnahtaraGoreTutulur) {
  // Needs this key unmarked at the start; the last check shows that letter case counts.
  EXPECT_FALSE(CihazEkranHafizasiServisi::kayitliMi("cihaz:abc"));
  CihazEkranHafizasiServisi::kaydet("cihaz:abc");
  EXPECT_TRUE(CihazEkranHafizasiServisi::kayitliMi("cihaz:abc"));
  EXPECT_FALSE(CihazEkranHafizasiServisi::kayitliMi("cihaz:ABC"));
}
