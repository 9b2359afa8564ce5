// Transfer progress and sync priority: the traffic increments of a full-size download,
// the shared backup run of several devices, the thinning of preparation progress, the
// thumbnail row and its hiding timer, the network kind behind the byte counters, and
// the per-device request count with the bounded wait.

#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/indirme_ilerleme_servisi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kavilo;
using I = IndirmeIlerlemeServisi;
using S = SenkronOncelikYoneticisi;

namespace {

struct IlerlemeOrtami {
  test::AgOrtami ag;
  test::GeciciEv ev;
  std::unique_ptr<IletisimLogServisi> log =
      std::make_unique<IletisimLogServisi>(ev.yol() + "/destek/iletisim_loglari.json");

  IlerlemeOrtami() {
    ag.okuyucu->turler = QList<BaglantiTuru>{BaglantiTuru::wifi};
    I::testIcinSifirla();
    I::logAyarla(log.get());
    S::testIcinSifirla();
  }
  ~IlerlemeOrtami() {
    test::tamamla(log->yazimlarBitsin());
    I::logAyarla(nullptr);
    I::testIcinSifirla();
    S::testIcinSifirla();
  }
  // Lets the started byte additions reach the counters.
  void sayaclariBekle(qint64 wifi, qint64 mobil) {
    test::bekleKadar([&] { return log->wifiBayt().deger() == wifi && log->mobilBayt().deger() == mobil; }, 3000);
    EXPECT_EQ(log->wifiBayt().deger(), wifi);
    EXPECT_EQ(log->mobilBayt().deger(), mobil);
  }
};

// Counts the changes of one observable value.
template <typename T>
struct Sayac {
  int n = 0;
  Abonelik a;
  explicit Sayac(const Gozlenebilir<T> &g) : a(g.dinle(nullptr, [this](const T &) { ++n; })) {}
};

} // namespace

TEST(IndirmeIlerleme, TamBoyutArtislariTrafigeYalnizcaMakulAraliktaGirer) {
  IlerlemeOrtami o;
  constexpr qint64 kMiB = 1024 * 1024;
  struct Adim {
    qint64 alinan;
    qint64 sayilan; // added to the counter by this report
  };
  // A restart (lower count), a jump of 200 MiB or more, a repeat: nothing counted.
  const std::vector<Adim> adimlar = {
      {100, 100},
      {1000, 900},
      {400, 0},
      {400, 0},
      {400 + 200 * kMiB, 0},                  // exactly 200 MiB: a jump
      {400 + 400 * kMiB - 1, 200 * kMiB - 1}, // just under: traffic
      {400 + 400 * kMiB + 4, 5},
  };
  I::tamBoyutBaslat("video.mp4");
  ASSERT_TRUE(I::tamBoyutDurum().deger());
  EXPECT_EQ(*I::tamBoyutDurum().deger(), (TamBoyutDurumu{0, "video.mp4", 0}));
  qint64 beklenen = 0;
  for (const auto &a : adimlar) {
    I::tamBoyutGuncelle("video.mp4", a.alinan, 999 * kMiB);
    // Published also when nothing was counted.
    EXPECT_EQ(*I::tamBoyutDurum().deger(), (TamBoyutDurumu{a.alinan, "video.mp4", 999 * kMiB})) << a.alinan;
    beklenen += a.sayilan;
  }
  o.sayaclariBekle(beklenen, 0);
  // A new download starts counting from 0 again.
  I::tamBoyutBaslat("b.jpg");
  I::tamBoyutGuncelle("b.jpg", 7, 10);
  o.sayaclariBekle(beklenen + 7, 0);
  I::tamBoyutBitti();
  EXPECT_FALSE(I::tamBoyutDurum().deger());
}

TEST(IndirmeIlerleme, AgTuruDegisinceBaytlarMobilSayacinaGider) {
  IlerlemeOrtami o;
  EXPECT_EQ(I::wifiMi(), std::optional<bool>(true));
  I::thumbnailBaslat();
  I::thumbnailBitti();
  o.sayaclariBekle(I::kThumbnailBayt, 0);
  // The platform now reports only a mobile link; the network-type stream settles after
  // its quiet time.
  o.ag.okuyucu->degistir({BaglantiTuru::mobil});
  o.ag.saat.ilerlet(AgBaglantiServisi::kTurBeklemeMs);
  EXPECT_EQ(I::wifiMi(), std::optional<bool>(false));
  I::tamBoyutBaslat("x");
  I::tamBoyutGuncelle("x", 300, 300);
  o.sayaclariBekle(I::kThumbnailBayt, 300);
}

TEST(IndirmeIlerleme, IkiCihazinYedegiTekToplamdaBirlesir) {
  IlerlemeOrtami o;
  Sayac<std::optional<YedeklemeDurumu>> yayin(I::yedeklemeDurum());
  I::yedeklemeOturumBaslat("Ofis", 0);
  I::yedeklemeOturumBaslat("Ofis", -2);
  EXPECT_EQ(yayin.n, 0) << "no files announced: nothing published";
  EXPECT_FALSE(I::yedeklemeDurum().deger());

  struct Adim {
    const char *ne;
    std::function<void()> cagri;
    std::optional<YedeklemeDurumu> beklenen;
  };
  const std::vector<Adim> adimlar = {
      {"A bildirir 3", [] { I::yedeklemeOturumBaslat("A", 3); }, YedeklemeDurumu{"A", 0, 3}},
      {"B bildirir 2", [] { I::yedeklemeOturumBaslat("B", 2); }, YedeklemeDurumu{"B", 0, 5}},
      {"A dosya", [] { I::yedeklemeDosyaTamam("A"); }, YedeklemeDurumu{"A", 1, 5}},
      {"B dosya", [] { I::yedeklemeDosyaTamam("B"); }, YedeklemeDurumu{"B", 2, 5}},
      {"A dosya", [] { I::yedeklemeDosyaTamam("A"); }, YedeklemeDurumu{"A", 3, 5}},
      {"A dosya", [] { I::yedeklemeDosyaTamam("A"); }, YedeklemeDurumu{"A", 4, 5}},
      {"B bir dosyayı vazgeçer", [] { I::yedeklemeOturumIptal(1); }, std::nullopt},
      // The counters are back at 0: a new run starts from scratch.
      {"C bildirir 2", [] { I::yedeklemeOturumBaslat("C", 2); }, YedeklemeDurumu{"C", 0, 2}},
      {"vazgeçilen 0 adı korur", [] { I::yedeklemeOturumIptal(0); }, YedeklemeDurumu{"C", 0, 2}},
      {"C dosya", [] { I::yedeklemeDosyaTamam("C"); }, YedeklemeDurumu{"C", 1, 2}},
      {"fazla iptal 0'ın altına inmez", [] { I::yedeklemeOturumIptal(10); }, std::nullopt},
      {"sonra 1 dosya", [] { I::yedeklemeOturumBaslat("D", 1); }, YedeklemeDurumu{"D", 0, 1}},
      {"ve biter", [] { I::yedeklemeDosyaTamam("D"); }, std::nullopt},
      // Files reported together count as many single reports.
      {"E bildirir 10", [] { I::yedeklemeOturumBaslat("E", 10); }, YedeklemeDurumu{"E", 0, 10}},
      {"E 4 dosya birden", [] { I::yedeklemeDosyalariTamam("E", 4); }, YedeklemeDurumu{"E", 4, 10}},
      {"0 dosya bir şey değiştirmez", [] { I::yedeklemeDosyalariTamam("E", 0); }, YedeklemeDurumu{"E", 4, 10}},
      {"E kalan 6 dosya birden biter", [] { I::yedeklemeDosyalariTamam("E", 6); }, std::nullopt},
  };
  for (const auto &a : adimlar) {
    a.cagri();
    EXPECT_EQ(I::yedeklemeDurum().deger(), a.beklenen) << a.ne;
  }
}

TEST(IndirmeIlerleme, HazirlikYirmiBesteBirAsamaBasindaVeSonundaYayinlanir) {
  IlerlemeOrtami o;
  struct Adim {
    const char *asama;
    qint64 tamam, toplam;
    bool yayinlanir;
  };
  const std::vector<Adim> adimlar = {
      {"tarama", 30, 100, true}, // nothing shown yet: published
      {"tarama", 31, 100, false},   {"tarama", 49, 100, false},   {"tarama", 50, 100, true},
      {"tarama", 30, 100, false},   {"tarama", 99, 100, false},   {"tarama", 100, 100, true},
      {"onizleme", 3, 40, false},   {"onizleme", 0, 40, true},    {"onizleme", 7, 7, true},
      {"kategorize", 1, 12, false}, {"kategorize", 13, 12, true},
  };
  for (const auto &a : adimlar) {
    const auto once = I::hazirlikDurum().deger();
    I::hazirlikGuncelle(a.asama, a.tamam, a.toplam, "/foto");
    const bool yayinlandi = I::hazirlikDurum().deger() != once;
    EXPECT_EQ(yayinlandi, a.yayinlanir) << a.asama << " " << a.tamam << "/" << a.toplam;
    if (a.yayinlanir) {
      EXPECT_EQ(*I::hazirlikDurum().deger(), (HazirlikDurumu{a.asama, "/foto", a.tamam, a.toplam}));
    }
  }
  I::hazirlikBitti();
  EXPECT_FALSE(I::hazirlikDurum().deger());
  // Nothing shown: the first report of a stage is published whatever its count.
  I::hazirlikGuncelle("imza", 3, 9);
  EXPECT_EQ(*I::hazirlikDurum().deger(), (HazirlikDurumu{"imza", "", 3, 9}));

  // The largest totals of the two counted stages, read once and reset by the reading.
  EXPECT_EQ(I::sonOnizlemeToplami(), 40);
  EXPECT_EQ(I::sonKategorizeToplami(), 12);
  EXPECT_EQ(I::hazirlikOzetiAl(), std::make_pair(qint64(40), qint64(12)));
  EXPECT_EQ(I::hazirlikOzetiAl(), std::make_pair(qint64(0), qint64(0)));
}

TEST(IndirmeIlerleme, ThumbnailSatiriBesSaniyeSonraGizlenirSayaclarKalir) {
  IlerlemeOrtami o;
  for (int i = 0; i < 3; ++i)
    I::thumbnailBaslat();
  EXPECT_EQ(I::thumbnailDurum().deger(), (ThumbnailDurumu{0, 3}));
  o.ag.saat.ilerlet(I::kThumbnailGizlemeMs - 1);
  EXPECT_TRUE(I::thumbnailDurum().deger());
  o.ag.saat.ilerlet(1);
  EXPECT_FALSE(I::thumbnailDurum().deger()) << "hidden 5 s after the last start";
  I::thumbnailBaslat();
  EXPECT_EQ(I::thumbnailDurum().deger(), (ThumbnailDurumu{0, 4})) << "the counts were kept";
  // Each end that leaves work pending re-arms the timer.
  o.ag.saat.ilerlet(4000);
  I::thumbnailBitti();
  EXPECT_EQ(I::thumbnailDurum().deger(), (ThumbnailDurumu{1, 4}));
  o.ag.saat.ilerlet(4000);
  EXPECT_TRUE(I::thumbnailDurum().deger());
  I::thumbnailBitti();
  I::thumbnailBitti();
  I::thumbnailBitti();
  EXPECT_FALSE(I::thumbnailDurum().deger()) << "all ended";
  o.ag.saat.ilerlet(3000);
  I::thumbnailBaslat();
  EXPECT_EQ(I::thumbnailDurum().deger(), (ThumbnailDurumu{0, 1})) << "the counters started again";
  o.ag.saat.ilerlet(I::kThumbnailGizlemeMs - 1);
  EXPECT_TRUE(I::thumbnailDurum().deger()) << "timed from this start, not an earlier one";
  I::thumbnailBitti();
  o.sayaclariBekle(5 * I::kThumbnailBayt, 0);
}

TEST(SenkronOncelik, IstekSayimiEksiyeVeArtigaDusmez) {
  IlerlemeOrtami o;
  enum Ne {
    bas,
    bit
  };
  struct Durum {
    const char *ad;
    std::vector<Ne> adimlar;
    int sayi;
  };
  const std::vector<Durum> durumlar = {
      {"kayıtsız cihaza bitiş", {bit}, 0},
      {"iki başlangıç bir bitiş", {bas, bas, bit}, 1},
      {"eşleşmeyen bitişler", {bas, bit, bit, bit}, 0},
      {"bitişten sonra başlangıç", {bit, bas}, 1},
      {"üç başlangıç", {bas, bas, bas}, 3},
  };
  for (const auto &d : durumlar) {
    S::testIcinSifirla();
    for (Ne n : d.adimlar)
      n == bas ? S::istekBasladi("c1") : S::istekBitti("c1");
    EXPECT_EQ(S::istekSayisi("c1"), d.sayi) << d.ad;
    EXPECT_EQ(S::kayitVar("c1"), d.sayi > 0) << d.ad << ": no stale entry";
    EXPECT_EQ(S::oncelikliVar("c1"), d.sayi > 0) << d.ad;
    EXPECT_FALSE(S::oncelikliVar("c2")) << d.ad;
  }
  S::testIcinSifirla();
  S::istekBasladi("");
  S::istekBitti("");
  EXPECT_FALSE(S::kayitVar(""));
}

TEST(SenkronOncelik, BeklemeIstekBitinceYaDaYirmiSaniyedeBiter) {
  IlerlemeOrtami o;
  auto bitti = std::make_shared<int>(0);
  auto bekleyen = [bitti](QString id) -> QCoro::Task<void> {
    co_await S::beklemedeyseBekle(id);
    ++*bitti;
  };
  // No requests: at once.
  auto t0 = bekleyen("bos");
  EXPECT_EQ(*bitti, 1);

  // Requests that end after 1 s: the wait ends at the next look.
  S::istekBasladi("a");
  auto t1 = bekleyen("a");
  o.ag.saat.ilerlet(1000);
  EXPECT_EQ(*bitti, 1);
  S::istekBitti("a");
  o.ag.saat.ilerlet(S::kYoklamaMs);
  EXPECT_EQ(*bitti, 2);

  // Requests that never end: 20 s at most.
  S::istekBasladi("b");
  auto t2 = bekleyen("b");
  for (qint64 t = 0; t < S::kEnUzunBeklemeMs - S::kYoklamaMs; t += S::kYoklamaMs)
    o.ag.saat.ilerlet(S::kYoklamaMs);
  EXPECT_EQ(*bitti, 2) << "still waiting just before 20 s";
  o.ag.saat.ilerlet(S::kYoklamaMs);
  EXPECT_EQ(*bitti, 3);
  EXPECT_TRUE(S::oncelikliVar("b"));
}
