#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

QStringList *yakalanan = nullptr;
void yakala(QtMsgType, const QMessageLogContext &, const QString &m) {
  if (yakalanan)
    *yakalanan << m;
}

QCoro::Task<void> patlayan(bool *bitti) {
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
