// The two failure memories of paired devices against a fake clock: when a failure stops
// counting, when the device memory's change counter rises, and the LAN memory's key.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/senkron/uzak_erisim_durumu.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Ortam {
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  Ortam() {
    UzakCihazErisimDurumu::testIcinSifirla();
    UzakLanErisimDurumu::testIcinSifirla();
  }
  ~Ortam() {
    olaylariIsle();
    UzakCihazErisimDurumu::testIcinSifirla();
    UzakLanErisimDurumu::testIcinSifirla();
  }
};

} // namespace

// A failure counts for less than the memory's span, on both memories.
TEST(UzakErisimDurumu, HataninSuresi) {
  struct Durum {
    qint64 sonraMs;
    bool cihaz, lan;
  };
  const std::vector<Durum> tablo = {
      {0, true, true},       {14'000, true, true},   {14'999, true, true},    {15'000, false, true},
      {44'999, false, true}, {45'000, false, false}, {600'000, false, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.sonraMs);
    Ortam o;
    UzakCihazErisimDurumu::basarisizIsaretle(QStringLiteral("c1"));
    UzakLanErisimDurumu::lanBasarisizIsaretle(QStringLiteral("c1"), QStringLiteral("10.0.0.5"));
    o.saat.ilerlet(d.sonraMs);
    EXPECT_EQ(UzakCihazErisimDurumu::kisaSureliErisilemez(QStringLiteral("c1")), d.cihaz);
    EXPECT_EQ(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c1"), QStringLiteral("10.0.0.5")), d.lan);
  }
}

// What a mark does to the memory and to the change counter (raised on the next turn of
// the event loop, not inside the call).
TEST(UzakErisimDurumu, DegisimSayaci) {
  using Adim = std::function<void()>;
  const QString c1 = QStringLiteral("c1"), c2 = QStringLiteral("c2");
  struct Durum {
    const char *ad;
    std::vector<Adim> adimlar;
    int artis;
    bool c1Erisilemez;
  };
  const std::vector<Durum> tablo = {
      {"bir hata", {[&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }}, 1, true},
      {"iki kez hata",
       {[&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }, [&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }},
       1,
       true},
      {"olmayanın başarısı", {[&] { UzakCihazErisimDurumu::basariliIsaretle(c1); }}, 0, false},
      {"hata sonra başarı",
       {[&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }, [&] { UzakCihazErisimDurumu::basariliIsaretle(c1); }},
       2,
       false},
      {"iki cihaz",
       {[&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }, [&] { UzakCihazErisimDurumu::basarisizIsaretle(c2); }},
       2,
       true},
      {"başkasının başarısı",
       {[&] { UzakCihazErisimDurumu::basarisizIsaretle(c1); }, [&] { UzakCihazErisimDurumu::basariliIsaretle(c2); }},
       1,
       true},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    const int once = UzakCihazErisimDurumu::degisimSayaci().deger();
    for (const Adim &a : d.adimlar)
      a();
    EXPECT_EQ(UzakCihazErisimDurumu::degisimSayaci().deger(), once); // never inside the call
    olaylariIsle();
    EXPECT_EQ(UzakCihazErisimDurumu::degisimSayaci().deger() - once, d.artis);
    EXPECT_EQ(UzakCihazErisimDurumu::kisaSureliErisilemez(c1), d.c1Erisilemez);
  }
}

// The LAN memory is kept per device and address: another address, or another device at
// the same address, is not skipped; a success clears only its own key.
TEST(UzakErisimDurumu, LanAnahtari) {
  Ortam o;
  UzakLanErisimDurumu::lanBasarisizIsaretle(QStringLiteral("c1"), QStringLiteral("10.0.0.5"));
  UzakLanErisimDurumu::lanBasarisizIsaretle(QStringLiteral("c1"), QStringLiteral("10.0.0.6"));
  EXPECT_TRUE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c1"), QStringLiteral("10.0.0.5")));
  EXPECT_FALSE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c1"), QStringLiteral("10.0.0.7")));
  EXPECT_FALSE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c2"), QStringLiteral("10.0.0.5")));
  UzakLanErisimDurumu::lanBasariliIsaretle(QStringLiteral("c1"), QStringLiteral("10.0.0.5"));
  EXPECT_FALSE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c1"), QStringLiteral("10.0.0.5")));
  EXPECT_TRUE(UzakLanErisimDurumu::lanAtlanmali(QStringLiteral("c1"), QStringLiteral("10.0.0.6")));
  // The device memory is a memory of its own.
  EXPECT_FALSE(UzakCihazErisimDurumu::kisaSureliErisilemez(QStringLiteral("c1")));
}
