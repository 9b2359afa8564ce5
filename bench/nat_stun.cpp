// Round trips of "stun_istek" to kavilo-sunucu's UDP port (started on a free one with
// --hiz-siniri-yok, so the per-source limit does not stop one client), one after
// another, beside the same client's round trips to a bare QUdpSocket echo on a thread
// of this process (the same request, echoed as it came). The aim is at most 1.5× the
// echo: the server's answer must cost little beyond the loopback round trip itself.
//
//   bench_nat_stun [gidiş-dönüş sayısı]

#include "sinyal_yardimci.h"

#include <QHostAddress>
#include <QThread>
#include <QUdpSocket>

#include <atomic>

namespace {

// Sends `n` requests one after another to `port`, each after the previous answer: µs a round trip.
double _gidisDonus(quint16 port, int n) {
  QUdpSocket s;
  s.bind(QHostAddress::LocalHost, 0);
  const QByteArray istek = R"({"tip":"stun_istek"})";
  char tampon[600];
  QElapsedTimer t;
  t.start();
  for (int i = 0; i < n; ++i) {
    s.writeDatagram(istek, QHostAddress::LocalHost, port);
    if (!s.waitForReadyRead(2000)) {
      std::fprintf(stderr, "yanıt gelmedi (%d. istek)\n", i);
      std::exit(1);
    }
    s.readDatagram(tampon, sizeof tampon);
  }
  return double(t.nsecsElapsed()) / 1000.0 / n;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication uyg(argc, argv);
  const int n = argc > 1 ? std::max(100, QByteArray(argv[1]).toInt()) : 20000;
  QTemporaryDir d;
  const auto sertifikalar = bench_sinyal::sertifikaYap(d);
  // A UDP port free at the time of asking.
  quint16 udp = 0;
  {
    QUdpSocket bos;
    bos.bind(QHostAddress::LocalHost, 0);
    udp = bos.localPort();
  }
  QProcess sunucu;
  bench_sinyal::sunucuBaslat(sunucu, d, sertifikalar, QStringLiteral("stun.sqlite"),
                             {QStringLiteral("--udp-port"), QString::number(udp), QStringLiteral("--hiz-siniri-yok")});

  // The reference: an echo on a thread of its own.
  std::atomic<quint16> yankiPortu{0};
  std::atomic<bool> dur{false};
  QThread *yanki = QThread::create([&] {
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    yankiPortu = s.localPort();
    char tampon[600];
    while (!dur) {
      if (!s.waitForReadyRead(100))
        continue;
      while (s.hasPendingDatagrams()) {
        QHostAddress a;
        quint16 p = 0;
        const qint64 boy = s.readDatagram(tampon, sizeof tampon, &a, &p);
        s.writeDatagram(tampon, boy, a, p);
      }
    }
  });
  yanki->start();
  bench_sinyal::bekle([&] { return yankiPortu != 0; });
  // Warm-up of both, then the runs.
  _gidisDonus(udp, 200);
  _gidisDonus(yankiPortu, 200);
  const double sunucuUs = _gidisDonus(udp, n);
  const double yankiUs = _gidisDonus(yankiPortu, n);
  dur = true;
  yanki->wait();
  delete yanki;
  sunucu.terminate();
  sunucu.waitForFinished(5000);
  std::printf("stun_istek gidiş-dönüş: %.1f µs; çıplak QUdpSocket yankısı: %.1f µs → %.2f× (hedef ≤ 1.5×), %d kez\n",
              sunucuUs, yankiUs, sunucuUs / yankiUs, n);
  return 0;
}
