#include "cekirdek/saat.h"
#include "destek/test_ortami.h"

#include <gtest/gtest.h>

#include <optional>

#include <time.h>

using namespace kavilo;

TEST(SahteSaat, ZamanlayicilarSiraylaVeTekrarliAteslenir) {
  SahteSaat s(1000);
  QStringList olan;
  auto a = s.zamanlayiciYap();
  auto b = s.zamanlayiciYap();
  auto c = s.zamanlayiciYap();
  a->baslat(300, false, [&] { olan << QStringLiteral("a@%1").arg(s.simdiMs()); });
  b->baslat(100, true, [&] { olan << QStringLiteral("b@%1").arg(s.simdiMs()); });
  c->baslat(150, false, [&] { olan << QStringLiteral("c@%1").arg(s.simdiMs()); });
  c->durdur();
  s.ilerlet(250);
  EXPECT_EQ(olan, (QStringList{"b@1100", "b@1200"}));
  EXPECT_EQ(s.simdiMs(), 1250);
  s.ilerlet(50);
  // Due at the same instant: the timer that was started first fires first.
  EXPECT_EQ(olan.mid(2), (QStringList{"a@1300", "b@1300"}));
  EXPECT_TRUE(b->aktifMi());
  EXPECT_FALSE(a->aktifMi());
}

TEST(SahteSaat, GeriCagridaKurulanZamanlayiciAyniIlerletmedeAteslenir) {
  SahteSaat s(0);
  auto a = s.zamanlayiciYap();
  auto b = s.zamanlayiciYap();
  qint64 bZamani = -1;
  a->baslat(10, false, [&] { b->baslat(20, false, [&] { bZamani = s.simdiMs(); }); });
  s.ilerlet(100);
  EXPECT_EQ(bZamani, 30);
}

TEST(SahteSaat, SilinenZamanlayiciAteslenmez) {
  SahteSaat s(0);
  bool oldu = false;
  {
    auto a = s.zamanlayiciYap();
    a->baslat(10, false, [&] { oldu = true; });
  }
  s.ilerlet(100);
  EXPECT_FALSE(oldu);
  EXPECT_EQ(s.bekleyenSayisi(), 0);
}

// A timer that outlives its clock, idle when the clock goes (a process-wide service's,
// made under an earlier test's clock), never reaches the clock made after it, even one
// at the same address.
TEST(SahteSaat, SaatindenUzunYasayanZamanlayiciSonrakiSaateKarismaz) {
  std::optional<SahteSaat> s(std::in_place, 0);
  auto bekleyen = s->zamanlayiciYap();
  auto bos = s->zamanlayiciYap();
  bekleyen->baslat(10, false, [] {});
  s.reset();
  s.emplace(0);
  int atesler = 0;
  bos->baslat(10, false, [&] { ++atesler; });
  bekleyen->baslat(10, true, [&] { ++atesler; });
  EXPECT_FALSE(bos->aktifMi());
  EXPECT_FALSE(bekleyen->aktifMi());
  EXPECT_EQ(s->bekleyenSayisi(), 0);
  s->ilerlet(100);
  EXPECT_EQ(atesler, 0);
  bos.reset();
  bekleyen.reset();
  EXPECT_EQ(s->bekleyenSayisi(), 0);
}

namespace {
QCoro::Task<qint64> bekleyipZamaniVer(SahteSaat *s) {
  co_await bekle(5000);
  co_return s->simdiMs();
}
} // namespace

TEST(SahteSaat, BekleUyumadanIlerler) {
  SahteSaat s(0);
  SaatKapsami kapsam(s);
  auto gorev = bekleyipZamaniVer(&s);
  EXPECT_FALSE(gorev.isReady());
  s.ilerlet(4999);
  EXPECT_FALSE(gorev.isReady());
  s.ilerlet(1);
  ASSERT_TRUE(gorev.isReady());
  EXPECT_EQ(test::tamamla(std::move(gorev)), 5000);
}

TEST(Saat, GercekSaatBekler) {
  const qint64 once = saat().simdiMs();
  test::tamamla(bekle(20));
  EXPECT_GE(saat().simdiMs() - once, 15);
}

// The monotonic clock moves with ilerlet only; setting the wall clock leaves it and the
// timers alone. The system's one counts suspend (CLOCK_BOOTTIME) and never goes back.
TEST(SahteSaat, MonotonSaatDuvarSaatindenBagimsiz) {
  SahteSaat s;
  const qint64 m0 = s.monotonMs(), d0 = s.simdiMs();
  int atesler = 0;
  auto z = s.zamanlayiciYap();
  z->baslat(1000, false, [&] { ++atesler; });
  s.duvarSaatiAyarla(d0 - 3'600'000);
  EXPECT_EQ(s.monotonMs(), m0);
  s.ilerlet(999);
  EXPECT_EQ(atesler, 0);
  s.ilerlet(1);
  EXPECT_EQ(atesler, 1);
  EXPECT_EQ(s.monotonMs(), m0 + 1000);
  EXPECT_EQ(s.simdiMs(), d0 - 3'600'000 + 1000);

  Saat &gercek = saat();
  const qint64 a = gercek.monotonMs();
  timespec t{};
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &t), 0);
  EXPECT_NEAR(static_cast<double>(a), t.tv_sec * 1000.0 + t.tv_nsec / 1e6, 50.0);
  test::tamamla(bekle(20));
  EXPECT_GE(gercek.monotonMs() - a, 15);
}

// The cached local-time conversion gives toMSecsSinceEpoch's answer in zones with summer
// time (both turns, the repeated hour included), a half-hour summer shift, a half-hour
// offset and a zone that dropped summer time; and again after TZ changes back and forth.
TEST(TarihMs, YerelSaatDonusumuyleAyni) {
  const QByteArray eski = qgetenv("TZ");
  const bool vardi = qEnvironmentVariableIsSet("TZ");
  for (int tur = 0; tur < 2; ++tur)
    for (const char *tz : {"Europe/Berlin", "Australia/Lord_Howe", "Asia/Kolkata", "America/Sao_Paulo"}) {
      qputenv("TZ", tz);
      tzset();
      int yanlis = 0;
      // Every 7 min 13 s over 2018 and 2026, both around the turns of summer time.
      for (qint64 bas : {qint64(1'514'764'800), qint64(1'767'225'600)})
        for (qint64 s = bas; s < bas + 366 * 86'400; s += 433) {
          const QDateTime t = QDateTime::fromSecsSinceEpoch(s, Qt::LocalTime);
          yanlis += tarihMs(t) != t.toMSecsSinceEpoch();
        }
      EXPECT_EQ(yanlis, 0) << tz;
    }
  if (vardi)
    qputenv("TZ", eski);
  else
    qunsetenv("TZ");
  tzset();
  EXPECT_EQ(tarihMs(QDateTime()), QDateTime().toMSecsSinceEpoch());
  const QDateTime utc = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
  EXPECT_EQ(tarihMs(utc), 1'700'000'000'123);
}
