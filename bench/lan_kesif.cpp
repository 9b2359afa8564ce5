// LAN discovery over loopback, two real instances of the service (A on 127.0.0.62, B on
// 127.0.0.63, each sending its beacon to the other).
//
// 1. From A's start of advertising (a new beacon socket and its first beacon) to B's
//    published list that holds A, the median of many rounds. The reference, in the same
//    run, is the socket floor: a new UDP socket bound on 127.0.0.64 sending the same
//    bytes to a plain socket on 127.0.0.65, until the receiver has read them.
// 2. The CPU time of the process while both instances advertise and listen for
//    KAVILO_BENCH_BOSTA_SN seconds (10 unless set), beside an event loop with nothing in
//    it for the same time, each as a share of one core.

#include "olay_dongusu.h"
#include "servisler/lan_ag/lan_kesif_isareti.h"
#include "servisler/lan_ag/lan_kesif_servisi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kTur = 200;

double medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double islemciMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

LanKesifServisi::Ayarlar ayar(const char *adres, const char *hedef) {
  LanKesifServisi::Ayarlar a;
  a.adres = QHostAddress(QString::fromLatin1(adres));
  a.hedefler << QHostAddress(QString::fromLatin1(hedef));
  return a;
}

// Runs the loop for `ms` and gives the CPU milliseconds the process used meanwhile.
double bostaIslemci(int ms) {
  const double once = islemciMs();
  QEventLoop d;
  QTimer::singleShot(ms, &d, &QEventLoop::quit);
  d.exec();
  return islemciMs() - once;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);

  LanKesifServisi a(ayar("127.0.0.62", "127.0.0.63"));
  LanKesifServisi b(ayar("127.0.0.63", "127.0.0.62"));
  bool listede = false;
  const Abonelik abonelik = b.cihazlarAkisi().dinle(nullptr, [&](const QList<KesifCihaz> &l) {
    for (const KesifCihaz &c : l)
      listede = listede || c.id == u"cihaz-a";
  });
  bench::tamamla(b.taramaBaslat());
  if (!b.dinliyorMu()) {
    std::fprintf(stderr, "127.0.0.63:%d dinlenemiyor\n", int(lan_kesif::kIsaretPortu));
    return 1;
  }

  std::vector<double> bizim, taban;
  const QByteArray isaret = lan_kesif::isaretYaz(QStringLiteral("cihaz-a"), QStringLiteral("A"));
  QUdpSocket alici;
  if (!alici.bind(QHostAddress(QStringLiteral("127.0.0.65")), lan_kesif::kIsaretPortu))
    return 1;
  for (int tur = 0; tur < kTur; ++tur) {
    // Ours: B starts empty, A starts advertising.
    bench::tamamla(b.yenidenTara());
    listede = false;
    QElapsedTimer t;
    t.start();
    bench::tamamla(a.yayinBaslat(QStringLiteral("A"), QStringLiteral("cihaz-a")));
    while (!listede)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    bizim.push_back(t.nsecsElapsed() / 1e3);
    bench::tamamla(a.yayinDurdur());

    // The floor: a new socket, one datagram, read on the other side.
    bool geldi = false;
    const auto baglanti = QObject::connect(&alici, &QUdpSocket::readyRead, [&] {
      while (alici.hasPendingDatagrams())
        geldi = alici.receiveDatagram().data() == isaret || geldi;
    });
    QElapsedTimer r;
    r.start();
    QUdpSocket gonderen;
    gonderen.bind(QHostAddress(QStringLiteral("127.0.0.64")), 0,
                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
    gonderen.writeDatagram(isaret, QHostAddress(QStringLiteral("127.0.0.65")), lan_kesif::kIsaretPortu);
    while (!geldi)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    taban.push_back(r.nsecsElapsed() / 1e3);
    QObject::disconnect(baglanti);
  }
  const double m = medyan(bizim), mt = medyan(taban);
  std::printf("ilk işaretten B'nin listesine (%d tur, medyan): %.1f µs; soket tabanı (yeni soket, bir datagram, "
              "okunana dek) %.1f µs; oran %.2f\n",
              kTur, m, mt, m / mt);

  bool sayiOk = false;
  int saniye = qEnvironmentVariableIntValue("KAVILO_BENCH_BOSTA_SN", &sayiOk);
  if (!sayiOk || saniye <= 0)
    saniye = 10;
  const double bos = bostaIslemci(saniye * 1000);
  bench::tamamla(b.yayinBaslat(QStringLiteral("B"), QStringLiteral("cihaz-b")));
  bench::tamamla(a.yayinBaslat(QStringLiteral("A"), QStringLiteral("cihaz-a")));
  bench::tamamla(a.taramaBaslat());
  const double iki = bostaIslemci(saniye * 1000);
  std::printf("boşta %d s, iki örnek yayında ve dinlemede: işlemci %.1f ms (%.3f%% çekirdek); boş olay döngüsü "
              "%.1f ms (%.3f%%); fark %.1f ms\n",
              saniye, iki, iki / (saniye * 10.0), bos, bos / (saniye * 10.0), iki - bos);
  return a.anlikCihazlar().isEmpty() || b.anlikCihazlar().isEmpty() ? 1 : 0;
}
