/*
 * Day labels are saved under a fake clock, then read back singly, as a full list and through a
 * watch. A label is addressed by folder and day together, so a second save to the same pair
 * replaces text and time, while another folder or another day gets its own row.
 */
#include "cekirdek/saat.h"
#include "veritabani/gun_etiketi_sorgulari.h"
#include "vt_yardim.h"

#include <gtest/gtest.h>

using namespace kavilo;

TEST(GunEtiketi, IkinciKayitTekSatirdaSonEtiketVeZaman_KlasorlerBagimsiz) {
  QTemporaryDir dir;
  Veritabani v(dir.filePath("kavilo.sqlite"));
  SahteSaat s(1'700'000'000'000);
  SaatKapsami kapsam(s);
  test::tamamla(v.gunEtiketleri().gunEtiketiKaydet("/foto", "2024-03-07", "Düğün"));
  s.ilerlet(5000);
  test::tamamla(v.gunEtiketleri().gunEtiketiKaydet("/foto", "2024-03-07", "Kına · gecesi"));
  test::tamamla(v.gunEtiketleri().gunEtiketiKaydet("uzak:c1/Kamera", "2024-03-07", "Düğün"));
  test::tamamla(v.gunEtiketleri().gunEtiketiKaydet("/foto", "2024-03-08", ""));

  auto e = test::tamamla(v.gunEtiketleri().gunEtiketiGetir("/foto", "2024-03-07"));
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->etiket, "Kına · gecesi");
  // The clock moved 5000 ms between the two saves, so the time is the second save's.
  EXPECT_EQ(e->guncelleme.toSecsSinceEpoch(), 1'700'000'005);
  EXPECT_FALSE(test::tamamla(v.gunEtiketleri().gunEtiketiGetir("/foto", "2024-03-09")).has_value());
  EXPECT_FALSE(test::tamamla(v.gunEtiketleri().gunEtiketiGetir("/FOTO", "2024-03-07"))
                   .has_value()); // paths are case-sensitive here
  // Four saves, three rows: two share a key, and the empty label still counts.
  EXPECT_EQ(test::tamamla(v.gunEtiketleri().tumGunEtiketleri()).size(), 3u);

  std::vector<std::size_t> gelen;
  auto a = v.gunEtiketleri().gunEtiketleriniIzle().dinle(
      nullptr, [&](const std::vector<GunEtiketi> &l) { gelen.push_back(l.size()); });
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  test::tamamla(v.gunEtiketleri().gunEtiketiKaydet("/diger", "2024-01-01", "Yılbaşı"));
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 2; }));
  EXPECT_EQ(gelen, (std::vector<std::size_t>{3, 4}));
}
