// The default sync folder without HOME: the home folder comes from the user database,
// never a folder relative to wherever the process runs.

#include "destek/test_ortami.h"
#include "servisler/ayarlar_servisi.h"

#include <QDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

using namespace kavilo;

TEST(EvKlasoru, HomeYokkenKullaniciKaydindan) {
  test::GeciciEv ev;
  EXPECT_EQ(AyarlarServisi::varsayilanEslesmeKoku(), ev.yol() + "/KAVILO");
  const QByteArray home = qgetenv("HOME");
  qunsetenv("HOME");
  const QString yol = AyarlarServisi::varsayilanEslesmeKoku();
  qputenv("HOME", home);
  EXPECT_TRUE(QDir::isAbsolutePath(yol)) << yol.toStdString();
  EXPECT_EQ(yol, QString::fromLocal8Bit(getpwuid(getuid())->pw_dir) + "/KAVILO");
}
