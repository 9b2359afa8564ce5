// The signalling client's timed rules with a fake clock in the test process, against
// real kavilo-sunucu processes: failover and the primary probe, the return to the primary
// after a loss, the heartbeat and the watchdog on a stopped server, the keep-alive ping,
// and the order of what follows the registration.

#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kavilo;
using test::bekleKadar;
using test::SinyalSunucusuSureci;

namespace {

quint16 _bosPort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

class SinyalZamanlari : public ::testing::Test {
protected:
  test::GeciciEv ev;
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};

  std::unique_ptr<InternetEslesmeServisi> istemci(const QString &birincil, const QString &id = QStringLiteral("A"),
                                                  qint64 ping = InternetEslesmeServisi::kPingMs) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = birincil;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = ping;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("192.168.1.20"); };
    return std::make_unique<InternetEslesmeServisi>(QStringLiteral("Ben"), id, QStringLiteral("hw"), QString(),
                                                    QString(), QStringLiteral("pc"), tercihler, gizli, s);
  }
  // Moves the fake clock on in steps of at most 10 s and lets the real sockets answer
  // after each (a heartbeat's answer must arrive before the next one falls due).
  void ilerlet(qint64 ms) {
    while (ms > 0) {
      const qint64 adim = std::min<qint64>(ms, 10'000);
      saat_.ilerlet(adim);
      ms -= adim;
      test::olaylariIsle(30);
    }
  }
};

TEST_F(SinyalZamanlari, BirincilDusukseSiradakineGecerYoklarVeGeriDoner) {
  const quint16 pPort = _bosPort();
  const QString p = QStringLiteral("wss://127.0.0.1:%1").arg(pPort);
  SinyalSunucusuSureci q, r, pSunucu;
  ASSERT_TRUE(q.baslat());
  ASSERT_TRUE(r.baslat());
  ASSERT_TRUE(test::tamamla(tercihler.metinListesiYaz(QStringLiteral("sinyal_sunucu_listesi"), {q.url(), r.url(), QStringLiteral("ws://duz")})));
  // The fake clock jumps whole minutes with no time for pongs: the keep-alive is off here.
  auto s = istemci(p, QStringLiteral("A"), 0);
  test::tamamla(s->baslat());
  EXPECT_EQ(s->sunucular(), (QStringList{p, q.url(), r.url()}));
  EXPECT_FALSE(s->bagli()); // P refused
  ilerlet(InternetEslesmeServisi::kYenidenBaglanMs);
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  EXPECT_EQ(s->aktifSunucu(), q.url());
  // The probe of P every 120 s: P still down, nothing changes.
  ilerlet(InternetEslesmeServisi::kBirincilYoklamaMs);
  test::olaylariIsle(200);
  EXPECT_EQ(s->aktifSunucu(), q.url());
  // P comes back: the next probe moves the client there, 5 s after closing Q.
  ASSERT_TRUE(pSunucu.baslat(pPort));
  ilerlet(InternetEslesmeServisi::kBirincilYoklamaMs);
  ASSERT_TRUE(bekleKadar([&] { return !s->aktifSunucu(); }));
  ilerlet(InternetEslesmeServisi::kYenidenBaglanMs);
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  EXPECT_EQ(s->aktifSunucu(), p);
  test::tamamla(s->durdur());
}

TEST_F(SinyalZamanlari, IkincidekiKayiptanSonraBirincileDoner) {
  const quint16 pPort = _bosPort();
  const QString p = QStringLiteral("wss://127.0.0.1:%1").arg(pPort);
  SinyalSunucusuSureci q, pSunucu;
  ASSERT_TRUE(q.baslat());
  ASSERT_TRUE(test::tamamla(tercihler.metinListesiYaz(QStringLiteral("sinyal_sunucu_listesi"), {q.url()})));
  auto s = istemci(p, QStringLiteral("A"), 0);
  test::tamamla(s->baslat());
  ilerlet(InternetEslesmeServisi::kYenidenBaglanMs);
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  ASSERT_EQ(s->aktifSunucu(), q.url());
  ASSERT_TRUE(pSunucu.baslat(pPort));
  q.oldur();
  ASSERT_TRUE(bekleKadar([&] { return !s->aktifSunucu(); }));
  ilerlet(InternetEslesmeServisi::kYenidenBaglanMs);
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  EXPECT_EQ(s->aktifSunucu(), p);
  test::tamamla(s->durdur());
}

TEST_F(SinyalZamanlari, DurmusSunucudaNabiz75SnSessizliktGiderYenidenBaglanma76Da) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  // The keep-alive ping would end the stopped connection first: off here (tested below).
  auto s = istemci(sunucu.url(), QStringLiteral("A"), 0);
  test::tamamla(s->baslat());
  ASSERT_TRUE(s->bagli());
  const qint64 t0 = saat_.simdiMs();
  // At 15 s a frame of the server (the refused renewal) is the last sign of life.
  ilerlet(15'000);
  EXPECT_FALSE(test::tamamla(s->oturumYenile(QStringLiteral("yanlis"))));
  EXPECT_EQ(s->sonMesajZamaniMs(), t0 + 15'000);
  sunucu.dondur();
  ilerlet(15'000); // 30: nabiz
  ilerlet(30'000); // 60: nabiz
  ilerlet(30'000); // 90: 75 s of silence exactly, still alive: nabiz
  EXPECT_EQ(s->aktifSunucu(), sunucu.url());
  // The server wakes up and answers the heartbeats that waited for it.
  sunucu.devamEt();
  ASSERT_TRUE(bekleKadar([&] { return s->sonMesajZamaniMs() == t0 + 90'000; }));
  // Last sign of life at 104 s, then silence: 120 and 150 send nabiz, 180 (76 s) reconnects.
  ilerlet(14'000);
  EXPECT_FALSE(test::tamamla(s->oturumYenile(QStringLiteral("yanlis"))));
  ASSERT_EQ(s->sonMesajZamaniMs(), t0 + 104'000);
  sunucu.dondur();
  ilerlet(16'000);
  ilerlet(30'000);
  EXPECT_EQ(s->aktifSunucu(), sunucu.url());
  ilerlet(30'000);
  EXPECT_FALSE(s->aktifSunucu());
  sunucu.devamEt();
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  test::tamamla(s->durdur());
}

TEST_F(SinyalZamanlari, YanitsizPingBaglantiyiBitirir) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  auto s = istemci(sunucu.url());
  test::tamamla(s->baslat());
  ASSERT_TRUE(s->bagli());
  ilerlet(20'000); // answered
  test::olaylariIsle(200);
  ilerlet(20'000);
  EXPECT_TRUE(s->bagli());
  sunucu.dondur();
  ilerlet(20'000); // sent, no pong
  test::olaylariIsle(200);
  ilerlet(20'000);
  EXPECT_FALSE(s->aktifSunucu());
  sunucu.devamEt();
  test::tamamla(s->durdur());
}

TEST_F(SinyalZamanlari, KayittanSonraBildirimlerSonraKuyruk) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  auto b = istemci(sunucu.url(), QStringLiteral("B"));
  test::tamamla(b->baslat());
  ASSERT_TRUE(b->bagli());
  QStringList gelen;
  Abonelik a1 = b->webrtcSinyalleri().dinle(nullptr, [&](const WebrtcSinyal &x) {
    gelen << x.gonderenCihazId + u':' + QString::number(x.veri.value(QStringLiteral("n")).toInt());
  });
  Abonelik a2 = b->agDegistiBildirimleri().dinle(nullptr, [&](const QString &g) { gelen << QStringLiteral("ag:") + g; });
  Abonelik a3 = b->adBildirimleri().dinle(
      nullptr, [&](const AdBildirimi &x) { gelen << QStringLiteral("ad:") + x.gonderenCihazId + u':' + x.yeniAd; });
  auto a = istemci(sunucu.url(), QStringLiteral("A"));
  // Offline: 31 relays (the first one drops), a pairing request, a network notice and
  // two renames (the newer name goes, once).
  for (int n = 1; n <= 31; ++n)
    a->webrtcSinyalGonder(QStringLiteral("B"), {{QStringLiteral("asama"), QStringLiteral("t")}, {QStringLiteral("n"), n}});
  a->bekleyenEkle(QStringLiteral("B"), 2);
  a->agDegistiBildir(QStringLiteral("B"));
  a->agDegistiBildir(QStringLiteral("B"));
  a->adBildir(QStringLiteral("B"), QStringLiteral("Eski ad"));
  a->adBildir(QStringLiteral("B"), QStringLiteral("Yeni ad"));
  EXPECT_EQ(a->kuyrukUzunlugu(), 30);
  test::tamamla(a->baslat());
  ASSERT_TRUE(bekleKadar([&] { return gelen.size() >= 32; }));
  test::olaylariIsle(200);
  QStringList beklenen{QStringLiteral("ag:A"), QStringLiteral("ad:A:Yeni ad")};
  for (int n = 2; n <= 31; ++n)
    beklenen << QStringLiteral("A:%1").arg(n);
  EXPECT_EQ(gelen, beklenen);
  EXPECT_EQ(a->kuyrukUzunlugu(), 0);
  // The pending request stays pending after it went out again.
  EXPECT_EQ(a->bekleyenKategoriler().size(), 1u);
  test::tamamla(a->durdur());
  test::tamamla(b->durdur());
}

// Relays sent in a burst leave paced (150 at once, then 40 a second on the clock in
// force) and in order, so the server's bucket (200 at once, 50 a second) drops none.
TEST_F(SinyalZamanlari, AktarmalarHizlaGiderHicbiriDusmez) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  auto b = istemci(sunucu.url(), QStringLiteral("B"));
  auto a = istemci(sunucu.url(), QStringLiteral("A"));
  test::tamamla(b->baslat());
  test::tamamla(a->baslat());
  ASSERT_TRUE(a->bagli() && b->bagli());
  QList<int> gelen;
  Abonelik ab = b->webrtcSinyalleri().dinle(
      nullptr, [&](const WebrtcSinyal &x) { gelen << x.veri.value(QStringLiteral("n")).toInt(); });
  for (int n = 0; n < 400; ++n)
    a->webrtcSinyalGonder(QStringLiteral("B"), {{QStringLiteral("asama"), QStringLiteral("t")}, {QStringLiteral("n"), n}});
  EXPECT_EQ(a->sinyalSirasiUzunlugu(), 400 - InternetEslesmeServisi::kSinyalPatlamasi);
  for (int i = 0; i < 20 && gelen.size() < 400; ++i) {
    saat_.ilerlet(1000);
    test::olaylariIsle(1000); // real time for the server's bucket too
  }
  ASSERT_EQ(gelen.size(), 400);
  for (int n = 0; n < 400; ++n)
    ASSERT_EQ(gelen[n], n);
  EXPECT_EQ(a->sinyalSirasiUzunlugu(), 0);
  test::tamamla(a->durdur());
  test::tamamla(b->durdur());
}

TEST_F(SinyalZamanlari, DurdurBaglanirkenSoketBirakmaz) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  sunucu.dondur(); // the TCP connection opens, the TLS handshake hangs
  auto s = istemci(sunucu.url());
  auto baslat = s->baslat();
  test::olaylariIsle(200);
  test::tamamla(s->durdur());
  test::tamamla(std::move(baslat));
  EXPECT_FALSE(s->bagli());
  EXPECT_FALSE(s->aktifSunucu());
  sunucu.devamEt();
  test::olaylariIsle(300);
  // Nothing registered: the server never saw a kayit.
  EXPECT_FALSE(sunucu.cikti().contains(QLatin1String("kayit:")));
  // And no reconnect comes later.
  ilerlet(60'000);
  test::olaylariIsle(300);
  EXPECT_FALSE(s->bagli());
}

TEST_F(SinyalZamanlari, SunucuListesiYenilenir) {
  SinyalSunucusuSureci p({QStringLiteral("--sunucu"), QStringLiteral("ws://duz"), QStringLiteral("--sunucu"),
                          QStringLiteral("wss://yedek.example:1")});
  ASSERT_TRUE(p.baslat());
  auto s = istemci(p.url());
  test::tamamla(s->baslat());
  ASSERT_TRUE(bekleKadar([&] { return s->sunucular().size() == 2; }));
  EXPECT_EQ(s->sunucular(), (QStringList{p.url(), QStringLiteral("wss://yedek.example:1")}));
  EXPECT_EQ(tercihler.metinListesi(QStringLiteral("sinyal_sunucu_listesi")), s->sunucular());
  test::tamamla(s->durdur());
}

} // namespace
