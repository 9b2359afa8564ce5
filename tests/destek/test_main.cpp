#include "platform/saat_dilimi.h"
#include "platform/uygulama_klasorleri.h"

#include <QApplication>

#include <gtest/gtest.h>

// Leak checking (sanitizer builds): OpenSSL keeps per-thread state on the worker pool's
// threads until the process ends; GLib's own constructor (run by _dl_init when GStreamer
// is opened) allocates 16 KiB that is reported as lost in every process that opens it.
extern "C" const char *__lsan_default_suppressions() { return "leak:libcrypto.so\nleak:libglib-2.0.so\n"; }

int main(int argc, char **argv) {
  kavilo::platform::yerelSaatDiliminiSabitle();
  // Widgets need a GUI application; without a display the tests draw offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication uygulama(argc, argv);
  kavilo::uygulamaKimliginiAyarla();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
