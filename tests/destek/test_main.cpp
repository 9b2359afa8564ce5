#include "platform/uygulama_klasorleri.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
