// The wait on a network reply, against the test's own small HTTP server on loopback:
// whatever wakes it, the coroutine goes on outside the reply's signal, where it may drop
// the reply and its manager at once (as a download does when it ends).
#include "destek/test_ortami.h"
#include "servisler/indirme_sunuculari.h"
#include "servisler/yanit_bekleyici.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace kavilo::test;

TEST(YanitBekleyici, SinyalinDisindaUyanir) {
  struct Durum {
    const char *ad;
    HataliSunucu::Yanit cevap;
    int aktarimSuresiMs;             // the manager's transfer time-out (0: none)
    qint64 bekleMs;                  // the wait's own limit (0: none)
    void (QNetworkReply::*sinyal)(); // the signal that wakes it (none: the wait's own time)
    bool testKeser;                  // the test aborts the reply once the server has the request
    bool bitmis;                     // the reply has ended when the coroutine goes on
  };
  const std::vector<Durum> durumlar = {
      {"elle kesilen", {QByteArray(), true}, 0, 0, &QNetworkReply::finished, true, true},
      {"aktarım süresi dolan", {QByteArray(), true}, 100, 0, &QNetworkReply::finished, false, true},
      {"başı gelen",
       {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", true},
       0,
       0,
       &QNetworkReply::metaDataChanged,
       false,
       false},
      {"kendi süresi dolan", {QByteArray(), true}, 0, 100, nullptr, false, false},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    HataliSunucu sunucu([&d](const QByteArray &) { return d.cevap; });
    auto *nam = new QNetworkAccessManager;
    nam->setProxy(QNetworkProxy::NoProxy);
    if (d.aktarimSuresiMs > 0)
      nam->setTransferTimeout(d.aktarimSuresiMs);
    QNetworkReply *r = nam->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(sunucu.port()))));
    // Handlers on both sides of the wait's own mark the time inside the signal.
    bool sinyalde = false, devam = false, sinyaldeDevam = false, bitmisti = false;
    if (d.sinyal)
      QObject::connect(r, d.sinyal, [&sinyalde] { sinyalde = true; });
    auto bekleyen = [&]() -> QCoro::Task<void> {
      YanitBekleyici b{r, d.bekleMs};
      co_await std::move(b);
      sinyaldeDevam = sinyalde;
      bitmisti = r->isFinished();
      delete nam; // the reply goes with it
      devam = true;
    };
    QCoro::Task<void> gorev = bekleyen();
    if (d.sinyal)
      QObject::connect(r, d.sinyal, [&sinyalde] { sinyalde = false; });
    if (d.testKeser) {
      ASSERT_TRUE(bekleKadar([&] { return sunucu.istekSayisi >= 1; }));
      r->abort();
    }
    ASSERT_TRUE(bekleKadar([&] { return devam; }));
    EXPECT_FALSE(sinyaldeDevam);
    EXPECT_EQ(bitmisti, d.bitmis);
  }
}
