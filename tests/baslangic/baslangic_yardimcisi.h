#pragma once

// Helpers of the start-up tests: free loopback ports, raw requests over loopback, a
// captured log, and a started kavilo program with its own home and port.

#include "destek/test_ortami.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace kavilo::test {

// A loopback port that was free a moment ago.
quint16 bosPort();

// Sends `bayt` to 127.0.0.1:`port` and collects the answer until the server closes;
// none when the connection fails or stays open for `ms`.
std::optional<QByteArray> hamIstek(quint16 port, const QByteArray &bayt, int ms = 5000);

// The log lines written while it lives (they still reach the previous handler).
class GunlukYakalayici {
public:
  GunlukYakalayici();
  ~GunlukYakalayici();
  QStringList satirlar() const;
  bool iceriyor(const QString &parca) const;
};

// The kavilo program started with a home folder of its own and a test port.
class KaviloSureci {
public:
  // `ev` is the home folder (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME go below it).
  KaviloSureci(const QString &ev, quint16 port);
  ~KaviloSureci(); // kills a program still running

  QProcessEnvironment &ortam() { return ortam_; }
  void baslat(const QStringList &argumanlar, const QString &calismaKlasoru);
  // Runs the program through bash with `betik` ("$0" is the program).
  void bashIleBaslat(const QString &betik, const QString &calismaKlasoru);
  // Waits until its output holds `parca`.
  bool bekle(const QString &parca, int ms = 15000);
  // Waits until it ends; its exit code, or none when it is still running after `ms`.
  std::optional<int> bitisiBekle(int ms = 15000);
  QString cikti();
  qint64 gecenMs() const;

private:
  QProcess surec_;
  QProcessEnvironment ortam_;
  QByteArray cikti_;
  qint64 baslangicMs_ = 0;
};

// The path of the built program.
QString kaviloProgrami();

// Another user of the machine: a python3 helper run as uid and gid 65534 through
// setpriv, in one of two modes (the test must run as root):
//   "dinle PORT"      listens on 127.0.0.1:PORT, writes "hazir", then for every
//                     connection "baglanti" and "alindi N" for each N bytes it receives;
//   "sel PORT N"      holds N loopback connections of its own (2·N sockets), writes
//                     "hazir", then connects to PORT in a loop, each time sending
//                     "QUIT\n" and resetting, writing "dongu K" every 500 rounds.
class YabanciKullanici {
public:
  static constexpr uint kUid = 65534;
  // Why it cannot run here, or "" when it can. Without root the tests skip; setpriv and
  // python3 come with the install script, so their absence fails.
  static QString engel(bool &atla);
  explicit YabanciKullanici(const QStringList &argumanlar);
  ~YabanciKullanici(); // kills it
  bool bekle(const QString &parca, int ms = 20000);
  QString cikti();

private:
  QProcess surec_;
  QByteArray cikti_;
};

} // namespace kavilo::test

// In a test body: skips when the machine cannot run a second user id at all, fails when
// it should and cannot.
#define YABANCI_GEREKIR()                                                                                              \
  do {                                                                                                                 \
    bool atla = false;                                                                                                 \
    const QString engel = test::YabanciKullanici::engel(atla);                                                         \
    if (atla)                                                                                                          \
      GTEST_SKIP() << engel.toStdString();                                                                             \
    ASSERT_TRUE(engel.isEmpty()) << engel.toStdString();                                                               \
  } while (false)
