#pragma once

// A private avahi-daemon for the tests that need a real one, where nothing of it reaches
// a real network or the machine's own daemon and bus. The test runs again, alone, in new
// network and mount namespaces (`unshare -n -m`, as root: the daemon hands its runtime
// folder to its own user, which a user namespace does not map, so without root the test
// is skipped with one line). There `OzelAvahi` brings up `lo` and the veth pair of
// ag_alani.h (kv0 10.77.1.1/24, kv1 10.77.1.2/24), mounts a tmpfs of the namespace on
// /run (the daemon's fixed pid and socket files), starts a system bus of its own
// (dbus-daemon with its own configuration; DBUS_SYSTEM_BUS_ADDRESS names it in this
// process, for the Avahi client library) and avahi-daemon on kv0 alone with its own
// configuration (no chroot, no dropping of root, no rlimits). Both die with the test's
// process; `~OzelAvahi` stops them by their process.
//
//   TEST(Takim, Ad) {
//     if (!avahiAlanindaMi()) { avahiAlanindaYenidenCalistir(); return; }
//     OzelAvahi avahi;
//     ASSERT_TRUE(avahi.calisiyor()) << avahi.gunluk().toStdString();
//     ... mDNS through the daemon, at agAlaniAdresi
//   }

#include "destek/ag_alani.h"
#include "destek/test_ortami.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace kavilo::test {

inline bool avahiAlanindaMi() { return qEnvironmentVariableIsSet("KAVILO_AVAHI_ALANI"); }

// Outside: the current test again inside its namespaces, or a skip naming what is missing.
inline void avahiAlanindaYenidenCalistir() {
  for (const char *program : {"avahi-daemon", "dbus-daemon", "unshare", "ip", "mount"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty() &&
        QStandardPaths::findExecutable(QString::fromLatin1(program), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
            .isEmpty())
      GTEST_SKIP() << program << " yok: gerçek avahi-daemon testi atlandı";
  if (getuid() != 0)
    GTEST_SKIP() << "root değil: avahi-daemon çalışma klasörünü kendi kullanıcısına verir, kullanıcı ad alanı "
                    "onu eşlemez; gerçek avahi-daemon testi atlandı";
  detail::alandaYenidenCalistir(
      {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")},
      QStringLiteral("KAVILO_AVAHI_ALANI"));
}

class OzelAvahi {
public:
  OzelAvahi() {
    if (!avahiAlanindaMi() || !klasor_.isValid())
      return;
    if (!detail::calistir(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"),
                                                   QStringLiteral("/run")},
                          &gunluk_) ||
        !agAlaniniKur()) {
      gunluk_ += QStringLiteral("ad alanı kurulamadı\n");
      return;
    }
    const QString veriYolu = klasor_.filePath(QStringLiteral("bus"));
    const QString adres = QStringLiteral("unix:path=") + veriYolu;
    yaz(QStringLiteral("bus.conf"),
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>system</type><listen>unix:path=%1</listen><auth>EXTERNAL</auth>\n"
                       "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                       "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n")
            .arg(veriYolu));
    yaz(QStringLiteral("avahi.conf"), QStringLiteral("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=kv0\n"
                                                     "enable-dbus=yes\n[publish]\npublish-hinfo=no\n"
                                                     "publish-workstation=no\n[rlimits]\n"));
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", adres.toUtf8());
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), adres);
    for (QProcess *p : {&bus_, &avahi_}) {
      p->setProcessChannelMode(QProcess::MergedChannels);
      p->setProcessEnvironment(ortam);
      // Neither outlives the test's process (a crash included).
      p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    // The bus prints its address once it listens; its socket file exists a moment earlier,
    // when a connection is still refused.
    bus_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + klasor_.filePath(QStringLiteral("bus.conf")),
                                               QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                               QStringLiteral("--print-address")});
    QString busCiktisi;
    if (!bekleKadar(
            [&] {
              busCiktisi += QString::fromUtf8(bus_.readAll());
              return busCiktisi.contains(adres) || bus_.state() == QProcess::NotRunning;
            },
            10000) ||
        !busCiktisi.contains(adres)) {
      gunluk_ += QStringLiteral("dbus-daemon başlamadı: ") + busCiktisi;
      return;
    }
    avahi_.start(QStringLiteral("avahi-daemon"),
                 {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"), QStringLiteral("--no-rlimits"),
                  QStringLiteral("--no-proc-title"), QStringLiteral("-f"), klasor_.filePath(QStringLiteral("avahi.conf"))});
    calisiyor_ = bekleKadar(
        [&] {
          gunluk_ += QString::fromUtf8(avahi_.readAll());
          return gunluk_.contains(QStringLiteral("Server startup complete")) || avahi_.state() == QProcess::NotRunning;
        },
        15000) &&
                 avahi_.state() == QProcess::Running;
  }
  ~OzelAvahi() {
    for (QProcess *p : {&avahi_, &bus_})
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
          p->kill();
          p->waitForFinished(5000);
        }
      }
  }
  OzelAvahi(const OzelAvahi &) = delete;
  OzelAvahi &operator=(const OzelAvahi &) = delete;

  bool calisiyor() const { return calisiyor_; }
  // What the daemon and the set-up said, for a failure's message.
  QString gunluk() { return gunluk_ + QString::fromUtf8(avahi_.readAll()); }
  // A folder of the test's own (removed with it).
  QString klasor() const { return klasor_.path(); }

private:
  void yaz(const QString &ad, const QString &metin) {
    QFile f(klasor_.filePath(ad));
    if (f.open(QIODevice::WriteOnly))
      f.write(metin.toUtf8());
  }

  QTemporaryDir klasor_;
  QProcess bus_, avahi_;
  QString gunluk_;
  bool calisiyor_ = false;
};

} // namespace kavilo::test
