// The sparse ranged cache under a fake clock, with a scripted fetch function over a known
// remote file and a temporary cache file: the tail rule, what a reader gets of filled and
// missing parts, the jump threshold, the watchdog, seven failures, pause and close, a
// fetch that ends short, a cache file cut short on disk, and the pre-warm.
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "turev/parcali_video_kaynagi.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

using Aralik = QPair<qint64, qint64>;
constexpr qint64 kMiB = 1'048'576;

QByteArray parcaDeseni(qint64 n) {
  QByteArray b(n, '\0');
  for (qint64 i = 0; i < n; ++i)
    b[i] = char((i * 31 + i / 4093) & 0xff);
  return b;
}

// The remote side: every request is recorded; `otomatik` delivers the whole range in
// 64 KiB pieces (at most `kisa` bytes when set) and completes it true on the next turn
// of the loop; otherwise the test delivers by hand. `yok`: every request fails to send.
struct Uzak {
  struct Istek {
    qint64 bas = 0, son = 0, verilen = 0;
    std::function<void(const QByteArray &)> veri;
    std::shared_ptr<ParcaIndirme> h;
  };
  QByteArray dosya;
  bool otomatik = false;
  bool yok = false;
  qint64 kisa = -1;
  std::vector<std::shared_ptr<Istek>> istekler;

  void ver(Istek &i, qint64 n) {
    while (n > 0 && i.bas + i.verilen < i.son && !i.h->bittiMi()) {
      const qint64 p = std::min<qint64>({n, 65'536, i.son - i.bas - i.verilen});
      i.veri(dosya.mid(i.bas + i.verilen, p));
      i.verilen += p;
      n -= p;
    }
  }

  ParcaliVideoKaynagi::Getirici getirici() {
    return [this](qint64 bas, qint64 son,
                  std::function<void(const QByteArray &)> veri) -> QCoro::Task<std::shared_ptr<ParcaIndirme>> {
      if (yok) {
        istekler.push_back(std::make_shared<Istek>(Istek{bas, son, 0, {}, nullptr}));
        co_return std::shared_ptr<ParcaIndirme>();
      }
      auto i = std::make_shared<Istek>(Istek{bas, son, 0, std::move(veri), std::make_shared<ParcaIndirme>()});
      istekler.push_back(i);
      if (otomatik)
        QTimer::singleShot(0, [this, i] {
          ver(*i, kisa >= 0 ? kisa : i->son - i->bas);
          i->h->tamamla(true);
        });
      co_return std::shared_ptr<ParcaIndirme>(i->h); // a copy: an lvalue given to co_return is moved from
    };
  }
};

// Takes what the reader gives until it ends or `sureMs` of waiting pass; the end code in
// `bitis` (0 when it has not ended).
QByteArray okuyucudanAl(AkisOkuyucusu &r, qint64 *bitis, int sureMs = 10'000, SahteSaat *saatim = nullptr) {
  QByteArray alinan;
  QByteArray tampon(300'000, '\0');
  *bitis = 0;
  bekleKadar(
      [&] {
        for (;;) {
          const qint64 n = r.al(tampon.data(), tampon.size(), [] {});
          if (n > 0) {
            alinan += tampon.left(n);
            continue;
          }
          if (n < 0)
            *bitis = n;
          if (n == 0 && saatim)
            saatim->ilerlet(100);
          return n < 0;
        }
      },
      sureMs);
  return alinan;
}

struct Kurulum {
  QTemporaryDir d;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  Uzak uzak;
  std::shared_ptr<ParcaliVideoKaynagi> k;
  QString yol = d.filePath(QStringLiteral("onbellek/v.parca"));
  explicit Kurulum(qint64 boyut, qint64 hiz = 20'000) {
    uzak.dosya = parcaDeseni(boyut);
    k = std::make_shared<ParcaliVideoKaynagi>(uzak.getirici(), boyut, yol, QStringLiteral("deneme01"), hiz);
  }
  ~Kurulum() { tamamla(k->kapat()); }
};

QByteArray basDeseni(std::initializer_list<std::pair<quint64, const char *>> kutular, int uzunluk = -1) {
  QByteArray b;
  for (const auto &[boy, tur] : kutular) {
    QByteArray h(8, '\0');
    const quint32 b32 = boy > 0xffffffffULL ? 1 : quint32(boy);
    for (int i = 0; i < 4; ++i)
      h[i] = char((b32 >> (24 - 8 * i)) & 0xff);
    h.replace(4, 4, tur);
    if (b32 == 1)
      for (int i = 7; i >= 0; --i)
        h += char((boy >> (8 * i)) & 0xff);
    b += h;
    if (std::strcmp(tur, "mdat") != 0 && boy >= 8 && boy < 4096)
      b += QByteArray(qsizetype(boy) - h.size(), '\0');
  }
  return uzunluk >= 0 ? b.left(uzunluk) : b;
}

} // namespace

TEST(ParcaliVideoKaynagi, KuyrukAraligiTablosu) {
  const qint64 m100 = 100 * kMiB;
  struct Durum {
    const char *ad;
    QByteArray bas;
    qint64 boyut;
    std::optional<Aralik> beklenen;
  };
  const Durum tablo[] = {
      {"moov önce", basDeseni({{24, "ftyp"}, {100, "moov"}, {m100 - 124, "mdat"}}), m100, std::nullopt},
      {"mdat sonda biter", basDeseni({{24, "ftyp"}, {m100 - 24, "mdat"}}), m100, std::nullopt},
      {"mdat 60 MiB'da biter", basDeseni({{24, "ftyp"}, {60 * kMiB - 24, "mdat"}}), m100, Aralik{60 * kMiB, m100}},
      {"mdat 40 MiB'da biter", basDeseni({{24, "ftyp"}, {40 * kMiB - 24, "mdat"}}), m100,
       Aralik{m100 - 8 * kMiB, m100}},
      {"64 bit boy", basDeseni({{24, "ftyp"}, {60 * kMiB - 24 + 0x100000000ULL, "mdat"}}), m100 + 0x100000000LL,
       Aralik{60 * kMiB + 0x100000000LL, m100 + 0x100000000LL}},
      {"64 bit boy 2^64 yakını", basDeseni({{24, "ftyp"}, {0xfffffffffffffff0ULL, "mdat"}}), m100, std::nullopt},
      {"64 bit boy başlığı kesik", basDeseni({{24, "ftyp"}, {0x100000010ULL, "mdat"}}, 24 + 12), m100, std::nullopt},
      {"boy 0 sona kadar", basDeseni({{24, "ftyp"}, {0, "mdat"}}), m100, std::nullopt},
      {"boy 4 durdurur", basDeseni({{24, "ftyp"}, {4, "free"}, {40 * kMiB, "mdat"}}), m100, std::nullopt},
      {"başlık ortasında kesik", basDeseni({{24, "ftyp"}, {1000, "free"}, {40 * kMiB, "mdat"}}, 24 + 1000 + 5), m100,
       std::nullopt},
      {"MP4 değil, 3 MiB", QByteArray(64, 'x'), 3 * kMiB, Aralik{2 * kMiB, 3 * kMiB}},
      {"MP4 değil, 2 MiB", QByteArray(64, 'x'), 2 * kMiB, std::nullopt},
      {"kısa baş", QByteArray("\0\0\0\x18" "ftyp", 8), 3 * kMiB, Aralik{2 * kMiB, 3 * kMiB}},
  };
  for (const Durum &d : tablo)
    EXPECT_EQ(ParcaliVideoKaynagi::kuyrukAraligi(d.bas, d.boyut), d.beklenen) << d.ad;
}

TEST(ParcaliVideoKaynagi, DoluVeEksikParcalarAtlamaEsigiVeBirlesme) {
  Kurulum t(8 * kMiB);
  ASSERT_EQ(t.k->bolum(), 6'000'000);
  ASSERT_EQ(t.k->atlamaEsigi(), 2 * kMiB);
  auto &u = t.uzak;

  // The first reader asks from 0; two adjacent deliveries make one range.
  auto r1 = t.k->okuyucu(0, 199);
  ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 1; }));
  EXPECT_EQ(u.istekler[0]->bas, 0);
  EXPECT_EQ(u.istekler[0]->son, 6'000'000);
  u.ver(*u.istekler[0], 100);
  u.ver(*u.istekler[0], 100);
  EXPECT_EQ(t.k->araliklar(), (QList<Aralik>{{0, 200}}));
  qint64 bitis = 0;
  EXPECT_EQ(okuyucudanAl(*r1, &bitis), u.dosya.left(200));
  EXPECT_EQ(bitis, AkisOkuyucusu::kBitti);
  u.ver(*u.istekler[0], kMiB - 200);

  // 4 MiB beyond what the running fetch has brought: it is cut, a new one starts there.
  auto r2 = t.k->okuyucu(5 * kMiB, 6 * kMiB - 1);
  ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 2; }));
  EXPECT_TRUE(u.istekler[0]->h->iptalEdildiMi());
  EXPECT_EQ(u.istekler[1]->bas, 5 * kMiB);
  EXPECT_EQ(u.istekler[1]->son, 8 * kMiB);
  u.ver(*u.istekler[1], kMiB);
  EXPECT_EQ(okuyucudanAl(*r2, &bitis), u.dosya.mid(5 * kMiB, kMiB));
  EXPECT_EQ(t.k->araliklar(), (QList<Aralik>{{0, kMiB}, {5 * kMiB, 6 * kMiB}}));

  // Filled first, then the gap from its start, fetched only up to the next filled range;
  // a reader 1 MiB beyond that fetch's progress waits for it instead of cutting it.
  auto r3 = t.k->okuyucu(kMiB / 2, 5 * kMiB + 10);
  ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 3; }));
  EXPECT_EQ(u.istekler[2]->bas, kMiB);
  EXPECT_EQ(u.istekler[2]->son, 5 * kMiB);
  r3.reset();
  auto r4 = t.k->okuyucu(2 * kMiB, 5 * kMiB + 10);
  olaylariIsle(50);
  EXPECT_EQ(u.istekler.size(), 3u);
  EXPECT_FALSE(u.istekler[2]->h->iptalEdildiMi());
  u.ver(*u.istekler[2], 4 * kMiB);
  u.istekler[2]->h->tamamla(true);
  EXPECT_EQ(okuyucudanAl(*r4, &bitis), u.dosya.mid(2 * kMiB, 3 * kMiB + 11));
  EXPECT_EQ(bitis, AkisOkuyucusu::kBitti);
  EXPECT_EQ(t.k->araliklar(), (QList<Aralik>{{0, 6 * kMiB}}));
}

// The jump threshold's edge (2 MiB at this rate): a reader missing bytes inside a running
// fetch's range waits for it up to 2 MiB beyond what it brought, and cuts it (a new fetch
// from its position) past that.
TEST(ParcaliVideoKaynagi, AtlamaEsigiSiniri) {
  struct Durum {
    qint64 uzaklik; // the reader's position minus what the fetch has brought
    bool bekler;
  } const tablo[] = {
      {kMiB, true},          {2 * kMiB - 1, true},  {2 * kMiB, true},
      {2 * kMiB + 1, false}, {3 * kMiB - 1, false}, {3 * kMiB, false},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.uzaklik);
    Kurulum t(8 * kMiB);
    ASSERT_EQ(t.k->atlamaEsigi(), 2 * kMiB);
    auto &u = t.uzak;
    auto r1 = t.k->okuyucu(0, 99);
    ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 1; }));
    u.ver(*u.istekler[0], kMiB);
    const qint64 konum = kMiB + d.uzaklik;
    ASSERT_LT(konum, u.istekler[0]->son);
    auto r2 = t.k->okuyucu(konum, konum + 99);
    if (d.bekler) {
      olaylariIsle(50);
      EXPECT_EQ(u.istekler.size(), 1u);
      EXPECT_FALSE(u.istekler[0]->h->iptalEdildiMi());
    } else {
      ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 2; }));
      EXPECT_TRUE(u.istekler[0]->h->iptalEdildiMi());
      EXPECT_EQ(u.istekler[1]->bas, konum);
    }
  }
}

TEST(ParcaliVideoKaynagi, BekciOnIkiIleOnDortSaniyeArasindaKeserYediHatadaOkuyucuBirakir) {
  {
    Kurulum t(4 * kMiB);
    auto r = t.k->okuyucu(0, -1);
    ASSERT_TRUE(bekleKadar([&] { return t.uzak.istekler.size() == 1; }));
    for (int i = 0; i < 6; ++i) {
      t.saat.ilerlet(2'000);
      olaylariIsle(5);
    }
    EXPECT_FALSE(t.uzak.istekler[0]->h->iptalEdildiMi()) << "12 s'de kesildi";
    EXPECT_EQ(t.uzak.istekler.size(), 1u);
    t.saat.ilerlet(2'000);
    olaylariIsle(5);
    EXPECT_TRUE(t.uzak.istekler[0]->h->iptalEdildiMi()) << "14 s'de kesilmedi";
    // The reader asks again from its position after its pause.
    for (int i = 0; i < 20 && t.uzak.istekler.size() < 2; ++i) {
      t.saat.ilerlet(100);
      olaylariIsle(5);
    }
    ASSERT_EQ(t.uzak.istekler.size(), 2u);
    EXPECT_EQ(t.uzak.istekler[1]->bas, 0);
  }
  {
    Kurulum t(4 * kMiB);
    t.uzak.yok = true;
    auto r = t.k->okuyucu(0, -1);
    qint64 bitis = 0;
    EXPECT_TRUE(okuyucudanAl(*r, &bitis, 20'000, &t.saat).isEmpty());
    EXPECT_EQ(bitis, AkisOkuyucusu::kKesildi);
    EXPECT_EQ(t.uzak.istekler.size(), 7u);
  }
}

TEST(ParcaliVideoKaynagi, DuraklatmaKapatmaKisaBitisVeKisalmisDosya) {
  Kurulum t(4 * kMiB);
  auto &u = t.uzak;
  auto r = t.k->okuyucu(0, 99);
  ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 1; }));
  t.k->duraklat();
  EXPECT_TRUE(u.istekler[0]->h->iptalEdildiMi());
  EXPECT_TRUE(t.k->duraklatildiMi());
  // The reader's need clears the pause and asks again.
  for (int i = 0; i < 30 && u.istekler.size() < 2; ++i) {
    t.saat.ilerlet(100);
    olaylariIsle(5);
  }
  ASSERT_EQ(u.istekler.size(), 2u);
  EXPECT_FALSE(t.k->duraklatildiMi());

  // Completed as whole with only part of the bytes: not a finished range; the reader's
  // next fetch starts where the bytes stopped.
  u.ver(*u.istekler[1], 50);
  u.istekler[1]->h->tamamla(true);
  for (int i = 0; i < 30 && u.istekler.size() < 3; ++i) {
    t.saat.ilerlet(100);
    olaylariIsle(5);
  }
  ASSERT_GE(u.istekler.size(), 3u);
  EXPECT_EQ(u.istekler[2]->bas, 50);
  u.otomatik = true;
  u.ver(*u.istekler[2], 4 * kMiB);
  u.istekler[2]->h->tamamla(true);
  qint64 bitis = 0;
  EXPECT_EQ(okuyucudanAl(*r, &bitis), u.dosya.left(100));
  ASSERT_TRUE(bekleKadar([&] { return t.k->araliklar() == QList<Aralik>{{0, 4 * kMiB}}; }));

  // The cache file cut short on disk: what it lacks is forgotten and fetched again.
  ASSERT_EQ(::truncate(QFile::encodeName(t.yol).constData(), 300'000), 0);
  const size_t once = u.istekler.size();
  auto r2 = t.k->okuyucu(0, -1);
  EXPECT_EQ(okuyucudanAl(*r2, &bitis), u.dosya);
  EXPECT_EQ(bitis, AkisOkuyucusu::kBitti);
  ASSERT_GT(u.istekler.size(), once);
  EXPECT_EQ(u.istekler[once]->bas, 300'000);

  // Closed twice; after that a pause does nothing and readers end at once.
  tamamla(t.k->kapat());
  tamamla(t.k->kapat());
  t.k->duraklat();
  EXPECT_FALSE(t.k->duraklatildiMi());
  auto r3 = t.k->okuyucu(0, 10);
  EXPECT_TRUE(okuyucudanAl(*r3, &bitis).isEmpty());
  EXPECT_EQ(bitis, AkisOkuyucusu::kKesildi);
}

// The cache file counts as in use (the cache cleanup leaves it) for as long as the cache
// lives, closed or not: the page deletes it after the last share goes.
TEST(ParcaliVideoKaynagi, OnbellekDosyasiKaynakYasadikcaKullanimda) {
  QTemporaryDir d;
  SahteSaat saat;
  SaatKapsami kapsam{saat};
  Uzak u;
  const QString yol = d.filePath(QStringLiteral("c/v.parca"));
  EXPECT_FALSE(KullanimdakiAkisDosyasi::kullanimdaMi(yol));
  auto k = std::make_shared<ParcaliVideoKaynagi>(u.getirici(), 1000, yol, QStringLiteral("deneme02"), 20'000);
  EXPECT_TRUE(KullanimdakiAkisDosyasi::kullanimdaMi(yol));
  tamamla(k->kapat());
  EXPECT_TRUE(KullanimdakiAkisDosyasi::kullanimdaMi(yol));
  k.reset();
  EXPECT_FALSE(KullanimdakiAkisDosyasi::kullanimdaMi(yol));
}

TEST(ParcaliVideoKaynagi, OnHazirlikKucukDosyayiButunAlirBuyukteBasVeKuyruk) {
  {
    Kurulum t(400'000);
    t.uzak.otomatik = true;
    EXPECT_TRUE(tamamla(t.k->onHazirla()));
    EXPECT_EQ(t.k->araliklar(), (QList<Aralik>{{0, 400'000}}));
    olaylariIsle(20);
    EXPECT_EQ(t.uzak.istekler.size(), 1u);
  }
  {
    Kurulum t(5 * kMiB);
    t.uzak.otomatik = true;
    EXPECT_TRUE(tamamla(t.k->onHazirla()));
    const QList<Aralik> a = t.k->araliklar();
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.front().first, 0);
    EXPECT_EQ(t.uzak.istekler[0]->son, 524'288);
    EXPECT_EQ(t.uzak.istekler[1]->bas, 4 * kMiB); // not MP4: the last 1 MiB
    EXPECT_EQ(t.uzak.istekler[1]->son, 5 * kMiB);
  }
  {
    Kurulum t(5 * kMiB);
    auto r = t.k->onHazirla();
    for (int i = 0; i < 500; ++i) {
      t.saat.ilerlet(100);
      olaylariIsle(1);
    }
    EXPECT_FALSE(tamamla(std::move(r)));
  }
}

// A range whole on disk is handed out as a descriptor of the cache file: it reads the
// range's bytes at their own offsets, the readers before it end, and read-ahead goes on
// past it. A range with one byte missing, an empty range and a closed cache get
// none. A new cache at the same path starts a new file: the old descriptor keeps its bytes.
TEST(ParcaliVideoKaynagi, ButunAralikDosyaTanimlayicisiylaVerilir) {
  auto oku = [](int fd, qint64 bas, qint64 n) {
    QByteArray b(n, '\0');
    const ssize_t r = ::pread(fd, b.data(), size_t(n), off_t(bas));
    b.truncate(r < 0 ? 0 : r);
    return b;
  };
  Kurulum t(8 * kMiB);
  auto &u = t.uzak;
  auto r1 = t.k->okuyucu(0, 199);
  ASSERT_TRUE(bekleKadar([&] { return u.istekler.size() == 1; }));
  u.ver(*u.istekler[0], kMiB);
  ASSERT_EQ(t.k->araliklar(), (QList<Aralik>{{0, kMiB}}));

  EXPECT_EQ(t.k->dosyaTanimlayicisi(0, kMiB), -1) << "one byte past the filled range";
  EXPECT_EQ(t.k->dosyaTanimlayicisi(10, 5), -1);
  const int fd = t.k->dosyaTanimlayicisi(4096, kMiB - 1);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(oku(fd, 4096, kMiB - 4096), u.dosya.mid(4096, kMiB - 4096));
  // The reader before it ends; the fetch still running goes on (read-ahead past the end).
  qint64 bitis = 0;
  okuyucudanAl(*r1, &bitis);
  EXPECT_EQ(bitis, AkisOkuyucusu::kKesildi);
  EXPECT_FALSE(u.istekler[0]->h->iptalEdildiMi());

  // The next cache of this path writes other bytes into a new file.
  tamamla(t.k->kapat());
  EXPECT_EQ(t.k->dosyaTanimlayicisi(0, 100), -1);
  Uzak baska;
  baska.dosya = QByteArray(8 * kMiB, 'z');
  auto k2 = std::make_shared<ParcaliVideoKaynagi>(baska.getirici(), 8 * kMiB, t.yol, QStringLiteral("deneme02"), 20'000);
  auto r2 = k2->okuyucu(0, 99);
  ASSERT_TRUE(bekleKadar([&] { return baska.istekler.size() == 1; }));
  baska.ver(*baska.istekler[0], 2 * 65'536);
  EXPECT_EQ(okuyucudanAl(*r2, &bitis), QByteArray(100, 'z'));
  EXPECT_EQ(oku(fd, 0, kMiB), u.dosya.left(kMiB));
  ::close(fd);
  tamamla(k2->kapat());
}
