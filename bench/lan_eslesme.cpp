// Pairing and reachability over loopback, real instances of our code on both sides.
//
// 1. A pairing by code without the user's time: a real LAN service (A, 127.0.2.220,
//    its approvals answered at once) and the pairing client (B, 127.0.2.221): a new code,
//    the request, the stored row, the servers' new token set, the answer. The median of
//    many rounds, beside the floor measured in the same run: a bare TCP connect to a
//    plain listener on 127.0.2.222 and one JSON line there and back.
// 2. `tumunuSorgula` of 20 paired devices (8 answering on a real sync server, 6 whose
//    listener never answers, 6 where nothing listens), beside one query of a single
//    silent device, the largest wait of them all (the probe's 3 s): queries run side by
//    side, so the ratio stays near 1, not near the sum.

#include "cekirdek/lan_tel_sifreleme.h"
#include "olay_dongusu.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/lan/lan_soket.h"
#include "servisler/lan/tcp_cerceve_okuyucu.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/lan_ag/lan_eslesme_istemcisi.h"
#include "servisler/lan_ag/lan_eslesme_sunucusu.h"
#include "servisler/yedek/baglanti_sorgu_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavilo;

namespace {

constexpr int kTur = 60;

double medyan(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct AdresKapsami {
  explicit AdresKapsami(const char *ip) { qputenv("KAVILO_LAN_ADRESI", ip); }
  ~AdresKapsami() { qunsetenv("KAVILO_LAN_ADRESI"); }
};

QCoro::Task<double> ciplakTur(QString ip) {
  QElapsedTimer t;
  t.start();
  QTcpSocket s;
  QCoro::Task<void> b = lanPortunaBaglan(s, ip, 34801, 5000);
  co_await std::move(b);
  TcpCerceveOkuyucu o(&s);
  tcpJsonGonder(s, lan_eslesme::pairingRequestQr(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("123456"), 0));
  QCoro::Task<std::optional<QJsonObject>> okuma = o.oku(5000);
  co_await std::move(okuma);
  co_return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir ev;
  bench::evKur(ev);

  // ---- 1. The pairing round trip
  Veritabani db(ev.path() + QStringLiteral("/a.sqlite"));
  TercihDeposu depo(ev.path() + QStringLiteral("/tercihler.json"));
  AyarlarServisi ayarlar(depo);
  LanAgServisi *a = nullptr;
  {
    AdresKapsami k("127.0.2.220");
    LanKesifServisi::Ayarlar kesif;
    kesif.adres = QHostAddress(QStringLiteral("127.0.2.220"));
    kesif.hedefler = {QHostAddress(QStringLiteral("127.0.2.254"))};
    a = new LanAgServisi(kesif);
    LanAgBaglantilari b;
    b.kuyrukKancalari = false;
    b.medyaPortu = 0;
    bench::tamamla(a->baslat(QStringLiteral("A"), QString(32, u'a'), db, &ayarlar, b));
  }
  if (!a->eslesmeSunucusu()) {
    std::fprintf(stderr, "127.0.2.220:34801 dinlenemiyor\n");
    return 1;
  }
  QObject baglam;
  const Abonelik onay =
      a->lanEslesmeOnayIstekleri().dinle(&baglam, [](const LanEslesmeOnayIstegi &i) { i.yanit->tamamla(true); });
  // The floor: a listener that answers one line with one line.
  QTcpServer duz;
  if (!duz.listen(QHostAddress(QStringLiteral("127.0.2.222")), 34801)) {
    std::fprintf(stderr, "127.0.2.222:34801 dinlenemiyor\n");
    return 1;
  }
  QObject::connect(&duz, &QTcpServer::newConnection, [&] {
    QTcpSocket *s = duz.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
      if (s->canReadLine()) {
        s->readAll();
        s->write(lan_eslesme::pairingRejected(QStringLiteral("x")) + '\n');
        s->disconnectFromHost();
      }
    });
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
  });

  std::vector<double> bizim, taban;
  int basarisiz = 0;
  {
    AdresKapsami k("127.0.2.221");
    for (int i = 0; i < kTur; ++i) {
      QElapsedTimer t;
      t.start();
      const auto qr = bench::tamamla(a->eslesmeSunucusu()->qrEslesmeVerisiUret());
      const EslesmeSonucu r = bench::tamamla(LanEslesmeIstemcisi::eslesKod(
          QStringLiteral("B"), QStringLiteral("%1").arg(i, 32, 16, QChar(u'0')), 0, QStringLiteral("127.0.2.220"),
          qr ? qr->qrKod : QString()));
      bizim.push_back(t.nsecsElapsed() / 1e6);
      basarisiz += r.basarili ? 0 : 1;
      taban.push_back(bench::tamamla(ciplakTur(QStringLiteral("127.0.2.222"))));
    }
  }
  const double e = medyan(bizim), c = medyan(taban);
  std::printf("eşleşme turu (kod, istek, kayıt, token kümesi, yanıt): %.2f ms medyan (%d tur, %d başarısız)\n", e, kTur,
              basarisiz);
  std::printf("çıplak TCP bağlantısı + bir JSON satırı gidiş-dönüş:      %.2f ms medyan\n", c);
  std::printf("oran: %.1f×\n", e / c);

  // ---- 2. tumunuSorgula of 20 devices against its largest single wait
  Veritabani bu(ev.path() + QStringLiteral("/bu.sqlite"));
  Veritabani es(ev.path() + QStringLiteral("/es.sqlite"));
  QStringList tokenlar;
  for (int i = 0; i < 20; ++i)
    tokenlar << rastgeleGuvenToken();
  // The answering side finds each token's row.
  for (int i = 0; i < 8; ++i) {
    auto c = CihazlarCompanion::insert(QStringLiteral("ben%1").arg(i), QStringLiteral("Ben"));
    c.guvenToken = tokenlar[i];
    bench::tamamla(es.cihazlar().cihazKaydet(c));
  }
  std::unique_ptr<LanSenkronSunucusu> cevaplayan;
  {
    AdresKapsami k("127.0.2.230");
    cevaplayan = std::make_unique<LanSenkronSunucusu>(es, std::make_shared<GuvenTokenKumesi>(tokenlar.mid(0, 8)));
    if (!bench::tamamla(cevaplayan->baslat()))
      return 1;
  }
  QTcpServer sessiz;
  if (!sessiz.listen(QHostAddress(QStringLiteral("127.0.2.231")), 34803))
    return 1;
  const auto adres = [](int i) {
    return i < 8 ? QStringLiteral("127.0.2.230") : i < 14 ? QStringLiteral("127.0.2.231") : QStringLiteral("127.0.2.232");
  };
  for (int i = 0; i < 20; ++i) {
    auto c = CihazlarCompanion::insert(QStringLiteral("c%1").arg(i), QStringLiteral("C%1").arg(i));
    c.guvenToken = tokenlar[i];
    c.sonIp = adres(i);
    bench::tamamla(bu.cihazlar().cihazKaydet(c));
  }
  QElapsedTimer t;
  t.start();
  bench::tamamla(BaglantiSorguServisi::tumunuSorgula(bu));
  const double hepsi = t.nsecsElapsed() / 1e6;
  BaglantiSorguServisi::testIcinSifirla();
  const Cihaz tek = *bench::tamamla(bu.cihazlar().cihazGetir(QStringLiteral("c8")));
  t.restart();
  bench::tamamla(BaglantiSorguServisi::sorgula(bu, tek));
  const double enUzun = t.nsecsElapsed() / 1e6;
  std::printf("tumunuSorgula, 20 cihaz (8 yanıtlayan, 6 sessiz, 6 dinleyen yok): %.0f ms\n", hepsi);
  std::printf("tek sessiz cihazın sorgusu (en uzun tek bekleme):               %.0f ms\n", enUzun);
  std::printf("oran: %.2f× (hedef ≤ 1.2×)\n", hepsi / enUzun);
  cevaplayan.reset();
  delete a;
  return 0;
}
