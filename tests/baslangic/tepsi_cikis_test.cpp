// The tray's exit in the real program: the process ends with exit code 0.

#include "baslangic/baslangic_yardimcisi.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;

TEST(TepsiCikisi, ProgramSifirKoduylaBiter) {
  QTemporaryDir ev;
  test::KaviloSureci k(ev.path(), test::bosPort());
  // The menu item is clicked as the tray would, shortly after the first frame.
  k.ortam().insert("KAVILO_TEPSI_TIKLAMASI", "cikis");
  k.baslat({}, ev.path());
  EXPECT_EQ(k.bitisiBekle(20000), 0) << k.cikti().toStdString();
  EXPECT_TRUE(k.cikti().contains("Kabuk: tepsiden çıkış.")) << k.cikti().toStdString();
}
