// 1,000 desktop notifications through our notifier (`MasaustuBildirimci::bildir`, each
// awaited until the server's id is back and kept for its actions) against bare
// `QDBusInterface` Notify calls with the same arguments, both to python3-dbusmock's
// notification_daemon on a private session bus (dbus-daemon). The two alternate in
// rounds of 100 so a loaded machine weighs on both alike; total time, aim ≤ 1.2×.

#include "olay_dongusu.h"

#include "platform/masaustu_bildirimci.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <cstdio>

using namespace kavilo;
using namespace kavilo::bench;
using namespace Qt::StringLiterals;

namespace {

// Has to be a multiple of kTur: the timed loop in main steps by whole rounds, so 1000 gives ten,
// while 1050 would send 1100 and fail the count check at the end.
constexpr int kToplam = 1000;
constexpr int kTur = 100;

// Asks with SIGTERM first and kills only after five seconds without an exit. The state check has
// to come first: a process that is not running has id 0, and kill(0, …) would signal this
// benchmark's own process group.
void durdur(QProcess &p) {
  if (p.state() == QProcess::NotRunning)
    return;
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(5000);
  }
}

// Sends one round strictly in sequence: each notification goes out only after the previous one's
// answer, as in yalinTur. `b` is held by reference across the suspensions, so it must outlive the
// task.
QCoro::Task<int> bizimTur(MasaustuBildirimci &b, int bas) {
  int tamam = 0;
  for (int i = 0; i < kTur; ++i) {
    MasaustuBildirimci::Bildirim n;
    n.baslik = u"@veli · Fotoğraf"_s;
    n.govde = u"tatil_%1.jpg"_s.arg(bas + i);
    n.payload = u"iletisim:B"_s;
    n.sessiz = true;
    auto g = b.bildir(std::move(n));
    const std::optional<uint> id = co_await std::move(g);
    // An empty result adds 0, so a lost notification shows up as a shortfall in main.
    tamam += id.has_value();
  }
  co_return tamam;
}

// QDBusInterface::call blocks until the reply, so here too a single call is in flight. An error
// reply or an id of 0 is not counted.
int yalinTur(QDBusInterface &arayuz, int bas) {
  int tamam = 0;
  for (int i = 0; i < kTur; ++i) {
    const QVariantMap ipuclari{{u"desktop-entry"_s, u"kavilo"_s}, {u"suppress-sound"_s, true}};
    const QDBusReply<uint> r =
        arayuz.call(u"Notify"_s, u"KAVILO"_s, uint(0), u"kavilo"_s, u"@veli · Fotoğraf"_s,
                    u"tatil_%1.jpg"_s.arg(bas + i), QStringList{u"default"_s, QString()}, ipuclari, int(-1));
    tamam += r.isValid() && r.value() != 0;
  }
  return tamam;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir klasor;
  const QString adres = u"unix:path="_s + klasor.filePath(u"veriyolu"_s);
  QProcess veriyolu, sunucu;
  veriyolu.start(u"dbus-daemon"_s,
                 {u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--address="_s + adres});
  if (!veriyolu.waitForStarted(5000)) {
    std::printf("bildirimler: dbus-daemon başlamadı, ölçülmedi\n");
    return 0;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, adres);
  sunucu.setProcessEnvironment(env);
  sunucu.start(u"/usr/bin/python3"_s, {u"-m"_s, u"dbusmock"_s, u"--session"_s, u"--template"_s, u"notification_daemon"_s,
                              u"-p"_s, u"{\"capabilities\": \"body actions\"}"_s});
  QDBusConnection bag(QString{});
  QElapsedTimer bekleme;
  bekleme.start();
  // waitForStarted only tells that the process was spawned, not that its socket is listening yet,
  // hence the retries.
  while (bekleme.elapsed() < 15'000) {
    bag = QDBusConnection::connectToBus(adres, u"bench_bildirim"_s);
    if (bag.isConnected())
      break;
    // The failed attempt must give up its name, or the next connectToBus would get the same dead
    // connection back.
    QDBusConnection::disconnectFromBus(u"bench_bildirim"_s);
    QThread::msleep(20);
  }
  bekleme.restart();
  // isConnected comes first because a connection that failed has no bus interface to ask.
  while (bag.isConnected() && bekleme.elapsed() < 30'000 &&
         !bag.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s).value())
    QThread::msleep(20);
  // Becomes 1 only when replies are missing; a ratio over the target is printed but does not fail
  // the run.
  int kod = 0;
  if (!bag.isConnected() || !bag.interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s).value()) {
    std::printf("bildirimler: python3-dbusmock bildirim sunucusu başlamadı, ölçülmedi\n");
  } else {
    MasaustuBildirimci bizim(bag);
    QDBusInterface yalin(u"org.freedesktop.Notifications"_s, u"/org/freedesktop/Notifications"_s,
                         u"org.freedesktop.Notifications"_s, bag);
    // Warm-up: the capability question and the first calls of each side.
    tamamla(bizimTur(bizim, -kTur), "bildirim");
    yalinTur(yalin, -kTur);
    qint64 bizimNs = 0, yalinNs = 0;
    int bizimTamam = 0, yalinTamam = 0;
    // `bas` runs 0, 100, … 900 and numbers the file names, so both sides send the same text in a
    // round; the warm-up used -100 to -1.
    for (int bas = 0; bas < kToplam; bas += kTur) {
      QElapsedTimer t;
      t.start();
      bizimTamam += tamamla(bizimTur(bizim, bas), "bildirim");
      bizimNs += t.nsecsElapsed();
      t.restart();
      yalinTamam += yalinTur(yalin, bas);
      yalinNs += t.nsecsElapsed();
    }
    if (bizimTamam != kToplam || yalinTamam != kToplam) {
      std::printf("bildirimler: yanıtlar eksik (bizim %d, yalın %d / %d)\n", bizimTamam, yalinTamam, kToplam);
      kod = 1;
    } else {
      std::printf("masaüstü bildirimi (%d kez, dbusmock sunucusuna): bildirimcimiz %.1f ms (%.3f ms/bildirim), yalın "
                  "QDBusInterface Notify %.1f ms (%.3f ms/bildirim), oran %.2f× (hedef ≤ 1.2×); izlenen %d\n",
                  kToplam, bizimNs / 1e6, bizimNs / 1e6 / kToplam, yalinNs / 1e6, yalinNs / 1e6 / kToplam,
                  double(bizimNs) / double(yalinNs), bizim.izlenenSayisi());
    }
  }
  // Torn down in reverse order of starting, so the notification server still has its bus when it
  // is told to stop.
  QDBusConnection::disconnectFromBus(u"bench_bildirim"_s);
  durdur(sunucu);
  durdur(veriyolu);
  return kod;
}
