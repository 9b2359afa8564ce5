// What a network entry's duration is shown as: declared, or live while libmpv's value is
// the estimate that follows the demuxer.

#include "servisler/medya/ag_suresi.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace kavilo;

namespace {

// One look at the player: duration, last demuxed timestamp (s), at the end.
struct Bakis {
  std::optional<double> sure, tampon;
  bool sonda = false;
};

struct Durum {
  const char *ad;
  std::vector<Bakis> bakislar;
  qint64 sonUs; // reported after the last look
  AgSuresi::Karar karar;
};

constexpr auto yok = std::nullopt;
using K = AgSuresi::Karar;

} // namespace

TEST(AgSuresi, CanliVeBildirilmisSureler) {
  const std::vector<Durum> durumlar{
      // A VOD: its length runs ahead of the demuxer at once.
      {"vod", {{150.0, 2.6}, {150.0, 40.0}, {150.0, 149.9}}, 150'000'000, K::bildirilmis},
      // Known before anything is demuxed: not yet.
      {"vod_tampon_yok", {{150.0, yok}}, 0, K::belirsiz},
      // A sliding live playlist: the duration is the demuxed end and grows with it.
      {"canli", {{2.6, 2.6}, {3.1, 3.2}, {5.6, 5.6}}, 0, K::canli},
      // An estimate read a moment later than the demuxer never runs ahead of it.
      {"canli_geride", {{2.6, 3.0}, {3.4, 3.5}}, 0, K::belirsiz},
      // Growth under a second keeps it undecided, over a second makes it live for good.
      {"canli_buyur", {{2.0, 2.0}, {2.9, 2.9}, {3.1, 3.1}, {30.0, 3.1}}, 0, K::canli},
      // A VOD demuxed whole before its duration came: its length still stands a frame
      // beyond the last timestamp.
      {"tamami_okunmus_vod", {{20.0, 19.9}}, 20'000'000, K::bildirilmis},
      // An estimate equal to the demuxed end stays undecided, however long; the end
      // settles it.
      {"esit", {{150.0, 150.0}, {150.0, 150.0}}, 0, K::belirsiz},
      {"esit_sonda", {{150.0, 150.0}, {150.0, 150.0, true}}, 150'000'000, K::bildirilmis},
      // A declared duration that then grows by over a second was an estimate.
      {"sonradan_buyuyen", {{20.0, 5.0}, {20.5, 5.0}, {22.0, 21.9}}, 0, K::canli},
      {"sonradan_az_buyuyen", {{20.0, 5.0}, {20.5, 5.0}}, 20'500'000, K::bildirilmis},
      // No duration: nothing, and a new entry starts over.
      {"sure_yok", {{yok, 3.0}}, 0, K::belirsiz},
      {"yeni_giris", {{2.0, 2.0}, {9.0, 9.0}, {yok, yok}, {60.0, 1.0}}, 60'000'000, K::bildirilmis},
      // Nonsense from the player counts as no duration.
      {"sifir", {{0.0, 0.0}, {-1.0, 2.0}}, 0, K::belirsiz},
  };
  for (const Durum &d : durumlar) {
    AgSuresi s;
    qint64 son = -1;
    for (const Bakis &b : d.bakislar)
      son = s.bak(b.sure, b.tampon, b.sonda);
    EXPECT_EQ(son, d.sonUs) << d.ad;
    EXPECT_EQ(s.karar(), d.karar) << d.ad;
  }
}

// A live entry stays live whatever comes later, until sifirla.
TEST(AgSuresi, CanliKalirSifirlaninBaslar) {
  AgSuresi s;
  s.bak(2.0, 2.0, false);
  s.bak(4.0, 4.0, false);
  ASSERT_EQ(s.karar(), AgSuresi::Karar::canli);
  EXPECT_EQ(s.bak(400.0, 4.0, true), 0);
  s.sifirla();
  EXPECT_EQ(s.bak(400.0, 4.0, false), 400'000'000);
}
