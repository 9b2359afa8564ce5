/*
 * Drives the app lock service through start, departure, return, biometric prompt and password
 * check, over a preference file in a temporary home and a clock the tests move by hand. Settings
 * go straight into the store, `baslat` hands the service the loaded settings, and `arkaPlanaGecti`
 * and `onePlanaGeldi` stand for the window leaving and returning. The outcome is read from
 * `kilitli()`. The service is one shared instance, so state left by one test would reach the next
 * without `sifirla`.
 */
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/kullanici_dogrulayici.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/uygulama/uygulama_kilidi_servisi.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace kavilo;

namespace {

// A verifier that answers from a script and counts its prompts.
class SahteDogrulayici final : public KullaniciDogrulayici {
public:
  bool destek = true;
  bool yuz = false;
  // Used up in order, one for each prompt; once the script has run out, a further prompt is
  // refused.
  std::vector<Sonuc> cevaplar;
  int istem = 0;
  QCoro::Task<bool> destekleniyor() override { co_return destek; }
  QCoro::Task<bool> yuzVar() override { co_return yuz; }
  QCoro::Task<Sonuc> dogrula(QString) override {
    const Sonuc s = istem < static_cast<int>(cevaplar.size()) ? cevaplar[istem] : Sonuc{false, {}};
    ++istem;
    co_return s;
  }
};

class KilitTest : public ::testing::Test {
public: // the timing table's steps take the fixture

  // Declaration order matters here: the store's path needs the home, the settings are loaded from
  // the store, and the fake clock is in place before either is built.
  test::GeciciEv ev;
  SahteSaat s;
  SaatKapsami kapsam{s};
  std::unique_ptr<TercihDeposu> depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
  std::unique_ptr<AyarlarServisi> ayar = test::tamamla(AyarlarServisi::yukle(*depo));
  UygulamaKilidiServisi &k = UygulamaKilidiServisi::ornek();

  // Leaves setup finished and "Dogru123" as the password. Salt, round count and hash belong
  // together: changing one alone would make the right password fail.
  void SetUp() override {
    k.sifirla();
    test::tamamla(depo->mantiksalYaz("kurulum_tamam", true));
    const QString tuz = "00112233445566778899aabbccddeeff";
    test::tamamla(depo->metinYaz("sifre_tuz", tuz));
    test::tamamla(depo->tamsayiYaz("sifre_tur_sayisi", 1000));
    test::tamamla(depo->metinYaz("sifre_hash", AyarlarServisi::sifreTuret("Dogru123", tuz, 1000)));
  }
  // The shared service outlives this fixture's store and settings, so it is reset while they still
  // exist.
  void TearDown() override { k.sifirla(); }
  // Seconds away before a return locks: 0 locks on any return, -1 turns the lock off. Writing to
  // the store skips what `sureAyarla` does besides.
  void sure(qint64 sn) { test::tamamla(depo->tamsayiYaz("kilit_sure_sn", sn)); }
};

} // namespace

TEST_F(KilitTest, AyarYoksaKapaliVeBaslamadanVarsayilanlar) {
  EXPECT_EQ(k.sureSn(), -1);
  EXPECT_FALSE(k.biyometriAcik());
  EXPECT_FALSE(k.yerelSifreVar());
  EXPECT_FALSE(test::tamamla(k.sifreDogru("Dogru123"))); // before baslat
  test::tamamla(k.baslat(*ayar));
  EXPECT_EQ(k.sureSn(), -1);
  EXPECT_FALSE(k.etkin());
  EXPECT_FALSE(k.kilitli().deger());
  k.arkaPlanaGecti();
  s.ilerlet(3'600'000);
  k.onePlanaGeldi();
  EXPECT_FALSE(k.kilitli().deger());
  // Not a number reads as off.
  test::tamamla(depo->metinYaz("kilit_sure_sn", "abc"));
  EXPECT_EQ(k.sureSn(), -1);
}

TEST_F(KilitTest, BaslangictaKilit_KurulumVeSifreIster) {
  sure(60);
  test::tamamla(depo->mantiksalYaz("kurulum_tamam", false));
  test::tamamla(k.baslat(*ayar));
  EXPECT_FALSE(k.kilitli().deger()); // during setup never
  test::tamamla(depo->mantiksalYaz("kurulum_tamam", true));
  test::tamamla(k.baslat(*ayar));
  EXPECT_TRUE(k.kilitli().deger());
  // Unlocked by hand, so that a lock seen after the next `baslat` could only be a new one.
  k.kilidiAc();
  // No password stored (a reset kept the delay): a lock nothing could open never comes.
  test::tamamla(depo->sil("sifre_hash"));
  test::tamamla(k.baslat(*ayar));
  EXPECT_FALSE(k.kilitli().deger());
  k.arkaPlanaGecti();
  s.ilerlet(120'000);
  k.onePlanaGeldi();
  EXPECT_FALSE(k.kilitli().deger());
}

// The timing table of a return from the background.
TEST_F(KilitTest, DonusZamanlamasiTablosu) {
  struct Durum {
    const char *ad;
    int sureSn;
    std::function<void(KilitTest &)> adimlar;
    bool kilitli;
  };
  // Each row starts unlocked with its own delay; only its steps can lock.
  const Durum tablo[] = {
      {"60 sn, 59 999 ms uzakta", 60,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.s.ilerlet(59'999);
         t.k.onePlanaGeldi();
       },
       false},
      {"60 sn, 60 000 ms uzakta", 60,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.s.ilerlet(60'000);
         // The limit is inclusive: 60 000 ms away is enough for 60 s, 59 999 is not.
         t.k.onePlanaGeldi();
       },
       true},
      {"0 sn, hemen dönüş", 0,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.k.onePlanaGeldi();
       },
       true},
      {"küçült, gizle, dön: ilk ayrılış sayılır", 60,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.s.ilerlet(30'000);
         // Must not restart the count: from the first departure 60 s pass, from this one only 30,
         // which would not lock.
         t.k.arkaPlanaGecti();
         t.s.ilerlet(30'000);
         t.k.onePlanaGeldi();
       },
       true},
      {"ayrılışsız dönüş", 0, [](KilitTest &t) { t.k.onePlanaGeldi(); }, false},
      {"dönüş zamanı siler: ikinci dönüş kilitlemez", 0,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.k.onePlanaGeldi();
         t.k.kilidiAc();
         t.k.onePlanaGeldi();
       },
       false},
      {"duvar saati bir saat geri alındı", 60,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         t.s.duvarSaatiAyarla(t.s.simdiMs() - 3'600'000);
         // Ten seconds really pass, while the wall clock ends up 3590 s behind the departure.
         t.s.ilerlet(10'000);
         t.k.onePlanaGeldi();
       },
       false},
      {"duvar saati bir saat ileri alındı", 60,
       [](KilitTest &t) {
         t.k.arkaPlanaGecti();
         // By the wall clock this is an hour away and would lock; no time has really passed.
         t.s.duvarSaatiAyarla(t.s.simdiMs() + 3'600'000);
         t.k.onePlanaGeldi();
       },
       false},
  };
  for (const auto &d : tablo) {
    k.sifirla();
    sure(d.sureSn);
    test::tamamla(k.baslat(*ayar));
    // With a password stored and a delay of 0 or more `baslat` itself locks, which would hide the
    // result of the steps.
    k.kilidiAc();
    d.adimlar(*this);
    EXPECT_EQ(k.kilitli().deger(), d.kilitli) << d.ad;
  }
}

TEST_F(KilitTest, KilitliykenEksiBirKilidiAcarBiyometriyiKapatir) {
  sure(0);
  test::tamamla(depo->mantiksalYaz("kilit_biyometri", true));
  test::tamamla(k.baslat(*ayar));
  ASSERT_TRUE(k.kilitli().deger());
  int bildirim = 0;
  QObject baglam;
  // Counts changes only: a call on subscribing, or a repeated one on unlocking, would make it 2.
  auto abonelik = k.kilitli().dinle(&baglam, [&](const bool &) { ++bildirim; });
  test::tamamla(k.sureAyarla(-1));
  EXPECT_FALSE(k.kilitli().deger());
  EXPECT_EQ(bildirim, 1);
  EXPECT_EQ(depo->tamsayi("kilit_sure_sn"), -1);
  EXPECT_EQ(depo->mantiksal("kilit_biyometri"), false);
  EXPECT_FALSE(k.etkin());
}

// The platform's verifier answers not supported; a fake one drives the 800 ms guard.
TEST_F(KilitTest, DogrulayiciKorumasi800Ms) {
  test::tamamla(k.baslat(*ayar));
  EXPECT_FALSE(test::tamamla(k.biyometriDestekleniyor()));
  EXPECT_FALSE(test::tamamla(k.biyometriIleDogrula("x")));
  s.ilerlet(800);

  auto sahte = std::make_unique<SahteDogrulayici>();
  sahte->cevaplar = {{true, {}}, {false, {}}, {true, QStringLiteral("bozuk")}};
  // Ownership moves to the service; this pointer is kept to read the prompt count.
  SahteDogrulayici *d = sahte.get();
  k.dogrulayiciAyarla(std::move(sahte));
  // Written after `baslat` with no restart, yet the lock at the end of the test depends on it.
  sure(0);
  EXPECT_TRUE(test::tamamla(k.biyometriDestekleniyor()));
  EXPECT_TRUE(test::tamamla(k.biyometriIleDogrula("x")));
  // The prompt hid and showed the window: nothing recorded, nothing locks.
  EXPECT_TRUE(k.biyometriSuruyor());
  k.arkaPlanaGecti();
  k.onePlanaGeldi();
  EXPECT_FALSE(k.kilitli().deger());
  s.ilerlet(799);
  EXPECT_TRUE(k.biyometriSuruyor());
  s.ilerlet(1);
  EXPECT_FALSE(k.biyometriSuruyor());
  // The guard is over, but the departure made during it was dropped, so even a delay of 0 finds
  // nothing to count from.
  k.onePlanaGeldi();
  EXPECT_FALSE(k.kilitli().deger());
  // A refusal and an error are both false.
  EXPECT_FALSE(test::tamamla(k.biyometriIleDogrula("x")));
  // The scripted answer is true with an error text; the error outweighs the true.
  EXPECT_FALSE(test::tamamla(k.biyometriIleDogrula("x")));
  EXPECT_EQ(d->istem, 3);
  s.ilerlet(800);
  // After the guard a departure counts again.
  k.arkaPlanaGecti();
  k.onePlanaGeldi();
  EXPECT_TRUE(k.kilitli().deger());
}

TEST_F(KilitTest, SifreDenetimiFrendenGecer) {
  test::tamamla(k.baslat(*ayar));
  for (int i = 0; i < 6; ++i)
    test::tamamla(k.sifreDene("yanlis"));
  // After six wrong tries even the right password gets "wait"; 30 s later it is accepted.
  const auto d = test::tamamla(k.sifreDene("Dogru123"));
  EXPECT_EQ(d.durum, AyarlarServisi::SifreDenemesi::Durum::bekle);
  s.ilerlet(30'000);
  EXPECT_TRUE(test::tamamla(k.sifreDogru("Dogru123")));
  EXPECT_TRUE(test::tamamla(k.yerelSifreKaydet("Yeni1234")));
  // Saving a new password replaces the fixture's 1000 rounds with the service's own count.
  EXPECT_EQ(depo->tamsayi("sifre_tur_sayisi"), AyarlarServisi::kSifreTurSayisi);
}
