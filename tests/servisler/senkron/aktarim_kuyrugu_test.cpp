// The transfer queue's rules under a fake clock: the order of jobs by kind, one job at a
// time, the stall guard (and the device whose given-up work still runs), pause, hold
// until Wi-Fi and stop, the send and bulk rows with their timers, the access-log entry
// of a finished job, and a listener that throws while the timers fire.

#include "destek/test_ortami.h"
#include "l10n/app_l10n.h"
#include "servisler/ag_yardim.h"
#include "servisler/log/iletisim_log_servisi.h"
#include "servisler/senkron/aktarim_kuyrugu.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavilo;

namespace {

// A work that notes its start and then waits `adim` steps of `adimMs`, raising `tamam`
// after each when `ilerle`; it returns early at its cancel test.
QCoro::Task<void> calis(AktarimIsiPtr is, QStringList *iz, QString ad, int adim, qint64 adimMs, bool ilerle) {
  iz->append(ad);
  for (int i = 0; i < adim; ++i) {
    if (is->iptalMi())
      co_return;
    co_await bekle(adimMs);
    if (ilerle)
      ++is->tamam;
  }
}

AktarimCalismasi isi(QStringList &iz, QString ad, int adim = 1, qint64 adimMs = 1000, bool ilerle = true) {
  return
      [&iz, ad, adim, adimMs, ilerle](AktarimIsiPtr is) { return calis(std::move(is), &iz, ad, adim, adimMs, ilerle); };
}

// The access log only where a test reads it (its load and writes run on workers that
// must finish before the test ends).
struct KuyrukOrtami {
  explicit KuyrukOrtami(bool logla = false) : k(logla ? &log : nullptr) {}
  test::AgOrtami ag;
  test::GeciciEv ev;
  IletisimLogServisi log{ev.yol() + "/iletisim_loglari.json"};
  AktarimKuyrugu k;
  QStringList iz;

  QStringList basliklar() const {
    QStringList l;
    for (const auto &is : k.isler().deger().liste)
      l << is->baslik;
    return l;
  }
  AktarimIsiPtr bul(const QString &baslik) const {
    for (const auto &is : k.isler().deger().liste)
      if (is->baslik == baslik)
        return is;
    return nullptr;
  }
};

QString galeri(const QString &ad) { return ad + " · " + AppL10n::t("aktarim_galeri_bilgileri"); }

} // namespace

TEST(AktarimKuyrugu, MetaveriOnceCalisirDosyalarSirayla) {
  KuyrukOrtami o;
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A")));
  o.k.ekle(AktarimKuyrugu::isYap("b", AktarimTuru::dosya, AktarimYonu::indir, "B", isi(o.iz, "B")));
  o.k.cihazYedekle("C", "c", isi(o.iz, "C dosya"), isi(o.iz, "C bilgi"));
  // The gallery information goes before the running file job; the files at the end.
  EXPECT_EQ(o.basliklar(), (QStringList{galeri("C"), "A", "B", "C"}));
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::calisiyor);
  EXPECT_EQ(o.iz, QStringList{"A"});

  o.ag.saat.ilerlet(1000); // A is done and leaves 450 ms later
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::tamamlandi);
  EXPECT_EQ(o.iz, QStringList{"A"}) << "one job at a time";
  o.ag.saat.ilerlet(450);
  EXPECT_EQ(o.bul("A"), nullptr);
  EXPECT_EQ(o.iz, (QStringList{"A", "C bilgi"}));
  o.ag.saat.ilerlet(3 * 1450);
  EXPECT_EQ(o.iz, (QStringList{"A", "C bilgi", "B", "C dosya"}));
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  EXPECT_FALSE(o.k.calisiyor());
}

TEST(AktarimKuyrugu, CihazYedekleBitmemisIsVarkenEklemez) {
  KuyrukOrtami o;
  o.k.cihazYedekle("T", "t", isi(o.iz, "dosya"), isi(o.iz, "bilgi"));
  o.k.cihazYedekle("T", "t", isi(o.iz, "dosya2"), isi(o.iz, "bilgi2"));
  EXPECT_EQ(o.basliklar(), (QStringList{galeri("T"), "T"}));
  o.ag.saat.ilerlet(2 * 1450);
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  o.k.cihazYedekle("T", "t", isi(o.iz, "dosya3"), isi(o.iz, "bilgi3"));
  EXPECT_EQ(o.basliklar(), (QStringList{galeri("T"), "T"}));
  o.ag.saat.ilerlet(2 * 1450);
  EXPECT_EQ(o.iz, (QStringList{"bilgi", "dosya", "bilgi3", "dosya3"}));
}

TEST(AktarimKuyrugu, TakilanIsBirakilirCihazinSonrakiIsiEskisiBitinceBaslar) {
  KuyrukOrtami o;
  test::LogYakalayici loglar;
  // A's index work makes no progress and returns only after 95 s.
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::metaveri, AktarimYonu::indir, galeri("A"),
                                 isi(o.iz, "A bilgi", 1, 95'000, false)));
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A dosya")));
  o.k.ekle(AktarimKuyrugu::isYap("b", AktarimTuru::dosya, AktarimYonu::indir, "B", isi(o.iz, "B dosya")));

  o.ag.saat.ilerlet(89'999);
  EXPECT_EQ(o.bul(galeri("A"))->durum, AktarimDurum::calisiyor);
  o.ag.saat.ilerlet(1); // the 10-second check at 90 s
  EXPECT_EQ(o.bul(galeri("A"))->durum, AktarimDurum::hata);
  EXPECT_EQ(loglar.say("AktarimKuyrugu: takıldı, bırakıldı (" + galeri("A") + ")"), 1);
  EXPECT_EQ(loglar.say("AktarimKuyrugu iş hata (" + galeri("A") + "): ilerleme yok"), 1);
  // A's work runs on: its file job waits, B's runs.
  EXPECT_EQ(o.k.surenIsSayisi("a"), 1);
  EXPECT_EQ(o.iz, (QStringList{"A bilgi", "B dosya"}));
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::bekliyor);
  o.ag.saat.ilerlet(1450); // B done and gone; nothing may run now
  EXPECT_EQ(o.bul("B"), nullptr);
  EXPECT_FALSE(o.k.calisiyor());
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::bekliyor);
  o.ag.saat.ilerlet(95'000 - 91'450 - 1);
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::bekliyor);
  o.ag.saat.ilerlet(1); // A's old work returns at 95 s
  EXPECT_EQ(o.k.surenIsSayisi("a"), 1) << "now the file job's own work";
  EXPECT_EQ(o.iz, (QStringList{"A bilgi", "B dosya", "A dosya"}));
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::calisiyor);
  // The failed job stays; the late end of its work changes nothing.
  o.ag.saat.ilerlet(1450);
  EXPECT_EQ(o.basliklar(), QStringList{galeri("A")});
  EXPECT_EQ(o.bul(galeri("A"))->durum, AktarimDurum::hata);
}

TEST(AktarimKuyrugu, IlerleyenIsTakilmaSayilmaz) {
  KuyrukOrtami o;
  // 20 steps of 8 s, each one a progress: 160 s in all, never 90 s without a change.
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A", 20, 8000)));
  o.ag.saat.ilerlet(160'000);
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::tamamlandi);
  EXPECT_EQ(o.bul("A")->ilerleme, 1.0);
}

TEST(AktarimKuyrugu, BitenIsinErisimKaydi) {
  struct Durum {
    const char *ad;
    AktarimTuru tur;
    AktarimYonu yon;
    QString baslik;
    qint64 tamam, toplam;
    std::optional<LogTur> logTur; // none: no entry
    QString cihaz;
    qint64 ogeSayisi;
  };
  const std::vector<Durum> durumlar = {
      {"bilgi işi hiç öğe almadı",
       AktarimTuru::metaveri,
       AktarimYonu::indir,
       "Telefon · galeri",
       0,
       0,
       std::nullopt,
       {},
       0},
      {"bilgi işi 3 öğe", AktarimTuru::metaveri, AktarimYonu::indir, "Telefon · galeri", 3, 0, LogTur::meta, "Telefon",
       3},
      {"alınan dosyalar: toplam sayılır", AktarimTuru::dosya, AktarimYonu::indir, "Tablet", 0, 4, LogTur::yedekleme,
       "Tablet", 4},
      {"gönderilen dosyalar", AktarimTuru::dosya, AktarimYonu::gonder, "Salon · x", 2, 5, LogTur::dosyaGonderme,
       "Salon", 2},
      {"küçük resimler, adsız", AktarimTuru::thumbnail, AktarimYonu::indir, " · y", 7, 0, LogTur::thumbnail, "—", 7},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    KuyrukOrtami o(true);
    const qint64 tamam = d.tamam, toplam = d.toplam;
    o.k.ekle(AktarimKuyrugu::isYap("x", d.tur, d.yon, d.baslik, [tamam, toplam](AktarimIsiPtr is) {
      is->tamam = tamam;
      is->toplam = toplam;
      return []() -> QCoro::Task<void> { co_return; }();
    }));
    o.ag.saat.ilerlet(450);
    if (!d.logTur) {
      test::olaylariIsle(100);
      EXPECT_TRUE(o.log.kayitlar().deger().isEmpty());
      continue;
    }
    ASSERT_TRUE(test::bekleKadar([&] { return !o.log.kayitlar().deger().isEmpty(); }));
    const IletisimLogKaydi &k = o.log.kayitlar().deger().front();
    EXPECT_EQ(k.tur, *d.logTur);
    EXPECT_EQ(k.yon, d.yon == AktarimYonu::gonder ? LogYon::gonder : LogYon::indir);
    EXPECT_EQ(k.cihazAd, d.cihaz);
    EXPECT_EQ(k.ogeSayisi, d.ogeSayisi);
  }
}

TEST(AktarimKuyrugu, GonderSatiriBesSaniyeSonraTamamlanir) {
  KuyrukOrtami o(true);
  o.k.gonderIlerleme("t", "Telefon", {.bilgi = true});
  o.k.gonderIlerleme("t", "Telefon", {.bilgi = true});
  ASSERT_EQ(o.k.isler().deger().liste.size(), 1);
  const AktarimIsiPtr satir = o.k.isler().deger().liste.front();
  EXPECT_EQ(satir->tamam, 0) << "information rows count no files";
  EXPECT_TRUE(satir->bilgi);
  EXPECT_EQ(satir->durum, AktarimDurum::calisiyor);
  o.ag.saat.ilerlet(4000);
  o.k.gonderIlerleme("t", "Telefon", {.dosyaAdi = "a.jpg", .tamam = 9, .toplam = 4, .yedek = true});
  EXPECT_EQ(o.k.isler().deger().liste.size(), 1);
  EXPECT_FALSE(satir->bilgi);
  EXPECT_TRUE(satir->yedek);
  EXPECT_EQ(satir->tamam, 4) << "limited to the total";
  EXPECT_EQ(satir->ilerleme, 1.0);
  EXPECT_EQ(satir->dosyaAdi, "a.jpg");
  o.k.gonderIlerleme("t", "Telefon", {.bilgi = true, .tamam = 1, .toplam = 2});
  EXPECT_EQ(satir->tamam, 1) << "with a total even an information call sets the count";
  EXPECT_FALSE(satir->bilgi) << "once a file went, the row stays a file row";
  o.ag.saat.ilerlet(4999);
  EXPECT_EQ(satir->durum, AktarimDurum::calisiyor);
  o.ag.saat.ilerlet(1);
  EXPECT_EQ(satir->durum, AktarimDurum::tamamlandi);
  EXPECT_EQ(o.k.isler().deger().liste.size(), 1);
  o.ag.saat.ilerlet(500);
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  o.k.gonderIlerleme("t", "Telefon");
  ASSERT_EQ(o.k.isler().deger().liste.size(), 1);
  EXPECT_NE(o.k.isler().deger().liste.front(), satir);
  EXPECT_EQ(o.k.isler().deger().liste.front()->tamam, 1) << "a file call counts one";
  test::olaylariIsle(50);
  EXPECT_TRUE(o.log.kayitlar().deger().isEmpty()) << "send rows write no access-log entry";
}

TEST(AktarimKuyrugu, TopluGonderimSatiri) {
  KuyrukOrtami o;
  o.k.topluGonderimGuncelle(1.7, false, 3, 10);
  ASSERT_EQ(o.k.isler().deger().liste.size(), 1);
  const AktarimIsiPtr s = o.k.isler().deger().liste.front();
  EXPECT_EQ(s->ilerleme, 1.0);
  EXPECT_EQ(s->id, "");
  EXPECT_EQ(s->baslik, AppL10n::t("log_dosya_gonderme"));
  o.k.topluGonderimGuncelle(std::nullopt, false, 5, 10);
  EXPECT_EQ(s->tamam, 5);
  EXPECT_EQ(s->ilerleme, 1.0) << "no ratio keeps the last one";
  o.k.topluGonderimGuncelle(std::nullopt, false, 10, 10);
  EXPECT_EQ(s->durum, AktarimDurum::tamamlandi);
  EXPECT_EQ(s->tamam, 10);
  o.ag.saat.ilerlet(499);
  EXPECT_EQ(o.k.isler().deger().liste.size(), 1);
  o.ag.saat.ilerlet(1);
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  o.k.topluGonderimGuncelle(0.5, true, 1, 10); // finished without a row: nothing
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
}

TEST(AktarimKuyrugu, DurdurHepsiniKaldirirCalisanIsIptalTestindeBiter) {
  KuyrukOrtami o;
  o.k.ekle(AktarimKuyrugu::isYap("f", AktarimTuru::metaveri, AktarimYonu::indir, "F",
                                 [](AktarimIsiPtr) -> QCoro::Task<void> { throw std::runtime_error("bozuk"); }));
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A", 5)));
  o.k.ekle(AktarimKuyrugu::isYap("b", AktarimTuru::dosya, AktarimYonu::indir, "B", isi(o.iz, "B")));
  o.k.ekle(AktarimKuyrugu::isYap("c", AktarimTuru::dosya, AktarimYonu::indir, "C", isi(o.iz, "C")));
  EXPECT_EQ(o.bul("F")->durum, AktarimDurum::hata);
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::calisiyor);
  o.k.gonderIlerleme("p", "Peer");
  o.k.hepsiniDurdur();
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  o.ag.saat.ilerlet(20'000);
  EXPECT_EQ(o.iz, QStringList{"A"}) << "the running work ended at its cancel test; nothing else ran";
  EXPECT_FALSE(o.k.calisiyor());
  o.k.gonderIlerleme("p", "Peer");
  EXPECT_EQ(o.k.isler().deger().liste.size(), 1) << "a send after the stop makes a new row";
}

TEST(AktarimKuyrugu, DuraklatmaWifiBeklemeVeBaglanti) {
  KuyrukOrtami o;
  o.k.baslat(o.ag.okuyucu);
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A", 3)));
  o.k.ekle(AktarimKuyrugu::isYap("b", AktarimTuru::dosya, AktarimYonu::indir, "B", isi(o.iz, "B")));
  o.k.hepsiniDuraklat();
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::duraklatildi);
  EXPECT_EQ(o.bul("B")->durum, AktarimDurum::duraklatildi);
  o.ag.saat.ilerlet(5000); // the running work sees its cancel test; the loop leaves it paused
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::duraklatildi);
  EXPECT_FALSE(o.k.calisiyor());

  // A connectivity change to Wi-Fi does not resume paused jobs.
  o.ag.okuyucu->degistir({BaglantiTuru::wifi});
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::duraklatildi);

  // Without Wi-Fi the button holds everything; Wi-Fi coming back resumes held jobs.
  o.ag.okuyucu->degistir({BaglantiTuru::mobil});
  test::tamamla(o.k.hepsiniWifiBekle());
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::wifiBekliyor);
  EXPECT_EQ(o.bul("B")->durum, AktarimDurum::wifiBekliyor);
  o.ag.okuyucu->degistir({BaglantiTuru::ethernet});
  EXPECT_EQ(o.bul("A")->durum, AktarimDurum::calisiyor) << "a resumed job runs its work again from the start";
  EXPECT_EQ(o.iz, (QStringList{"A", "A"}));
  o.k.hepsiniDuraklat();
  o.ag.saat.ilerlet(1000);
  // With Wi-Fi present the button resumes paused and held jobs.
  test::tamamla(o.k.hepsiniWifiBekle());
  o.ag.saat.ilerlet(3 * 1000 + 450 + 1450);
  EXPECT_EQ(o.iz, (QStringList{"A", "A", "A", "B"}));
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
}

TEST(AktarimKuyrugu, AtanDinleyiciZamanlayicilariDurdurmaz) {
  KuyrukOrtami o;
  test::LogYakalayici loglar;
  int cagri = 0;
  auto abone = o.k.isler().dinle(nullptr, [&cagri](const AktarimIsleri &) {
    ++cagri;
    throw std::runtime_error("görünüm bozuldu");
  });
  o.k.gonderIlerleme("t", "Telefon");
  o.k.ekle(AktarimKuyrugu::isYap("a", AktarimTuru::dosya, AktarimYonu::indir, "A", isi(o.iz, "A")));
  // The stall check, the work's end, the 450 ms removal, the 5 s completion and the
  // 500 ms removal all publish from timers.
  o.ag.saat.ilerlet(10'000);
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
  EXPECT_FALSE(o.k.calisiyor());
  EXPECT_GE(loglar.say("AktarimKuyrugu: dinleyici hata: görünüm bozuldu"), 5);
  EXPECT_EQ(loglar.say("AktarimKuyrugu: dinleyici hata"), cagri);
  // The queue is still alive.
  o.k.ekle(AktarimKuyrugu::isYap("b", AktarimTuru::dosya, AktarimYonu::indir, "B", isi(o.iz, "B")));
  o.ag.saat.ilerlet(1450);
  EXPECT_EQ(o.iz, (QStringList{"A", "B"}));
  EXPECT_TRUE(o.k.isler().deger().liste.isEmpty());
}
