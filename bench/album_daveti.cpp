// An album invitation between two conversation services, each with its own signalling
// client, through kavilo-sunucu on loopback: from `albumDavetGonder` on A until B has
// stored the invitation's record (A → server → B), p50 and p99 over 200 invitations
// 30 ms apart (inside the pace conversation sends keep), against the bare relay round
// trip of a frame of the invitation's size between two WebSockets through the same
// server (as bench/sinyal_aktarma.cpp measures it). Aim: p50 ≤ 2×. The road commits two
// database writes (A's record, B's record), which the bare relay does not: beside it the
// bench prints one such write and the floor of relay plus two writes. Each round measures
// one invitation, one bare round trip and one write, so that all three see the same load.

#include "iletisim_cihazi.h"
#include "olay_dongusu.h"
#include "sinyal_yardimci.h"

#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/iletisim/iletisim_yollari.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/sql_baglantisi.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kDavet = 200, kIsinma = 20, kArayaMs = 30;
const QString kA = QStringLiteral("bench-a-album"), kB = QStringLiteral("bench-b-album");

// One device with the album invitation's record count.
struct DavetCihazi : bench::IletisimAygiti {
  using IletisimAygiti::IletisimAygiti;
  qint64 albumKayitSayisi() {
    return bench::tamamla(db.calistir([](vt::SqlBaglantisi &c) {
      return std::get<qint64>(
          *c.tekDeger(QStringLiteral("SELECT count(*) FROM \"iletisim_kayitlari\" WHERE \"tur\" = 'album'")));
    }));
  }
};

} // namespace

int main(int argc, char **argv) {
  // No keyring daemon is asked: the secret store keeps its file.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  QTemporaryDir ev;
  bench::evKur(ev);
  QCoreApplication uyg(argc, argv);
  QTemporaryDir d;
  const auto tls = bench_sinyal::sertifikaYap(d);
  QProcess sunucu;
  const QString url = bench_sinyal::sunucuBaslat(sunucu, d, tls, QStringLiteral("s.sqlite"));
  DavetCihazi a(kA, url, tls.first), b(kB, url, tls.first);
  a.esle(kB);
  b.esle(kA);
  bench::tamamla(a.istemci->baslat());
  bench::tamamla(b.istemci->baslat());
  if (!a.istemci->bagli() || !b.istemci->bagli()) {
    std::fprintf(stderr, "sinyal istemcileri bağlanmadı\n");
    return 1;
  }
  bench::tamamla(a.servis->baslat());
  bench::tamamla(b.servis->baslat());

  // The reference: two plain WebSockets through the same server, y sending each frame back.
  const QSslConfiguration istemciTls = bench_sinyal::istemciTls(tls.first);
  auto [x, y] = bench_sinyal::yankiCifti(url, istemciTls);

  // One invitation first, whose stored record gives the frame as it went, and the bare
  // relay's frame of that size.
  const auto davetEt = [&](int i) {
    const qint64 once = b.servis->degisimSayaci().deger();
    bench::tamamla(
        a.servis->albumDavetGonder(kB, QStringLiteral("Tatil %1").arg(100 + i), 1000 + i, 734'003'200, QString(), 128));
    return bench_sinyal::bekle([&] { return b.servis->degisimSayaci().deger() != once; }, 60'000);
  };
  if (!davetEt(0)) {
    std::fprintf(stderr, "ilk davet ulaşmadı\n");
    return 1;
  }
  IletisimSorgulari::IletisimSorgusu s;
  s.esCihazId = kB;
  const auto l = bench::tamamla(a.db.iletisim().iletisimSorgu(s));
  const IletisimKaydi &k = l.front();
  const QJsonObject mesaj{{QStringLiteral("asama"), QStringLiteral("iletisim_album_davet")},
                          {QStringLiteral("id"), k.id},
                          {QStringLiteral("grupId"), k.grupId},
                          {QStringLiteral("ad"), k.dosyaAdi},
                          {QStringLiteral("ogeSayisi"), 128},
                          {QStringLiteral("boyut"), k.boyut},
                          {QStringLiteral("zaman"), k.zaman.toMSecsSinceEpoch()},
                          {QStringLiteral("kimlik"), iletisim::Kimlik{QStringLiteral("Masa ") + kA, {}, {}}.json()}};
  const qint64 boyut = QJsonDocument(mesaj).toJson(QJsonDocument::Compact).size();
  const QString cerceve =
      QStringLiteral(R"({"tip":"webrtc_sinyal","hedefCihazId":"bench-y","veri":{"asama":"bench","d":"%1"}})")
          .arg(QString(int(std::max<qint64>(1, boyut - 20)), u'x'));

  // Each round: one invitation, one bare relay round trip, one committed write, so that the
  // three see the same load of the machine.
  std::vector<double> davet, yalin, yazimlar;
  const QDateTime t0 = QDateTime::currentDateTime();
  for (int i = 0; i < kDavet + kIsinma; ++i) {
    bench_sinyal::bekle([] { return false; }, kArayaMs);
    QElapsedTimer t;
    t.start();
    if (!davetEt(i + 1)) {
      std::fprintf(stderr, "davet ulaşmadı (%d)\n", i);
      return 1;
    }
    const double d = double(t.nsecsElapsed()) / 1000.0;

    bench_sinyal::bekle([] { return false; }, kArayaMs);
    bool geldi = false;
    auto baglanti = QObject::connect(x, &QWebSocket::textMessageReceived, [&geldi](const QString &) { geldi = true; });
    t.restart();
    x->sendTextMessage(cerceve);
    bench_sinyal::bekle([&] { return geldi; }, 10'000);
    QObject::disconnect(baglanti);
    const double r = double(t.nsecsElapsed()) / 1000.0;

    // One committed write of the same database, as each side makes one.
    const QString id = QStringLiteral("bench-yazim_%1_0").arg(i);
    auto c = IletisimKayitlariCompanion::insert(id, QStringLiteral("bench-z"), QStringLiteral("giden"), id.chopped(2),
                                                QStringLiteral("album"), QStringLiteral("gonderiliyor"), t0, t0);
    c.dosyaAdi = QStringLiteral("Tatil");
    t.restart();
    bench::tamamla(a.db.iletisim().iletisimYoksaEkle({c}));
    const double w = double(t.nsecsElapsed()) / 1000.0;
    if (i >= kIsinma) {
      davet.push_back(d);
      yalin.push_back(r);
      yazimlar.push_back(w);
    }
  }
  if (b.albumKayitSayisi() != kDavet + kIsinma + 1) {
    std::fprintf(stderr, "B'de %lld davet kaydı var, %d bekleniyordu\n", static_cast<long long>(b.albumKayitSayisi()),
                 kDavet + kIsinma + 1);
    return 1;
  }
  const double d50 = bench::yuzdelik(davet, 0.5), d99 = bench::yuzdelik(davet, 0.99);
  const double r50 = bench::yuzdelik(yalin, 0.5), r99 = bench::yuzdelik(yalin, 0.99);
  const double w50 = bench::yuzdelik(yazimlar, 0.5);
  std::printf("albüm daveti, A'da albumDavetGonder'den B'de kaydın oluşmasına (A kaydeder→sunucu→B kaydeder), "
              "%d davet × ~%lld B, %d ms arayla, her turda bir yalın aktarma ve bir yazımla yan yana\n",
              kDavet, static_cast<long long>(boyut), kArayaMs);
  std::printf("  davet         p50 %8.1f µs   p99 %8.1f µs\n", d50, d99);
  std::printf("  yalın aktarma p50 %8.1f µs   p99 %8.1f µs   (iki WebSocket, aynı sunucu, aynı boyut, gidiş-dönüş)\n",
              r50, r99);
  std::printf("  oran          p50 %.2f×   p99 %.2f×   (hedef: p50 ≤ 2×)\n", d50 / r50, d99 / r99);
  std::printf("  tek kayıt yazımı p50 %8.1f µs   taban: aktarma + 2 yazım p50 %8.1f µs   davet / taban %.2f×\n", w50,
              r50 + 2 * w50, d50 / (r50 + 2 * w50));
  x->close();
  y->close();
  a.servis.reset();
  b.servis.reset();
  bench::tamamla(a.istemci->durdur());
  bench::tamamla(b.istemci->durdur());
  sunucu.terminate();
  sunucu.waitForFinished(5000);
  return 0;
}
