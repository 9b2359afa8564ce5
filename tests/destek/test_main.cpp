#include "platform/uygulama_klasorleri.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  // Widgets need a GUI application; without a display the tests draw offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
