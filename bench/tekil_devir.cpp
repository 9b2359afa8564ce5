// Hand-off latency of a second start: how long `kavilo FILE --kisi NAME` takes from
// spawn to exit while a first copy runs, against the start of an empty Qt program
// (bench_bos_qt, bos_qt.cpp: it links Qt Widgets only, makes a QApplication and exits),
// both spawned the same way in the same run. The first copy runs on a port and home
// folder of its own.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString kaviloProgrami() {
#ifdef KAVILO_PROGRAMI
  return QStringLiteral(KAVILO_PROGRAMI);
#else
  return QCoreApplication::applicationDirPath() + QStringLiteral("/../host/kavilo");
#endif
}

quint16 bosPort() {
  QTcpServer s;
  return s.listen(QHostAddress(QHostAddress::LocalHost), 0) ? s.serverPort() : 0;
}

QByteArray istek(quint16 port, const QByteArray &satir) {
  QTcpSocket s;
  s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!s.waitForConnected(2000))
    return {};
  s.write(satir + '\n');
  QByteArray gelen;
  while (s.waitForReadyRead(4000))
    gelen += s.readAll();
  return gelen + s.readAll();
}

// Milliseconds from spawn to exit; negative when it failed or did not end.
double sure(const QString &program, const QStringList &argumanlar, const QProcessEnvironment &ortam,
            const QString &klasor) {
  QProcess p;
  p.setProcessEnvironment(ortam);
  p.setWorkingDirectory(klasor);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setStandardErrorFile(QProcess::nullDevice());
  QElapsedTimer t;
  t.start();
  p.start(program, argumanlar);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return -1;
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  const int tur = 15;

  QTemporaryDir ev;
  const quint16 port = bosPort();
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("HOME"), ev.path());
  ortam.insert(QStringLiteral("XDG_DATA_HOME"), ev.filePath(QStringLiteral(".local/share")));
  ortam.insert(QStringLiteral("XDG_CONFIG_HOME"), ev.filePath(QStringLiteral(".config")));
  ortam.insert(QStringLiteral("KAVILO_TEKIL_PORT"), QString::number(port));
  ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  {
    QFile f(ev.filePath(QStringLiteral("a.jpg")));
    if (!f.open(QIODevice::WriteOnly))
      return 1;
    f.write("x");
  }

  QProcess ilk;
  ilk.setProcessEnvironment(ortam);
  ilk.setWorkingDirectory(ev.path());
  ilk.setProcessChannelMode(QProcess::MergedChannels);
  ilk.start(kaviloProgrami(), {});
  QByteArray ilkCikti;
  QElapsedTimer hazir;
  hazir.start();
  while (!ilkCikti.contains("pencere gösterildi") && hazir.elapsed() < 20000) {
    if (!ilk.waitForReadyRead(500) && ilk.state() == QProcess::NotRunning)
      break;
    ilkCikti += ilk.readAll();
  }
  if (!ilkCikti.contains("pencere gösterildi")) {
    std::fprintf(stderr, "ilk kopya açılmadı (%s):\n%s\n", qPrintable(kaviloProgrami()), ilkCikti.constData());
    return 1;
  }

  const QString bosQt = QStringLiteral(BOS_QT_PROGRAMI);
  const QStringList devirArg{QStringLiteral("a.jpg"), QStringLiteral("--kisi"), QStringLiteral("Ali")};
  // One of each first, to warm the caches.
  sure(kaviloProgrami(), devirArg, ortam, ev.path());
  sure(bosQt, {}, ortam, ev.path());
  std::vector<double> devir, bos;
  for (int i = 0; i < tur; ++i) {
    const double d = sure(kaviloProgrami(), devirArg, ortam, ev.path());
    const double b = sure(bosQt, {}, ortam, ev.path());
    if (d < 0 || b < 0) {
      std::fprintf(stderr, "bir başlangıç başarısız oldu\n");
      return 1;
    }
    devir.push_back(d);
    bos.push_back(b);
    ilk.readAll(); // keep the first copy's log from filling the pipe
  }

  istek(port, "QUIT");
  ilk.waitForFinished(5000);

  const double md = medyan(devir), mb = medyan(bos);
  std::printf("tekil devir (ikinci başlangıç, başlatmadan çıkışa), %d tur, medyan:\n", tur);
  std::printf("  kavilo a.jpg --kisi Ali : %8.1f ms\n", md);
  std::printf("  boş Qt programı         : %8.1f ms\n", mb);
  std::printf("  oran (devir / boş Qt)   : %8.2f\n", mb > 0 ? md / mb : 0.0);
  return 0;
}
