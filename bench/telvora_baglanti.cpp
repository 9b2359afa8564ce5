// A Chromecast session's connect and launch of the default media player against the
// same run's reference: castv2-client (the pinned npm package) doing the same, one after
// another, 30 times each, against one receiver on loopback over TLS (the tests' receiver,
// on the library's framing, in this process). Each time runs from the connect call to
// the launch's answer; the p50 of ours is printed beside castv2-client's. Aim: ≤ 1.5×.

#include "telvora/cast_logger.h"
#include "telvora/chromecast_session.h"

#include "telvora/test_alici.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace telvora;

namespace {

constexpr int kTur = 30;

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

QCoro::Task<std::vector<double>> bizimki(quint16 port) {
  std::vector<double> sureler;
  for (int i = 0; i < kTur; ++i) {
    ChromecastSession::Options o;
    o.proxyFactory = [] { return std::unique_ptr<MediaProxy>(); };
    ChromecastSession s(CastDevice("abc", "Salon", CastProtocol::chromecast, QHostAddress::LocalHost, port), o);
    QElapsedTimer t;
    t.start();
    co_await s.connect();
    sureler.push_back(double(t.nsecsElapsed()) / 1e6);
    co_await s.disconnect();
  }
  co_return sureler;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  CastLogger::setSink([](const QString &, const QString &) {});
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
      !QDir(QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI "/castv2-client")).exists()) {
    std::printf("connect + launch: node ya da castv2-client yok, ölçülmedi\n");
    return 0;
  }
  test::TestAlici alici;
  if (!alici.calisiyor()) {
    std::printf("connect + launch: test alıcısı başlamadı (%s), ölçülmedi\n", qPrintable(alici.neden()));
    return 1;
  }
  int kod = 0;
  std::vector<double> biz;
  auto is = [&]() -> QCoro::Task<void> {
    try {
      biz = co_await bizimki(alici.port());
    } catch (const std::exception &e) {
      std::printf("HATA: %s\n", e.what());
      kod = 1;
    }
    QCoreApplication::quit();
  }();
  uygulama.exec();
  if (kod)
    return kod;

  QProcess node;
  QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
  ortam.insert(QStringLiteral("NODE_PATH"), QStringLiteral(KAVILO_TELVORA_ALICI_MODULLERI));
  node.setProcessEnvironment(ortam);
  node.setProcessChannelMode(QProcess::MergedChannels);
  node.start(QStringLiteral("node"),
             {QStringLiteral(KAVILO_BENCH_KLASORU "/telvora_baslatma.js"), QStringLiteral("127.0.0.1"),
              QString::number(alici.port()), QString::number(kTur)});
  QObject::connect(&node, &QProcess::finished, &uygulama, &QCoreApplication::quit);
  QTimer::singleShot(120000, &uygulama, &QCoreApplication::quit);
  uygulama.exec();
  const QByteArray cikti = node.readAll();
  const QJsonArray dizi = QJsonDocument::fromJson(cikti.trimmed().split('\n').last()).array();
  if (dizi.size() != kTur) {
    std::printf("castv2-client ölçülemedi: %s\n", cikti.constData());
    return 1;
  }
  std::vector<double> onlar;
  for (const auto &v : dizi)
    onlar.push_back(v.toDouble());
  const double a = ortanca(biz), b = ortanca(onlar);
  std::printf("connect + launch (%d kez, p50): bizim %.2f ms, castv2-client %.2f ms, oran %.2f× (hedef ≤ 1.5×)\n", kTur,
              a, b, a / b);
  return 0;
}
