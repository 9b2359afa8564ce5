/*
 * Brings up two processes in a chain where each step needs the one before: the bus prints its
 * address, that address goes into the mock's environment and into a named connection, and the
 * fixture is ready once the mock owns the notification name. Tests then read recorded calls and
 * broadcast signals through that connection. Tear-down closes the connection first and stops the
 * bus last.
 */
#pragma once

// A private session bus (dbus-daemon) with python3-dbusmock's notification_daemon
// template as the freedesktop notification server, started and stopped by the test:
// the calls it took (GetCalls) and signals it broadcasts (EmitSignal). `hazir()` is
// false when the tools are missing.

#include "destek/test_ortami.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace kavilo::test {

inline const QString kBildirimYolu = QStringLiteral("/org/freedesktop/Notifications");

class OzelBildirimSunucusu {
public:
  explicit OzelBildirimSunucusu(const QString &yetenekler) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/dbus-daemon")))
      return;
    // Without forking, the daemon stays this QProcess's own child, so the destructor can stop it;
    // descriptor 1 is stdout, from which the address is read below.
    otobus_.start(QStringLiteral("/usr/bin/dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!otobus_.waitForStarted(10'000) || !bekleKadar([&] { return otobus_.canReadLine(); }, 20'000))
      return;
    adres_ = QString::fromUtf8(otobus_.readLine()).trimmed();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), adres_);
    sahte_.setProcessEnvironment(env);
    sahte_.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                  QStringLiteral("--template"), QStringLiteral("notification_daemon"), QStringLiteral("-p"),
                  QStringLiteral("{\"capabilities\": \"%1\"}").arg(yetenekler)});
    if (!sahte_.waitForStarted(10'000))
      return;
    // The address doubles as the connection's name, which keeps it apart from Qt's shared session
    // bus connection.
    baglanti_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(adres_, adres_));
    // A started python process may not have claimed its name yet, so readiness waits up to 30
    // seconds for the registration.
    hazir_ = baglanti_->isConnected() &&
             bekleKadar(
                 [&] {
                   return baglanti_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));
                 },
                 30'000);
  }
  ~OzelBildirimSunucusu() {
    if (baglanti_) {
      // Copied first, since disconnectFromBus needs the name after the object is gone.
      const QString ad = baglanti_->name();
      baglanti_.reset();
      QDBusConnection::disconnectFromBus(ad);
    }
    // The mock goes before the bus it is connected to; each gets five seconds to end by itself
    // before it is killed.
    for (QProcess *p : {&sahte_, &otobus_})
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
          p->kill();
          p->waitForFinished(5000);
        }
      }
  }
  bool hazir() const { return hazir_; }
  // Call only when hazir() is true: after an early return in the constructor the pointer is null.
  // The same holds for cagrilar() and yayinla().
  QDBusConnection baglanti() const { return *baglanti_; }

  struct Cagri {
    QString ad;
    QVariantList arguments;
  };
  // The calls the server took so far.
  std::vector<Cagri> cagrilar() {
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), kBildirimYolu,
                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
    const QDBusMessage r = baglanti_->call(m);
    std::vector<Cagri> l;
    if (r.arguments().isEmpty())
      return l;
    // The reply is read as an array of (time, name, array of variants). Reads must follow that
    // order, so the time is taken out even though it is then dropped.
    const QDBusArgument a = r.arguments().constFirst().value<QDBusArgument>();
    a.beginArray();
    while (!a.atEnd()) {
      Cagri c;
      qulonglong zaman = 0;
      a.beginStructure();
      a >> zaman >> c.ad;
      a.beginArray();
      while (!a.atEnd()) {
        QDBusVariant v;
        a >> v;
        c.arguments << v.variant();
      }
      a.endArray();
      a.endStructure();
      l.push_back(c);
    }
    a.endArray();
    return l;
  }
  std::vector<Cagri> notifyCagrilari() {
    std::vector<Cagri> l;
    for (const Cagri &c : cagrilar())
      if (c.ad == u"Notify")
        l.push_back(c);
    return l;
  }
  // Broadcasts a signal of the server's interface.
  void yayinla(const QString &ad, const QString &imza, const QVariantList &degerler) {
    QVariantList av;
    for (const QVariant &d : degerler)
      av << QVariant::fromValue(QDBusVariant(d));
    QDBusMessage m =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"), kBildirimYolu,
                                       QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
    // The signature in imza must match degerler in order and type, for example "us" for an
    // unsigned integer and a string.
    m << QStringLiteral("org.freedesktop.Notifications") << ad << imza << QVariant::fromValue(av);
    baglanti_->call(m);
  }

private:
  QProcess otobus_, sahte_;
  QString adres_;
  std::unique_ptr<QDBusConnection> baglanti_;
  bool hazir_ = false;
};

} // namespace kavilo::test
