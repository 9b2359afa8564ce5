// The first DLNA renderer of a search in the casting tests' network (run under
// tests/destek/yayin_ad_alanlari.sh: gmediarender as "Test TV" in namespace B), against
// the same run's reference: a bare M-SEARCH of the same bytes out of A's interface, the
// first answer's LOCATION, and curl fetching that description. Rounds alternate, 40 of
// each; each runs from the first datagram sent to the device known (ours: its first list;
// the reference: curl done). The renderer waits a random time within the search's MX
// before it answers (here about 0, 0.5 or 1 s), which both sides meet alike: the means
// are compared, the medians printed beside them. Aim: ≤ 1.5×.

#include "telvora/cast_logger.h"
#include "telvora/dlna_discovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace telvora;
using namespace std::chrono_literals;

namespace {

constexpr int kTur = 40;

double ortalama(const std::vector<double> &v) {
  double t = 0;
  for (double x : v)
    t += x;
  return v.empty() ? -1 : t / double(v.size());
}

double ortanca(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// Ours: a fresh provider, until its first list holds a device.
double bizimTur() {
  DlnaDiscoveryProvider p;
  QElapsedTimer t;
  t.start();
  auto akis = p.startDiscovery(8s);
  double sure = -1;
  QEventLoop dongu;
  auto abone = akis->listen([&](const DeviceList &l) {
    if (!l.isEmpty() && sure < 0) {
      sure = double(t.nsecsElapsed()) / 1e6;
      dongu.quit();
    }
  });
  QTimer::singleShot(10000, &dongu, &QEventLoop::quit);
  dongu.exec();
  p.stopDiscovery();
  return sure;
}

// The reference: one datagram out of the interface, the first answer, curl.
double referansTur(const QNetworkInterface &arayuz) {
  QUdpSocket s;
  if (!s.bind(QHostAddress::AnyIPv4, 0))
    return -1;
  s.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  s.setMulticastInterface(arayuz);
  QElapsedTimer t;
  t.start();
  s.writeDatagram(SsdpMessage::mSearch(QStringLiteral("urn:schemas-upnp-org:device:MediaRenderer:1")),
                  QHostAddress(QStringLiteral("239.255.255.250")), 1900);
  QString konum;
  QEventLoop dongu;
  QObject::connect(&s, &QUdpSocket::readyRead, [&] {
    while (s.hasPendingDatagrams()) {
      const QString metin = QString::fromLatin1(s.receiveDatagram().data());
      const auto m = QRegularExpression(QStringLiteral("(?im)^LOCATION:\\s*(\\S+)")).match(metin);
      if (m.hasMatch() && konum.isEmpty()) {
        konum = m.captured(1);
        dongu.quit();
      }
    }
  });
  QTimer::singleShot(10000, &dongu, &QEventLoop::quit);
  dongu.exec();
  if (konum.isEmpty())
    return -1;
  QProcess curl;
  curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), QStringLiteral("/dev/null"), konum});
  if (!curl.waitForFinished(10000) || curl.exitCode() != 0)
    return -1;
  return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uygulama(argc, argv);
  CastLogger::setSink([](const QString &, const QString &) {});
  if (!qEnvironmentVariableIsSet("KAVILO_YAYIN_ALANI")) {
    std::printf("ilk DLNA cihazı: yayın ad alanlarının dışında, ölçülmedi (tests/destek/yayin_ad_alanlari.sh)\n");
    return 0;
  }
  const QNetworkInterface arayuz = QNetworkInterface::interfaceFromName(QStringLiteral("va"));
  std::vector<double> biz, ref;
  for (int i = 0; i < kTur; ++i) {
    biz.push_back(bizimTur());
    ref.push_back(referansTur(arayuz));
    if (qEnvironmentVariableIsSet("KAVILO_BENCH_AYRINTI"))
      std::printf("  tur %d: bizim %.1f ms, referans %.1f ms\n", i + 1, biz.back(), ref.back());
  }
  if (std::count(biz.begin(), biz.end(), -1.0) || std::count(ref.begin(), ref.end(), -1.0)) {
    std::printf("ilk DLNA cihazı: bir tur cihazı bulamadı\n");
    return 1;
  }
  const double a = ortalama(biz), b = ortalama(ref);
  std::printf("ilk DLNA cihazı (%d tur, ortalama): bizim %.1f ms, M-SEARCH + curl %.1f ms, oran %.2f× (hedef ≤ 1.5×); "
              "ortanca %.1f ms ve %.1f ms\n",
              kTur, a, b, a / b, ortanca(biz), ortanca(ref));
  return 0;
}
