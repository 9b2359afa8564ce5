// The sync schedule: the due rules as a table of local times, the stored words and
// minutes as they load, the choices surviving a reopened store, and the 300-second check
// driven by the fake clock and a fake connectivity reader.

#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/senkron/senkron_zamanlama_servisi.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kavilo;
using S = SenkronZamanlamaSikligi;

namespace {

// A local time on a day far from any daylight-saving change.
QDateTime yerel(int gun, int saat, int dakika) { return QDateTime(QDate(2026, 6, gun), QTime(saat, dakika)); }

} // namespace

TEST(SenkronZamanlamaBicim, TurGerekliMiTablosu) {
  struct Durum {
    const char *ad;
    S siklik;
    QTime saat;
    std::optional<QDateTime> son;
    QDateTime simdi;
    bool beklenen;
  };
  const QTime uc(3, 0);
  const Durum durumlar[] = {
      {"anlik: son tur yokken de tur yok", S::anlik, uc, std::nullopt, yerel(10, 12, 0), false},
      {"anlik: günler sonra da tur yok", S::anlik, uc, yerel(1, 0, 0), yerel(10, 12, 0), false},
      {"saatlik: son tur yok", S::saatlik, uc, std::nullopt, yerel(10, 12, 0), true},
      {"saatlik: 59 dakika", S::saatlik, uc, yerel(10, 11, 1), yerel(10, 12, 0), false},
      {"saatlik: tam bir saat", S::saatlik, uc, yerel(10, 11, 0), yerel(10, 12, 0), true},
      {"saatlik: gece yarısını aşan saat", S::saatlik, uc, yerel(10, 23, 30), yerel(11, 0, 30), true},
      {"gundeBir: son tur yok", S::gundeBir, uc, std::nullopt, yerel(10, 12, 0), true},
      {"gundeBir: 23 saat 59 dakika", S::gundeBir, uc, yerel(9, 12, 1), yerel(10, 12, 0), false},
      {"gundeBir: tam 24 saat", S::gundeBir, uc, yerel(9, 12, 0), yerel(10, 12, 0), true},
      {"gundeBir: takvim günü değişse de 24 saat dolmadı", S::gundeBir, uc, yerel(9, 23, 0), yerel(10, 1, 0), false},
      {"belirliSaat: 02:58 saatten önce", S::belirliSaat, uc, std::nullopt, yerel(10, 2, 58), false},
      {"belirliSaat: tam 03:00", S::belirliSaat, uc, std::nullopt, yerel(10, 3, 0), true},
      {"belirliSaat: 03:03 dün tur vardı", S::belirliSaat, uc, yerel(9, 3, 3), yerel(10, 3, 3), true},
      {"belirliSaat: aynı gün ikinci kontrol", S::belirliSaat, uc, yerel(10, 3, 3), yerel(10, 3, 8), false},
      {"belirliSaat: makine 03:00'te kapalıydı, 14:00", S::belirliSaat, uc, yerel(9, 3, 1), yerel(10, 14, 0), true},
      {"belirliSaat: bugün 01:00'de başka sıklıkla tur", S::belirliSaat, uc, yerel(10, 1, 0), yerel(10, 14, 0), false},
      {"belirliSaat: dünkü 23:59 turu bugünü saymaz", S::belirliSaat, QTime(0, 0), yerel(9, 23, 59), yerel(10, 0, 4),
       true},
      {"belirliSaat 23:59: 23:58 önce", S::belirliSaat, QTime(23, 59), std::nullopt, yerel(10, 23, 58), false},
      {"belirliSaat 23:59: 23:59 tur", S::belirliSaat, QTime(23, 59), yerel(9, 23, 59), yerel(10, 23, 59), true},
      {"saat geri alındı: gelecekteki son tur yok sayılır", S::saatlik, uc, QDateTime(QDate(2027, 6, 10), QTime(12, 0)),
       yerel(10, 12, 0), true},
      {"saat geri alındı: günde bir", S::gundeBir, uc, yerel(10, 12, 1), yerel(10, 12, 0), true},
      {"saat geri alındı: belirli saat bugün yine bir kez", S::belirliSaat, uc, yerel(10, 20, 0), yerel(10, 14, 0),
       true},
  };
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(senkron_zamanlama_bicim::turGerekliMi(d.siklik, d.saat, d.son, d.simdi), d.beklenen);
  }
}

TEST(SenkronZamanlamaBicim, KayitliKelimeVeDakikalar) {
  using namespace senkron_zamanlama_bicim;
  const std::pair<std::optional<QString>, S> kelimeler[] = {
      {std::nullopt, S::anlik},
      {QString("anlik"), S::anlik},
      {QString("saatlik"), S::saatlik},
      {QString("gundeBir"), S::gundeBir},
      {QString("belirliSaat"), S::belirliSaat},
      {QString("Saatlik"), S::anlik},
      {QString("gunde_bir"), S::anlik},
      {QString(""), S::anlik},
  };
  for (const auto &[kelime, beklenen] : kelimeler) {
    SCOPED_TRACE(kelime.value_or("<yok>").toStdString());
    EXPECT_EQ(siklikAdindan(kelime), beklenen);
    EXPECT_EQ(siklikAdindan(siklikAdi(beklenen)), beklenen); // the stored word reads back
  }
  const std::pair<std::optional<qint64>, QTime> dakikalar[] = {
      {std::nullopt, QTime(3, 0)}, {75, QTime(1, 15)}, {0, QTime(0, 0)},   {1439, QTime(23, 59)},
      {1440, QTime(3, 0)},         {-5, QTime(3, 0)},  {180, QTime(3, 0)},
  };
  for (const auto &[dakika, beklenen] : dakikalar) {
    SCOPED_TRACE(dakika.value_or(-999));
    EXPECT_EQ(saatDakikadan(dakika), beklenen);
  }
  EXPECT_EQ(dakikaSaatten(QTime(23, 59)), 1439);
  EXPECT_EQ(dakikaSaatten(QTime(1, 15)), 75);
}

namespace {

class SenkronZamanlamaTest : public ::testing::Test {
protected:
  // 02:53 local time, so that the checks fall at 02:58, 03:03, ...
  static qint64 baslangic() { return yerel(10, 2, 53).toMSecsSinceEpoch(); }

  test::GeciciEv ev;
  SahteSaat saat{baslangic()};
  SaatKapsami kapsam{saat};
  std::shared_ptr<test::SahteAgOkuyucu> okuyucu = std::make_shared<test::SahteAgOkuyucu>();
  std::unique_ptr<TercihDeposu> depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
  test::LogYakalayici log;
  int turSayisi = 0;
  // How the scheduled pass behaves: waits this long on the clock, then maybe fails.
  qint64 turBeklemesiMs = 0;
  bool turHatasi = false;

  void SetUp() override {
    AgBaglantiServisi::testIcinSifirla(okuyucu);
    SenkronZamanlamaServisi::testIcinSifirla();
    wifiAyarla(true);
  }
  void TearDown() override {
    SenkronZamanlamaServisi::testIcinSifirla();
    AgBaglantiServisi::testIcinSifirla();
  }

  void wifiAyarla(bool wifi) { okuyucu->turler = QList<BaglantiTuru>{wifi ? BaglantiTuru::wifi : BaglantiTuru::mobil}; }

  static QCoro::Task<void> tur(SenkronZamanlamaTest *t) {
    ++t->turSayisi;
    if (t->turBeklemesiMs > 0)
      co_await kavilo::bekle(t->turBeklemesiMs);
    if (t->turHatasi)
      throw std::runtime_error("veritabanı kilitli");
  }

  void baslat() {
    SenkronZamanlamaServisi::zamanlanmisTurKancasi = [this] { return tur(this); };
    test::tamamla(SenkronZamanlamaServisi::baslat(*depo));
  }

  // Moves the clock `n` checks forward and lets the passes that fell due finish.
  void kontroller(int n) {
    saat.ilerlet(n * SenkronZamanlamaServisi::kKontrolAraligiMs);
    test::olaylariIsle(50);
  }

  int tetikSatirlari(const QString &ag, const QString &siklik) {
    return log.say("SenkronZamanlamaServisi: zamanlanmış tur tetikleniyor (" + ag +
                   ", sıklık=SenkronZamanlamaSikligi." + siklik + ").");
  }
};

} // namespace

TEST_F(SenkronZamanlamaTest, VarsayilanlarlaHicTurYok) {
  baslat();
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSikligi().deger(), S::anlik);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSikligi().deger(), S::anlik);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), QTime(3, 0));
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSaat().deger(), QTime(3, 0));
  kontroller(12);
  wifiAyarla(false);
  kontroller(12);
  EXPECT_EQ(turSayisi, 0);
  EXPECT_EQ(log.say("zamanlanmış tur tetikleniyor"), 0);
  EXPECT_FALSE(SenkronZamanlamaServisi::wifiSonCalisma());
  EXPECT_FALSE(SenkronZamanlamaServisi::mobilSonCalisma());
}

// The choices, the times and the last passes come back from a reopened store, and the
// stored forms are the words and the minutes.
TEST_F(SenkronZamanlamaTest, DegerlerYenidenYuklenir) {
  baslat();
  int bildirim = 0;
  auto abone = SenkronZamanlamaServisi::wifiSikligi().dinle(nullptr, [&](const S &) { ++bildirim; });
  EXPECT_TRUE(test::tamamla(SenkronZamanlamaServisi::wifiSikligiDegistir(S::saatlik)));
  EXPECT_TRUE(test::tamamla(SenkronZamanlamaServisi::mobilSikligiDegistir(S::belirliSaat)));
  EXPECT_TRUE(test::tamamla(SenkronZamanlamaServisi::wifiSaatDegistir(QTime(23, 59, 30))));
  EXPECT_TRUE(test::tamamla(SenkronZamanlamaServisi::mobilSaatDegistir(QTime(0, 5))));
  EXPECT_FALSE(test::tamamla(SenkronZamanlamaServisi::mobilSaatDegistir(QTime())));
  EXPECT_EQ(bildirim, 1);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSaat().deger(), QTime(0, 5));
  test::tamamla(depo->tamsayiYaz("senkron_zamanlama_mobil_son_calisma", baslangic() - 1000));

  depo = std::make_unique<TercihDeposu>(ev.yol() + "/tercihler.json");
  EXPECT_EQ(depo->metin("senkron_zamanlama_wifi_siklik"), QString("saatlik"));
  EXPECT_EQ(depo->metin("senkron_zamanlama_mobil_siklik"), QString("belirliSaat"));
  EXPECT_EQ(depo->tamsayi("senkron_zamanlama_wifi_saat_dakika"), 1439);
  EXPECT_EQ(depo->tamsayi("senkron_zamanlama_mobil_saat_dakika"), 5);

  abone.birak();
  SenkronZamanlamaServisi::testIcinSifirla();
  baslat();
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSikligi().deger(), S::saatlik);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSikligi().deger(), S::belirliSaat);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), QTime(23, 59));
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSaat().deger(), QTime(0, 5));
  EXPECT_FALSE(SenkronZamanlamaServisi::wifiSonCalisma());
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSonCalisma(), baslangic() - 1000);
}

// Words an older or a damaged file holds load as the defaults; 75 minutes is 01:15.
TEST_F(SenkronZamanlamaTest, BozukKayitlarVarsayilanaDoner) {
  test::tamamla(depo->metinYaz("senkron_zamanlama_wifi_siklik", "hourly"));
  test::tamamla(depo->metinYaz("senkron_zamanlama_mobil_siklik", "gundeBir"));
  test::tamamla(depo->tamsayiYaz("senkron_zamanlama_wifi_saat_dakika", 75));
  test::tamamla(depo->tamsayiYaz("senkron_zamanlama_mobil_saat_dakika", 99999));
  baslat();
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSikligi().deger(), S::anlik);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSikligi().deger(), S::gundeBir);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSaat().deger(), QTime(1, 15));
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSaat().deger(), QTime(3, 0));
}

// Hourly on Wi-Fi with the last pass 54 minutes before start: the first check (59 min)
// does nothing, the second (64 min) runs one pass, recorded in the store.
TEST_F(SenkronZamanlamaTest, SaatlikWifi) {
  test::tamamla(depo->metinYaz("senkron_zamanlama_wifi_siklik", "saatlik"));
  test::tamamla(depo->tamsayiYaz("senkron_zamanlama_wifi_son_calisma", baslangic() - 54 * 60'000));
  baslat();
  kontroller(1);
  EXPECT_EQ(turSayisi, 0);
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 1; }));
  EXPECT_EQ(tetikSatirlari("wifi", "saatlik"), 1);
  const qint64 ikinci = baslangic() + 2 * SenkronZamanlamaServisi::kKontrolAraligiMs;
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSonCalisma(), ikinci);
  EXPECT_EQ(depo->tamsayi("senkron_zamanlama_wifi_son_calisma"), ikinci);
  kontroller(11); // 55 more minutes
  EXPECT_EQ(turSayisi, 1);
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 2; }));
  EXPECT_FALSE(SenkronZamanlamaServisi::mobilSonCalisma());
}

// At a set time of 03:00: nothing at 02:58, a pass at 03:03, nothing more that day, and
// the next day's pass at 03:03 again.
TEST_F(SenkronZamanlamaTest, BelirliSaatGundeBirKez) {
  test::tamamla(depo->metinYaz("senkron_zamanlama_wifi_siklik", "belirliSaat"));
  baslat();
  kontroller(1);
  EXPECT_EQ(turSayisi, 0);
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 1; }));
  kontroller(12 * 24 - 1); // up to 02:58 of the next day
  EXPECT_EQ(turSayisi, 1);
  EXPECT_EQ(tetikSatirlari("wifi", "belirliSaat"), 1);
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 2; }));
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(*SenkronZamanlamaServisi::wifiSonCalisma()), yerel(11, 3, 3));
}

// Moving to mobile data with a daily mobile schedule and no mobile pass yet runs a mobile
// pass at once; the Wi-Fi pass time stays as it was, and back on Wi-Fi nothing is due.
TEST_F(SenkronZamanlamaTest, AgDegisinceKendiSonTuru) {
  test::tamamla(depo->metinYaz("senkron_zamanlama_wifi_siklik", "saatlik"));
  test::tamamla(depo->metinYaz("senkron_zamanlama_mobil_siklik", "gundeBir"));
  baslat();
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 1; }));
  const auto wifiSon = SenkronZamanlamaServisi::wifiSonCalisma();
  ASSERT_TRUE(wifiSon);
  wifiAyarla(false);
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 2; }));
  EXPECT_EQ(tetikSatirlari("mobil", "gundeBir"), 1);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSonCalisma(), wifiSon);
  EXPECT_EQ(SenkronZamanlamaServisi::mobilSonCalisma(), *wifiSon + SenkronZamanlamaServisi::kKontrolAraligiMs);
  wifiAyarla(true);
  kontroller(1);
  wifiAyarla(false);
  kontroller(6);
  EXPECT_EQ(turSayisi, 2);
}

// A pass that is still running when the next check comes does not hold it up, and the
// pass's error is logged and ends that check only: the pass was recorded first, so it
// is not repeated before its hour.
TEST_F(SenkronZamanlamaTest, SurenVeHataVerenTur) {
  test::tamamla(depo->metinYaz("senkron_zamanlama_wifi_siklik", "saatlik"));
  turBeklemesiMs = 2 * SenkronZamanlamaServisi::kKontrolAraligiMs + 1000;
  turHatasi = true;
  baslat();
  kontroller(1);
  ASSERT_TRUE(test::bekleKadar([&] { return turSayisi == 1; }));
  kontroller(1);
  EXPECT_EQ(log.say("zamanlanmış tur başarısız"), 0);
  kontroller(2);
  ASSERT_TRUE(test::bekleKadar([&] { return log.say("zamanlanmış tur başarısız: veritabanı kilitli") == 1; }));
  EXPECT_EQ(turSayisi, 1);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSonCalisma(), baslangic() + SenkronZamanlamaServisi::kKontrolAraligiMs);

  // Without the backup trigger a due pass is still recorded.
  SenkronZamanlamaServisi::zamanlanmisTurKancasi = nullptr;
  kontroller(9);
  EXPECT_EQ(tetikSatirlari("wifi", "saatlik"), 2);
  EXPECT_EQ(turSayisi, 1);
  test::olaylariIsle(50);
  EXPECT_EQ(SenkronZamanlamaServisi::wifiSonCalisma(), baslangic() + 13 * SenkronZamanlamaServisi::kKontrolAraligiMs);
}
