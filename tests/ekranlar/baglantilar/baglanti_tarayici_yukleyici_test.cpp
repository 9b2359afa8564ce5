#include "ekranlar/baglantilar/baglanti_tarayici_yukleyici.h"

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavilo;

namespace {

// Sets an environment variable for one scope ("" unsets it).
struct Ortam {
  QByteArray ad, eski;
  bool vardi;
  Ortam(const char *a, const QByteArray &deger) : ad(a), eski(qgetenv(a)), vardi(qEnvironmentVariableIsSet(a)) {
    if (deger.isEmpty())
      qunsetenv(a);
    else
      qputenv(a, deger);
  }
  ~Ortam() {
    if (vardi)
      qputenv(ad, eski);
    else
      qunsetenv(ad);
  }
};

} // namespace

// No module file: no browser; as root the engine's sandbox must have been turned off by
// the user, since the program never turns it off itself.
TEST(TarayiciYukleyici, Engeller) {
  {
    Ortam m("KAVILO_TARAYICI_MODULU", "/yok/kavilo_tarayici.so");
    EXPECT_FALSE(tarayiciEngeli().isEmpty());
  }
  QTemporaryFile modul;
  ASSERT_TRUE(modul.open());
  Ortam m("KAVILO_TARAYICI_MODULU", modul.fileName().toUtf8());
  Ortam d("QTWEBENGINE_DISABLE_SANDBOX", {});
  {
    Ortam f("QTWEBENGINE_CHROMIUM_FLAGS", {});
    EXPECT_EQ(tarayiciEngeli().isEmpty(), ::geteuid() != 0);
  }
  Ortam f("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
  EXPECT_TRUE(tarayiciEngeli().isEmpty());
}
