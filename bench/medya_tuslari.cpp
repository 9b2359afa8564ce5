// A media key from the desktop to the owner of the keys: `dbus-send --print-reply` of
// PlayPause to "org.mpris.MediaPlayer2.kavilo" on a private session bus (dbus-daemon),
// through the program's MPRIS object and the media-keys service to the owner on top, until
// the reply is back; against a bare QtDBus object answering the same call on the same bus
// in the same process. The two alternate, 200 calls each (the fake clock moves 500 ms
// before each, so none is taken for a repeat); p50 and p95, aim p50 ≤ 1.3×.

#include "olay_dongusu.h"
#include "medya_tuslari_kanali.h"

#include "cekirdek/saat.h"
#include "servisler/medya/medya_tuslari_servisi.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kCagri = 200;

// The reference: PlayPause answered by a slot.
class YalinOynatici : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
public:
  int sayi = 0;
public slots:
  void PlayPause() { ++sayi; }
};

double yuzdelik(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[std::min(v.size() - 1, static_cast<std::size_t>(p * double(v.size())))];
}

// One `dbus-send --print-reply` on `adres` until it ends, the loop running; ms, or -1.
double cagir(const QString &adres, const QString &hedef) {
  QProcess p;
  QEventLoop dongu;
  QObject::connect(&p, &QProcess::finished, &dongu, &QEventLoop::quit);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral("dbus-send"),
          {QStringLiteral("--bus=") + adres, QStringLiteral("--print-reply"), QStringLiteral("--dest=") + hedef,
           QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("org.mpris.MediaPlayer2.Player.PlayPause")});
  QTimer::singleShot(10'000, &dongu, &QEventLoop::quit);
  dongu.exec();
  const double ms = t.nsecsElapsed() / 1e6;
  return p.state() == QProcess::NotRunning && p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  QTemporaryDir klasor;
  const QString adres = QStringLiteral("unix:path=") + klasor.filePath(QStringLiteral("veriyolu"));
  QProcess veriyolu;
  veriyolu.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--nopidfile"), QStringLiteral("--address=") + adres});
  if (!veriyolu.waitForStarted(5000)) {
    std::printf("medya tuşları: dbus-daemon başlamadı, ölçülmedi\n");
    return 0;
  }
  QDBusConnection bizimBag(QString{}), yalinBag(QString{});
  QElapsedTimer bekleme;
  bekleme.start();
  while (bekleme.elapsed() < 15'000) {
    bizimBag = QDBusConnection::connectToBus(adres, QStringLiteral("bench_bizim"));
    if (bizimBag.isConnected())
      break;
    QDBusConnection::disconnectFromBus(QStringLiteral("bench_bizim"));
    QThread::msleep(20);
  }
  yalinBag = QDBusConnection::connectToBus(adres, QStringLiteral("bench_yalin"));
  int kod = 0;
  {
    SahteSaat saat(1'700'000'000'000);
    SaatKapsami kapsam(saat);
    MedyaTuslariKanaliMpris kanal([] {}, bizimBag);
    MedyaTuslariServisi::ornek().kanalAyarla(&kanal);
    QObject sahip;
    int tuslar = 0;
    MedyaTuslariServisi::ornek().kaydol(&sahip, [&tuslar](const QString &) { ++tuslar; });
    YalinOynatici yalin;
    const bool yalinHazir =
        yalinBag.isConnected() && yalinBag.registerService(QStringLiteral("org.kavilo.yalin")) &&
        yalinBag.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &yalin, QDBusConnection::ExportAllSlots);
    bekleme.restart();
    while (bekleme.elapsed() < 15'000 &&
           !bizimBag.interface()->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.kavilo")).value())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!yalinHazir || !kanal.oynatici().kayitli()) {
      std::printf("medya tuşları: veri yolunda ad alınamadı, ölçülmedi\n");
      kod = 1;
    } else {
      std::vector<double> bizim, onlarin;
      for (int i = 0; i < kCagri; ++i) {
        saat.ilerlet(500);
        bizim.push_back(cagir(adres, QStringLiteral("org.mpris.MediaPlayer2.kavilo")));
        onlarin.push_back(cagir(adres, QStringLiteral("org.kavilo.yalin")));
      }
      if (std::count(bizim.begin(), bizim.end(), -1.0) || std::count(onlarin.begin(), onlarin.end(), -1.0) ||
          tuslar != kCagri || yalin.sayi != kCagri) {
        std::printf("medya tuşları: çağrılar eksik yanıtlandı (sahibe %d, yalın nesneye %d / %d)\n", tuslar,
                    yalin.sayi, kCagri);
        kod = 1;
      } else {
        std::printf("medya tuşu PlayPause (dbus-send, %d kez): sahibin işleyicisine p50 %.2f ms (p95 %.2f), yalın "
                    "QtDBus nesnesi p50 %.2f ms (p95 %.2f), oran %.2f× (hedef ≤ 1.3×)\n",
                    kCagri, yuzdelik(bizim, 0.5), yuzdelik(bizim, 0.95), yuzdelik(onlarin, 0.5),
                    yuzdelik(onlarin, 0.95), yuzdelik(bizim, 0.5) / yuzdelik(onlarin, 0.5));
      }
    }
    MedyaTuslariServisi::ornek().birak(&sahip);
    MedyaTuslariServisi::ornek().kanalAyarla(nullptr);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("bench_bizim"));
  QDBusConnection::disconnectFromBus(QStringLiteral("bench_yalin"));
  ::kill(static_cast<pid_t>(veriyolu.processId()), SIGTERM);
  veriyolu.waitForFinished(5000);
  return kod;
}

#include "medya_tuslari.moc"
