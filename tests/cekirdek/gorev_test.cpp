/*
 * Runs coroutines in the background, on worker threads and under a limit, and checks how their
 * results and exceptions come back. The helper tasks wait on the real clock, so test::tamamla and
 * test::bekleKadar are used to see them through. Shared counters record how many tasks overlap.
 */
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace kavilo;

namespace {

// Null except while a test collects lines; the handler drops messages then.
QStringList *yakalanan = nullptr;
void yakala(QtMsgType, const QMessageLogContext &, const QString &m) {
  if (yakalanan)
    *yakalanan << m;
}

// Tasks under way now and the most at once (file-wide: a task left running after a
// failure may still touch them).
int gSuren = 0, gEnCok = 0;

QCoro::Task<int> gecikmeli(int deger, int ms) {
  gEnCok = std::max(gEnCok, ++gSuren);
  co_await bekle(ms);
  // Lowered before the throw, so a failing task also leaves the count balanced.
  --gSuren;
  if (deger < 0)
    throw std::runtime_error("eksi");
  co_return deger * 10;
}

QCoro::Task<void> patlayan(bool *bitti) {
  // Suspends first, so the exception comes from a resumed coroutine and not from the starting call
  // itself.
  co_await bekle(1);
  *bitti = true;
  throw std::runtime_error("bozuldu");
}

} // namespace

TEST(Gorev, ArkaPlandaBaslatHatayiTekSatirYazar) {
  QStringList satirlar;
  yakalanan = &satirlar;
  auto onceki = qInstallMessageHandler(yakala);
  bool bitti = false;
  arkaPlandaBaslat(patlayan(&bitti), QStringLiteral("Deneme"));
  EXPECT_TRUE(test::bekleKadar([&] { return !satirlar.isEmpty(); }));
  qInstallMessageHandler(onceki);
  yakalanan = nullptr;
  EXPECT_TRUE(bitti);
  ASSERT_EQ(satirlar.size(), 1);
  EXPECT_TRUE(satirlar[0].startsWith(QStringLiteral("Deneme: "))) << satirlar[0].toStdString();
  EXPECT_TRUE(satirlar[0].contains(QStringLiteral("bozuldu")));
}

TEST(Gorev, IsciyeVerBaskaIsParcacigindaCalisirSonucuVeHatayiGetirir) {
  QThread *ui = QThread::currentThread();
  auto sonuc = test::tamamla(isciyeVer([ui] { return QThread::currentThread() != ui; }));
  EXPECT_TRUE(sonuc);
  EXPECT_THROW(test::tamamla(isciyeVer([]() -> int { throw std::runtime_error("x"); })), std::runtime_error);
  EXPECT_THROW(test::tamamla(isciyeVer([] { throw std::runtime_error("x"); })), std::runtime_error);
}

// Tasks that end out of order are answered in order, never more than the bound at once
// (at least one); a failure comes back after the tasks before it.
TEST(Gorev, SinirliSiraylaSirayiVeSiniriKorur) {
  // The short waits at odd places end before the long ones beside them, so finishing order differs
  // from the order asked for.
  const std::vector<int> sureler{30, 1, 20, 1, 10, 1, 5};
  // A limit of 0 acts as 1, and a limit of 20 is capped by the seven tasks there are.
  const struct {
    std::size_t enFazla;
    int beklenenEnCok;
  } durumlar[] = {{3, 3}, {1, 1}, {0, 1}, {20, 7}};
  for (const auto &d : durumlar) {
    SCOPED_TRACE(d.enFazla);
    gEnCok = 0;
    const std::vector<int> sonuc = test::tamamla(sinirliSirayla<int>(
        sureler.size(), d.enFazla, [&sureler](std::size_t i) { return gecikmeli(int(i), sureler[i]); }));
    EXPECT_EQ(sonuc, (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(gEnCok, d.beklenenEnCok);
  }
  // With a limit of 2, tasks 0 and 1 start; taking result 0 admits 2, and taking result 1 admits
  // 3. The turn of 2 then throws, so 4 and 5 never start.
  std::vector<std::size_t> baslayanlar;
  EXPECT_THROW(test::tamamla(sinirliSirayla<int>(6, 2,
                                                 [&baslayanlar](std::size_t i) {
                                                   baslayanlar.push_back(i);
                                                   return gecikmeli(i == 2 ? -1 : int(i), 1);
                                                 })),
               std::runtime_error);
  EXPECT_EQ(baslayanlar, (std::vector<std::size_t>{0, 1, 2, 3})) << "none started past the failure's turn";
  // Task 3 may still be waiting when the failure is thrown; letting it end keeps its count out of
  // later tests.
  EXPECT_TRUE(test::bekleKadar([] { return gSuren == 0; }));
}
