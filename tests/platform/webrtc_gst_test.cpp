// Two webrtcbin connections of this process against each other, in a network namespace
// of the test's own: offer, answer, trickled candidates, a channel both ways, the
// message limit, the chosen pair, the limit of received messages waiting for the UI
// thread, and teardown at awkward moments.

#include "platform/webrtc_baglantisi.h"

#include "destek/ag_alani.h"
#include "destek/test_ortami.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Cift {
  std::unique_ptr<WebrtcBaglantisi> a, b;
  WebrtcVeriKanali *aKanal = nullptr;
  WebrtcVeriKanali *bKanal = nullptr;
  // The signalling state right when the offer (answer) was handed over.
  std::optional<bool> teklifteKararli, yanittaKararli;
};

// A offers with channel "senkron0", B answers; candidates are handed across as they come.
QCoro::Task<bool> bagla(Cift &c, WebrtcAyarlari bAyarlari = {}) {
  WebrtcFabrikasi &f = webrtcBaglantiFabrikasi();
  c.a = f.yap({});
  c.b = f.yap(bAyarlari);
  if (!c.a || !c.b)
    co_return false;
  QObject::connect(c.a.get(), &WebrtcBaglantisi::yerelAdayBulundu, c.b.get(),
                   [&c](const WebrtcAday &a) { c.b->adayEkle(a); });
  QObject::connect(c.b.get(), &WebrtcBaglantisi::yerelAdayBulundu, c.a.get(),
                   [&c](const WebrtcAday &a) { c.a->adayEkle(a); });
  QObject::connect(c.b.get(), &WebrtcBaglantisi::kanalGeldi, c.b.get(), [&c](WebrtcVeriKanali *k) { c.bKanal = k; });
  c.aKanal = c.a->kanalAc(QStringLiteral("senkron0"));
  const std::optional<WebrtcTanim> teklif = co_await c.a->teklifOlustur();
  if (!teklif || teklif->tip != QStringLiteral("offer"))
    co_return false;
  c.teklifteKararli = c.a->kararliMi();
  const QString h1 = co_await c.b->uzakTanimAyarla(*teklif);
  if (!h1.isEmpty())
    co_return false;
  const std::optional<WebrtcTanim> yanit = co_await c.b->yanitOlustur();
  if (!yanit)
    co_return false;
  c.yanittaKararli = c.b->kararliMi();
  const QString h2 = co_await c.a->uzakTanimAyarla(*yanit);
  co_return h2.isEmpty();
}

} // namespace

TEST(WebrtcGst, IkiBaglantiKanalAcarMesajlasirVeSinirUstunuReddeder) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    GTEST_SKIP() << "GStreamer webrtcbin yok";
  Cift c;
  ASSERT_TRUE(tamamla(bagla(c), 30000));
  // An offer in hand is an open exchange at once, not only once the library's report of
  // the state arrives: an answer can come back before that report (it was then taken for
  // a duplicate in the stable state and the session failed).
  EXPECT_EQ(c.teklifteKararli, std::optional<bool>(false));
  EXPECT_EQ(c.yanittaKararli, std::optional<bool>(true));
  ASSERT_TRUE(
      bekleKadar([&] { return c.aKanal->durum() == WebrtcVeriKanali::Durum::acik && c.bKanal != nullptr; }, 20000));
  EXPECT_EQ(c.bKanal->etiket(), QStringLiteral("senkron0"));
  EXPECT_TRUE(bekleKadar([&] { return c.a->durum() == WebrtcBaglantisi::Durum::bagli; }, 10000));
  // A data-channel session reports its ICE state too (the statistics line waits for it).
  EXPECT_TRUE(bekleKadar(
      [&] {
        return c.a->iceDurumu() == WebrtcBaglantisi::IceDurumu::bagli ||
               c.a->iceDurumu() == WebrtcBaglantisi::IceDurumu::tamamlandi;
      },
      10000));
  EXPECT_TRUE(c.a->kararliMi());

  std::vector<QByteArray> bGelen, aGelen;
  QObject::connect(c.bKanal, &WebrtcVeriKanali::metinGeldi, [&](const QByteArray &m) {
    bGelen.push_back(m);
    c.bKanal->metinGonder("yanit:" + m);
  });
  QObject::connect(c.bKanal, &WebrtcVeriKanali::baytGeldi, [&](const QByteArray &m) { bGelen.push_back(m); });
  QObject::connect(c.aKanal, &WebrtcVeriKanali::metinGeldi, [&](const QByteArray &m) { aGelen.push_back(m); });

  ASSERT_TRUE(c.aKanal->metinGonder(R"({"tip":"merhaba"})"));
  const QByteArray tam(int(c.aKanal->enBuyukMesaj()), 'x');
  EXPECT_EQ(c.aKanal->enBuyukMesaj(), 65536);
  EXPECT_TRUE(c.aKanal->baytGonder(tam));
  EXPECT_FALSE(c.aKanal->baytGonder(tam + "y")) << "sınırı aşan ileti gönderime alınmamalı";
  EXPECT_FALSE(c.aKanal->metinGonder(tam + "y"));
  ASSERT_TRUE(bekleKadar([&] { return bGelen.size() == 2 && aGelen.size() == 1; }, 10000));
  EXPECT_EQ(bGelen[0], QByteArray(R"({"tip":"merhaba"})"));
  EXPECT_EQ(bGelen[1], tam);
  EXPECT_EQ(aGelen[0], QByteArray(R"(yanit:{"tip":"merhaba"})"));

  const std::optional<WebrtcSeciliCift> cift = tamamla(c.a->seciliCift());
  ASSERT_TRUE(cift.has_value());
  EXPECT_EQ(cift->yerelTur, QStringLiteral("host"));
  EXPECT_EQ(cift->uzakTur, QStringLiteral("host"));

  // A second channel on the open session opens without a new offer.
  WebrtcVeriKanali *ikinci = c.a->kanalAc(QStringLiteral("senkron1"));
  EXPECT_TRUE(bekleKadar([&] { return ikinci->durum() == WebrtcVeriKanali::Durum::acik; }, 10000));

  // Closing reports every channel closed and refuses further sends.
  c.a->kapat();
  EXPECT_TRUE(bekleKadar([&] { return c.aKanal->durum() == WebrtcVeriKanali::Durum::kapali; }, 2000));
  EXPECT_EQ(c.a->durum(), WebrtcBaglantisi::Durum::kapali);
  EXPECT_FALSE(c.aKanal->metinGonder("{}"));
  EXPECT_EQ(c.a->kanalAc(QStringLiteral("senkron2")), nullptr);
}

TEST(WebrtcGst, MuzakereVeGonderimOrtasindaYikimSorunsuz) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    GTEST_SKIP() << "GStreamer webrtcbin yok";
  {
    // Destroyed while its offer is being made.
    auto a = webrtcBaglantiFabrikasi().yap({});
    a->kanalAc(QStringLiteral("senkron0"));
    auto g = a->teklifOlustur();
    a.reset();
    olaylariIsle(200);
  }
  {
    // Destroyed in the middle of a burst of sends.
    Cift c;
    ASSERT_TRUE(tamamla(bagla(c), 30000));
    ASSERT_TRUE(bekleKadar([&] { return c.aKanal->durum() == WebrtcVeriKanali::Durum::acik; }, 20000));
    const QByteArray parca(65536, 'z');
    for (int i = 0; i < 64; ++i)
      c.aKanal->baytGonder(parca);
    EXPECT_GT(c.aKanal->tamponMiktari(), 0);
    c.b.reset();
    c.a.reset();
    olaylariIsle(300);
  }
}

TEST(WebrtcGst, ArayuzeTeslimEdilmemisIletilerSiniriAsincaKanalKapanir) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    GTEST_SKIP() << "GStreamer webrtcbin yok";
  constexpr qint64 sinir = 2 << 20;
  const QByteArray parca(65536, 'q');
  constexpr int parcaSayisi = 96; // 6 MiB, three times the limit
  // The limit is on what waits for the UI thread, not on what a channel carries: a UI that
  // takes messages in gets them all; a UI that is busy while they arrive loses the channel.
  for (const bool arayuzMesgul : {false, true}) {
    SCOPED_TRACE(arayuzMesgul ? "arayuz mesgul" : "arayuz bos");
    Cift c;
    WebrtcAyarlari b;
    b.teslimEdilmemisSiniri = sinir;
    ASSERT_TRUE(tamamla(bagla(c, b), 30000));
    ASSERT_TRUE(bekleKadar(
        [&] {
          return c.aKanal->durum() == WebrtcVeriKanali::Durum::acik && c.bKanal != nullptr &&
                 c.bKanal->durum() == WebrtcVeriKanali::Durum::acik;
        },
        20000));
    qint64 gelen = 0;
    QObject::connect(c.bKanal, &WebrtcVeriKanali::baytGeldi, [&](const QByteArray &m) { gelen += m.size(); });
    for (int i = 0; i < parcaSayisi; ++i)
      ASSERT_TRUE(c.aKanal->baytGonder(parca));
    if (!arayuzMesgul) {
      EXPECT_TRUE(bekleKadar([&] { return gelen == parcaSayisi * parca.size(); }, 30000)) << gelen;
      EXPECT_EQ(c.bKanal->durum(), WebrtcVeriKanali::Durum::acik);
      continue;
    }
    // The UI thread takes nothing in while the library receives the 6 MiB.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(bekleKadar([&] { return c.bKanal->durum() == WebrtcVeriKanali::Durum::kapali; }, 10000));
    EXPECT_EQ(gelen, 0) << "kanal kapanırken kuyruktakiler atılmalı";
    // The peer sees its channel closed.
    EXPECT_TRUE(bekleKadar([&] { return c.aKanal->durum() == WebrtcVeriKanali::Durum::kapali; }, 10000));
  }
}

// No connection looks for a router to open a port on (UPnP): nothing goes to the SSDP
// group asking for an Internet gateway while two connections set up and exchange a
// message.
TEST(WebrtcGst, YonlendiricideKapiAcmayaCalismaz) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    GTEST_SKIP() << "GStreamer webrtcbin yok";
  ASSERT_TRUE(detail::calistir(QStringLiteral("ip"), QStringLiteral("route add 224.0.0.0/4 dev kv0").split(' ')));
  QUdpSocket ssdp;
  ASSERT_TRUE(ssdp.bind(QHostAddress::AnyIPv4, 1900, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
  for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
    if (i.name() == QStringLiteral("kv0") || i.name() == QStringLiteral("kv1"))
      ssdp.joinMulticastGroup(QHostAddress(QStringLiteral("239.255.255.250")), i);
  QByteArrayList aramalar;
  QObject::connect(&ssdp, &QUdpSocket::readyRead, [&] {
    while (ssdp.hasPendingDatagrams())
      aramalar << ssdp.receiveDatagram().data();
  });
  Cift c;
  ASSERT_TRUE(tamamla(bagla(c), 30000));
  ASSERT_TRUE(
      bekleKadar([&] { return c.aKanal->durum() == WebrtcVeriKanali::Durum::acik && c.bKanal != nullptr; }, 20000));
  olaylariIsle(3000);
  for (const QByteArray &a : aramalar)
    EXPECT_FALSE(a.contains("InternetGatewayDevice") || a.contains("WANIPConnection") ||
                 a.contains("WANPPPConnection"))
        << a.constData();
  c.a->kapat();
  c.b->kapat();
}
