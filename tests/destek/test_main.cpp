#include "cekirdek/sizinti_denetimi.h"
#include "platform/saat_dilimi.h"
#include "platform/uygulama_klasorleri.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
  kavilo::platform::yerelSaatDiliminiSabitle();
  // Widgets need a GUI application; without a display the tests draw offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // As the program does, for the in-app browser's web engine.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  ::testing::InitGoogleTest(&argc, argv);
  const int sonuc = RUN_ALL_TESTS();
  // Objects a test left to deleteLater go now: once the application object is gone
  // nothing would free them.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  kavilo::sizintiDenetle();
  return sonuc;
}
