// The folder watchers (one full scan 8 s after the last change, hidden files ignored,
// changes during a scan remembered) and the watchdog, on the fake clock.

#include "cekirdek/saat.h"
#include "indeksleyici_yardim.h"
#include "veritabani/klasor_sorgulari.h"

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

// Lets the watcher's events arrive, then moves the fake clock on.
void ilerle(SahteSaat &saat, qint64 ms) {
  olaylariIsle(60);
  saat.ilerlet(ms);
  olaylariIsle(10);
}

// Waits until the indexer is idle, moving the fake clock on by small steps so that the
// pipeline's short pauses and the database's write-behind come due.
bool kadar(SahteSaat &saat, const std::function<bool()> &kosul) {
  for (int i = 0; i < 2000 && !kosul(); ++i) {
    olaylariIsle(2);
    saat.ilerlet(20);
  }
  return kosul();
}
bool bosaKadar(SahteSaat &saat, IndeksleyiciServisi &s) {
  return kadar(saat, [&] { return s.bosta(); });
}

struct IzlemeOrtami {
  IzlemeOrtami() : kapsam(saat) {
    o.klasorEkle(o.kok);
    auto &s = o.servis();
    QObject::connect(&s, &IndeksleyiciServisi::tamTaramaBasladi, [this] { ++taramalar; });
    o.tara();
    taramalar = 0;
    EXPECT_TRUE(bekleKadar([&] { return s.izlenenKlasorler().contains(o.kok); }));
  }
  ~IzlemeOrtami() {
    o.thumb->tut = false;
    bosaKadar(saat, *o.s);
  }
  SahteSaat saat;
  SaatKapsami kapsam;
  IndeksOrtami o{true};
  int taramalar = 0;
};

} // namespace

TEST(IndeksleyiciIzleme, KopyalamaDizisiSonDegisikliktenSekizSaniyeSonraTekTarama) {
  IzlemeOrtami z;
  for (int i = 0; i < 5; ++i) {
    z.o.resim(QStringLiteral("gelen/derin/alt/f%1.jpg").arg(i));
    ilerle(z.saat, 1000);
  }
  EXPECT_EQ(z.taramalar, 0);
  ilerle(z.saat, 6900); // 7.9 s after the last file
  EXPECT_EQ(z.taramalar, 0);
  ilerle(z.saat, 200);
  EXPECT_EQ(z.taramalar, 1);
  ASSERT_TRUE(bosaKadar(z.saat, *z.o.s));
  EXPECT_EQ(z.o.satirlar().size(), 5u);
  ilerle(z.saat, 60'000);
  EXPECT_EQ(z.taramalar, 1);
}

TEST(IndeksleyiciIzleme, GizliDosyaTaramaBaslatmaz) {
  IzlemeOrtami z;
  z.o.yaz(QStringLiteral(".catalog.json"), "{}");
  z.o.yaz(QStringLiteral(".gizli/.album.json"), "{}");
  ilerle(z.saat, 10'000);
  EXPECT_EQ(z.taramalar, 0);
}

TEST(IndeksleyiciIzleme, TaramaSirasindakiDegisiklikUnutulmaz) {
  IzlemeOrtami z;
  // A quick scan held inside its thumbnail keeps a scan running.
  z.o.resim(QStringLiteral("a.jpg"));
  z.o.thumb->tut = true;
  arkaPlandaBaslat(z.o.s->hizliTara(), u"test"_qs);
  ASSERT_TRUE(bekleKadar([&] { return z.o.thumb->bekleyen == 1; }));
  z.o.resim(QStringLiteral("b.jpg"));
  ilerle(z.saat, 8'100);
  EXPECT_EQ(z.taramalar, 0) << "no second scan while one runs";
  z.o.thumb->tut = false;
  ASSERT_TRUE(kadar(z.saat, [&] { return z.taramalar == 1; }));
  ASSERT_TRUE(bosaKadar(z.saat, *z.o.s));
  EXPECT_TRUE(z.o.satir(u"b.jpg"_qs));
}

TEST(IndeksleyiciIzleme, BekciTakilanIsiYenidenBaslatirBostaykenDokunmaz) {
  IzlemeOrtami z;
  LogYakalayici log;
  for (int i = 0; i < 180; ++i) // three idle hours
    z.saat.ilerlet(60'000);
  EXPECT_FALSE(LogYakalayici::iceriyor(u"zorla durdur"_qs));

  z.o.resim(QStringLiteral("a.jpg"));
  z.o.thumb->tut = true;
  arkaPlandaBaslat(z.o.s->hizliTara(), u"test"_qs);
  ASSERT_TRUE(bekleKadar([&] { return z.o.thumb->bekleyen == 1; }));
  const qint64 epoch = z.o.s->epoch();
  for (int i = 0; i < 5; ++i)
    z.saat.ilerlet(60'000);
  EXPECT_EQ(z.o.s->epoch(), epoch) << "five minutes without progress are tolerated";
  z.saat.ilerlet(60'000);
  EXPECT_EQ(z.o.s->epoch(), epoch + 1);
  EXPECT_TRUE(LogYakalayici::iceriyor(u"İndeksleyici: zorla durdur + yeniden başlat (bekçi: 6 dk ilerleme yok)."_qs));
  EXPECT_FALSE(z.o.s->taraniyor());
  z.saat.ilerlet(399);
  EXPECT_EQ(z.taramalar, 0);
  z.saat.ilerlet(1);
  EXPECT_EQ(z.taramalar, 1) << "the new full scan starts 400 ms later";
  z.o.thumb->tut = false;
  ASSERT_TRUE(bosaKadar(z.saat, *z.o.s));
  EXPECT_TRUE(z.o.satir(u"a.jpg"_qs));
}

TEST(IndeksleyiciIzleme, IlkTaramaGectigiKlasoreGelenDosyayiKacirmaz) {
  SahteSaat saat;
  SaatKapsami kapsam(saat);
  IndeksOrtami o(true);
  o.resim(QStringLiteral("eski/a.jpg"));
  o.klasorEkle(o.kok);
  auto &s = o.servis();
  int taramalar = 0;
  QObject::connect(&s, &IndeksleyiciServisi::tamTaramaBasladi, [&] { ++taramalar; });
  // The scan state first appears once the walk is over: the file comes after the walk,
  // into the folder it has just passed, while the scan still writes.
  bool yazildi = false;
  Abonelik abonelik = s.durum().dinle(nullptr, [&](const std::optional<TaramaDurumu> &d) {
    if (d && !yazildi) {
      yazildi = true;
      o.resim(QStringLiteral("eski/b.jpg"));
    }
  });
  tamamla(s.tumunuTara());
  ASSERT_TRUE(yazildi);
  ASSERT_TRUE(kadar(saat, [&] { return taramalar == 2 && s.bosta(); })) << "the watcher heard of the file";
  EXPECT_TRUE(o.satir(u"b.jpg"_qs));
  EXPECT_TRUE(o.satir(u"a.jpg"_qs));
}
