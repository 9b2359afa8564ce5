/*
 * Support for tests that run the real program: it captures Qt log messages, talks to local TCP
 * ports and starts child processes. Waiting goes through bekleKadar with a time limit, and child
 * output is gathered in a member, so a search covers everything printed since the start. The log
 * capture keeps its lines and the replaced handler in file-level variables, so one
 * GunlukYakalayici may exist at a time; with a second, _onceki would point at _yakala itself.
 */
#include "baslangic/baslangic_yardimcisi.h"

#include <QDateTime>
#include <QMutex>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace kavilo::test {

namespace {
// Guards _satirlar, since Qt calls the message handler on whichever thread logs.
QMutex _kilit;
QStringList _satirlar;
QtMessageHandler _onceki = nullptr;

void _yakala(QtMsgType tur, const QMessageLogContext &baglam, const QString &mesaj) {
  {
    // The lock ends before the message is passed on. The mutex is not recursive, so a previous
    // handler that came back here would otherwise block.
    QMutexLocker k(&_kilit);
    _satirlar << mesaj;
  }
  if (_onceki)
    _onceki(tur, baglam, mesaj);
}
} // namespace

// Port 0 lets the system choose. The port is free again once this returns, so the caller should
// use it soon; 0 means that listening failed.
quint16 bosPort() {
  QTcpServer s;
  if (!s.listen(QHostAddress(QHostAddress::LocalHost), 0))
    return 0;
  return s.serverPort();
}

// Returns what the server sent until it closed the connection. Without a close in time the result
// is empty even if bytes arrived. The limit applies to connecting and to answering separately, so
// a call can take about twice ms.
std::optional<QByteArray> hamIstek(quint16 port, const QByteArray &bayt, int ms) {
  QTcpSocket s;
  s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  if (!bekleKadar([&] { return s.state() == QAbstractSocket::ConnectedState; }, ms))
    return std::nullopt;
  s.write(bayt);
  QByteArray gelen;
  const bool kapandi = bekleKadar(
      [&] {
        gelen += s.readAll();
        return s.state() == QAbstractSocket::UnconnectedState;
      },
      ms);
  gelen += s.readAll();
  if (!kapandi)
    return std::nullopt;
  return gelen;
}

GunlukYakalayici::GunlukYakalayici() {
  QMutexLocker k(&_kilit);
  _satirlar.clear();
  _onceki = qInstallMessageHandler(_yakala);
}

GunlukYakalayici::~GunlukYakalayici() { qInstallMessageHandler(_onceki); }

// Returns a copy, so the caller can walk through it while other threads go on logging.
QStringList GunlukYakalayici::satirlar() const {
  QMutexLocker k(&_kilit);
  return _satirlar;
}

bool GunlukYakalayici::iceriyor(const QString &parca) const {
  const QStringList l = satirlar();
  return std::any_of(l.begin(), l.end(), [&](const QString &s) { return s.contains(parca); });
}

KaviloSureci::KaviloSureci(const QString &ev, quint16 port) : ortam_(QProcessEnvironment::systemEnvironment()) {
  // Home, data and configuration folders all lead below ev, which keeps the child apart from the
  // user's own settings.
  ortam_.insert(QStringLiteral("HOME"), ev);
  ortam_.insert(QStringLiteral("XDG_DATA_HOME"), ev + QStringLiteral("/.local/share"));
  ortam_.insert(QStringLiteral("XDG_CONFIG_HOME"), ev + QStringLiteral("/.config"));
  ortam_.insert(QStringLiteral("KAVILO_TEKIL_PORT"), QString::number(port));
  // Lets the program run without a display.
  ortam_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  surec_.setProcessChannelMode(QProcess::MergedChannels);
}

// Keeps a test that ends early from leaving its child running.
KaviloSureci::~KaviloSureci() {
  if (surec_.state() != QProcess::NotRunning) {
    surec_.kill();
    surec_.waitForFinished(5000);
  }
}

void KaviloSureci::baslat(const QStringList &argumanlar, const QString &calismaKlasoru) {
  surec_.setProcessEnvironment(ortam_);
  surec_.setWorkingDirectory(calismaKlasoru);
  // Taken before the start, so gecenMs includes the time the process needs to come up.
  baslangicMs_ = QDateTime::currentMSecsSinceEpoch();
  surec_.start(kaviloProgrami(), argumanlar);
}

void KaviloSureci::bashIleBaslat(const QString &betik, const QString &calismaKlasoru) {
  surec_.setProcessEnvironment(ortam_);
  surec_.setWorkingDirectory(calismaKlasoru);
  baslangicMs_ = QDateTime::currentMSecsSinceEpoch();
  // Bash assigns the first argument after the script to $0, so the script can start the program as
  // "$0".
  surec_.start(QStringLiteral("bash"), {QStringLiteral("-c"), betik, kaviloProgrami()});
}

QString KaviloSureci::cikti() {
  // Each read empties the process buffer, hence the collecting. Decoding the whole collection
  // keeps a UTF-8 character intact when two reads split it.
  cikti_ += surec_.readAll();
  return QString::fromUtf8(cikti_);
}

bool KaviloSureci::bekle(const QString &parca, int ms) {
  return bekleKadar([&] { return cikti().contains(parca); }, ms);
}

std::optional<int> KaviloSureci::bitisiBekle(int ms) {
  if (!bekleKadar([&] { return surec_.state() == QProcess::NotRunning; }, ms))
    return std::nullopt;
  cikti();
  // A crash gives -1, which a normal Unix exit code cannot be; no value means that the process is
  // still running.
  if (surec_.exitStatus() != QProcess::NormalExit)
    return -1;
  return surec_.exitCode();
}

qint64 KaviloSureci::gecenMs() const { return QDateTime::currentMSecsSinceEpoch() - baslangicMs_; }

QString kaviloProgrami() { return QStringLiteral(KAVILO_PROGRAMI); }

namespace {

// Mode "dinle" accepts connections on the given port and reports each one and the bytes received.
// Any other mode first holds n connections to itself, two descriptors each, so n = 100 prints
// "hazir 200"; then it keeps connecting to the port, sends a line and closes. Linger with time 0
// turns that close into a reset. Output is flushed at once because the test waits for these lines
// through a pipe.
const char *const kYabanciBetik = R"py(
import resource, socket, struct, sys
mod, port = sys.argv[1], int(sys.argv[2])
def yaz(*a):
    print(*a, flush=True)
if mod == "dinle":
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(16)
    yaz("hazir")
    while True:
        c, _ = s.accept()
        yaz("baglanti")
        c.settimeout(3)
        try:
            while True:
                d = c.recv(65536)
                if not d:
                    break
                yaz("alindi", len(d))
        except OSError:
            pass
        c.close()
else:
    n = int(sys.argv[3])
    _, sert = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (sert, sert))
    l = socket.socket()
    l.bind(("127.0.0.1", 0))
    l.listen(4096)
    tut = []
    for _ in range(n):
        tut.append(socket.create_connection(l.getsockname()))
        tut.append(l.accept()[0])
    yaz("hazir", len(tut))
    k = 0
    while True:
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=1)
            c.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            c.send(b"QUIT\n")
            c.close()
        except OSError:
            pass
        k += 1
        if k % 500 == 0:
            yaz("dongu", k)
)py";

QString sistemPython() { return QStandardPaths::findExecutable(QStringLiteral("python3"), {"/usr/bin", "/bin"}); }

} // namespace

// An empty text means that nothing stands in the way. atla separates the reasons: true without
// root, false when a tool is absent.
QString YabanciKullanici::engel(bool &atla) {
  atla = ::getuid() != 0;
  if (atla)
    return QStringLiteral("başka bir kullanıcı olarak çalıştırmak için root gerekir");
  if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
    return QStringLiteral("setpriv yok (util-linux; scripts/bagimliliklari_kur.sh kurar)");
  if (sistemPython().isEmpty())
    return QStringLiteral("/usr/bin/python3 yok (scripts/bagimliliklari_kur.sh kurar)");
  return {};
}

YabanciKullanici::YabanciKullanici(const QStringList &argumanlar) {
  surec_.setProcessChannelMode(QProcess::MergedChannels);
  // setpriv changes user and group, drops the supplementary groups and then becomes Python. After
  // -c the given arguments start at sys.argv[1], where the script expects the mode.
  surec_.start(QStringLiteral("setpriv"),
               QStringList{QStringLiteral("--reuid=%1").arg(kUid), QStringLiteral("--regid=%1").arg(kUid),
                           QStringLiteral("--clear-groups"), sistemPython(), QStringLiteral("-c"),
                           QString::fromUtf8(kYabanciBetik)} +
                   argumanlar);
}

YabanciKullanici::~YabanciKullanici() {
  if (surec_.state() != QProcess::NotRunning) {
    surec_.kill();
    surec_.waitForFinished(5000);
  }
}

QString YabanciKullanici::cikti() {
  cikti_ += surec_.readAll();
  return QString::fromUtf8(cikti_);
}

bool YabanciKullanici::bekle(const QString &parca, int ms) {
  // An exit also ends the wait, so a helper that dies early does not use up the whole limit. The
  // second search then decides, and still finds text printed just before the exit.
  return bekleKadar([&] { return cikti().contains(parca) || surec_.state() == QProcess::NotRunning; }, ms) &&
         cikti().contains(parca);
}

} // namespace kavilo::test
