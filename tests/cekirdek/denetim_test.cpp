/*
 * Provokes failed checks and repeated messages, and reads what was logged. Each test swaps Qt's
 * message handler for one that appends to a shared list, which is emptied whenever a catcher is
 * made, so counts start from zero.
 */
#include "cekirdek/denetim.h"

#include <QtGlobal>
#include <gtest/gtest.h>

namespace {

using kavilo::birKezYaz;

QStringList &yakalananlar() {
  static QStringList l;
  return l;
}

void yakala(QtMsgType, const QMessageLogContext &, const QString &m) { yakalananlar() << m; }

struct MesajYakalayici {
  // Keeps the handler it replaces, so that the destructor can put it back and later tests log as
  // usual.
  QtMessageHandler onceki = qInstallMessageHandler(yakala);
  MesajYakalayici() { yakalananlar().clear(); }
  ~MesajYakalayici() { qInstallMessageHandler(onceki); }
};

int bolme(int a, int b) {
  // The action runs in this function, so `return -1` leaves before the division by zero.
  KAVILO_ASSERT(b != 0, return -1);
  return a / b;
}

TEST(Denetim, TutmayanKosulBirSatirYazarVeEylemiCalistirir) {
  MesajYakalayici y;
  EXPECT_EQ(bolme(6, 3), 2);
  EXPECT_TRUE(yakalananlar().isEmpty());
  EXPECT_EQ(bolme(6, 0), -1);
  ASSERT_EQ(yakalananlar().size(), 1);
  EXPECT_TRUE(yakalananlar().front().startsWith(QStringLiteral("Denetim: ")));
  EXPECT_TRUE(yakalananlar().front().contains(QStringLiteral("denetim_test.cpp:")));
  EXPECT_TRUE(yakalananlar().front().contains(QStringLiteral("b != 0")));
}

TEST(Denetim, DongudeAtlamaIcinDeKullanilir) {
  MesajYakalayici y;
  int toplam = 0;
  for (int i : {1, -2, 3}) {
    // `continue` has to reach this loop, so the macro cannot wrap its action in a loop of its own;
    // -2 is skipped and 1 + 3 gives 4.
    KAVILO_ASSERT(i > 0, continue);
    toplam += i;
  }
  EXPECT_EQ(toplam, 4);
  EXPECT_EQ(yakalananlar().size(), 1);
}

TEST(Denetim, BirKezYazAyniAnahtarIcinBirKezYazar) {
  // Keys are remembered across calls, so an earlier use could otherwise silence the first write.
  kavilo::birKezleriUnut();
  MesajYakalayici y;
  EXPECT_TRUE(birKezYaz(QStringLiteral("deneme-anahtari"), QStringLiteral("Deneme: yok")));
  EXPECT_FALSE(birKezYaz(QStringLiteral("deneme-anahtari"), QStringLiteral("Deneme: yok")));
  EXPECT_TRUE(birKezYaz(QStringLiteral("Deneme: başka satır")));
  EXPECT_EQ(yakalananlar(), (QStringList{QStringLiteral("Deneme: yok"), QStringLiteral("Deneme: başka satır")}));
  // Forgotten: each key writes once more, then is quiet again.
  kavilo::birKezleriUnut();
  EXPECT_TRUE(birKezYaz(QStringLiteral("deneme-anahtari"), QStringLiteral("Deneme: yok")));
  EXPECT_FALSE(birKezYaz(QStringLiteral("deneme-anahtari"), QStringLiteral("Deneme: yok")));
  EXPECT_EQ(yakalananlar().size(), 3);
}

} // namespace
