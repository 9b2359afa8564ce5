// The NAT test's timed rules with a fake clock, against real UDP sockets on loopback that
// stand in for the server's port, the peer and a third host: one exchange for two
// discoveries, a late answer dropped, the 60 s life of the endpoint, the 8 × 300 ms punch
// with its 500 ms tail, and what counts from whom.

#include "cekirdek/akis.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "servisler/internet/internet_nat_test_servisi.h"

#include <QJsonDocument>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace kavilo;

namespace {

// A UDP socket on 127.0.0.1 that keeps what it receives.
struct Uc {
  QUdpSocket s;
  std::vector<std::pair<QJsonObject, quint16>> gelen; // the object and its source port
  std::vector<QByteArray> ham;
  Uc() {
    EXPECT_TRUE(s.bind(QHostAddress::LocalHost, 0));
    QObject::connect(&s, &QUdpSocket::readyRead, [this] {
      while (s.hasPendingDatagrams()) {
        QByteArray b(int(s.pendingDatagramSize()), Qt::Uninitialized);
        QHostAddress a;
        quint16 p = 0;
        s.readDatagram(b.data(), b.size(), &a, &p);
        ham.push_back(b);
        gelen.emplace_back(QJsonDocument::fromJson(b).object(), p);
      }
    });
  }
  quint16 port() const { return s.localPort(); }
  UdpAdres adres() const { return {QStringLiteral("127.0.0.1"), int(port())}; }
  int say(const char *tip) const {
    return int(std::count_if(gelen.begin(), gelen.end(),
                             [&](const auto &g) { return g.first.value(QStringLiteral("tip")).toString() == QLatin1String(tip); }));
  }
  void gonder(const QByteArray &b, quint16 hedef) { s.writeDatagram(b, QHostAddress::LocalHost, hedef); }
  void gonder(const QJsonObject &o, quint16 hedef) { gonder(QJsonDocument(o).toJson(QJsonDocument::Compact), hedef); }
};

QJsonObject _yanit(const QJsonValue &ip, const QJsonValue &port) {
  return {{QStringLiteral("tip"), QStringLiteral("stun_yaniti")}, {QStringLiteral("ip"), ip}, {QStringLiteral("port"), port}};
}

class NatTest : public ::testing::Test {
public:
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  Uc sunucu, es, ucuncu;
  Akis<NatTestIstegi> istekler;
  Akis<std::monostate> baglantilar;
  std::vector<UdpAdres> bildirilen;
  std::vector<std::pair<QString, UdpAdres>> satirlar;
  std::unique_ptr<InternetNatTestServisi> s;

  void SetUp() override {
    NatTestBaglantilari b;
    b.sunucuAdresi = [] { return std::optional<QHostAddress>(QHostAddress::LocalHost); };
    b.sunucuPortu = sunucu.port();
    b.bildir = [this](const UdpAdres &a) { bildirilen.push_back(a); };
    b.satiraYaz = [this](const QString &id, const UdpAdres &a) { satirlar.emplace_back(id, a); };
    b.istekler = &istekler;
    b.baglantilar = &baglantilar;
    s = std::make_unique<InternetNatTestServisi>(b);
  }
  void isle() { test::olaylariIsle(30); }
  void ilerlet(qint64 ms) {
    saat_.ilerlet(ms);
    isle();
  }
  // Starts the discovery; its result lands in `sonuc` once it ends.
  std::shared_ptr<std::optional<std::optional<UdpAdres>>> kesfet() {
    auto sonuc = std::make_shared<std::optional<std::optional<UdpAdres>>>();
    arkaPlandaBaslat(
        [](InternetNatTestServisi *s, std::shared_ptr<std::optional<std::optional<UdpAdres>>> r) -> QCoro::Task<void> {
          auto g = s->adresimiKesfetVeBildir();
          *r = co_await g;
        }(s.get(), sonuc),
        QStringLiteral("test"));
    isle();
    return sonuc;
  }
  std::shared_ptr<std::optional<std::optional<bool>>> punchla(UdpAdres uc) {
    auto sonuc = std::make_shared<std::optional<std::optional<bool>>>();
    arkaPlandaBaslat(
        [](InternetNatTestServisi *s, UdpAdres uc, std::shared_ptr<std::optional<std::optional<bool>>> r) -> QCoro::Task<void> {
          auto g = s->punchDene(uc);
          *r = co_await g;
        }(s.get(), uc, sonuc),
        QStringLiteral("test"));
    isle();
    return sonuc;
  }
  // Answers every stun_istek the server port got so far with `yanit`, from `kimden`.
  void yanitla(const QJsonObject &yanit, Uc &kimden) {
    ASSERT_TRUE(test::bekleKadar([&] { return sunucu.say("stun_istek") > 0; }));
    kimden.gonder(yanit, s->yerelPort());
    isle();
  }
};

TEST_F(NatTest, IkiKesifTekIstekGecYanitYokSayilirSonrakiYenidenSorar) {
  auto a = kesfet();
  auto b = kesfet();
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.say("stun_istek") == 1; }));
  EXPECT_EQ(sunucu.ham.front(), QByteArray(R"({"tip":"stun_istek"})"));
  ilerlet(InternetNatTestServisi::kKesifSuresiMs);
  ASSERT_TRUE(test::bekleKadar([&] { return a->has_value() && b->has_value(); }));
  EXPECT_FALSE(a->value());
  EXPECT_FALSE(b->value());
  EXPECT_EQ(sunucu.say("stun_istek"), 1);
  // The answer comes after the 5 s: nothing takes it.
  sunucu.gonder(_yanit(QStringLiteral("9.9.9.9"), 1000), s->yerelPort());
  isle();
  EXPECT_FALSE(s->adresim());
  EXPECT_TRUE(bildirilen.empty());
  // The next discovery asks again, and an answer in time is kept and reported.
  auto c = kesfet();
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.say("stun_istek") == 2; }));
  sunucu.gonder(_yanit(QStringLiteral("9.9.9.9"), 1000), s->yerelPort());
  ASSERT_TRUE(test::bekleKadar([&] { return c->has_value(); }));
  ASSERT_TRUE(c->value());
  EXPECT_EQ(c->value()->ip, QStringLiteral("9.9.9.9"));
  ASSERT_EQ(bildirilen.size(), 1u);
  EXPECT_EQ(bildirilen[0].port, 1000);
}

TEST_F(NatTest, AdresAltmisSaniyeVeYeniBaglantiyaKadarTutulur) {
  auto a = kesfet();
  yanitla(_yanit(QStringLiteral("5.6.7.8"), 4000), sunucu);
  ASSERT_TRUE(test::bekleKadar([&] { return a->has_value() && a->value(); }));
  // Within 60 s the stored one is answered at once, without an exchange or a report.
  ilerlet(InternetNatTestServisi::kAdresOmruMs - 1);
  auto b = kesfet();
  ASSERT_TRUE(test::bekleKadar([&] { return b->has_value(); }));
  EXPECT_TRUE(b->value());
  EXPECT_EQ(sunucu.say("stun_istek"), 1);
  // At 60 s it is gone: a new exchange.
  ilerlet(1);
  EXPECT_FALSE(s->adresim());
  auto c = kesfet();
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.say("stun_istek") == 2; }));
  sunucu.gonder(_yanit(QStringLiteral("5.6.7.8"), 4001), s->yerelPort());
  ASSERT_TRUE(test::bekleKadar([&] { return c->has_value() && c->value(); }));
  // A new signalling connection forgets it too.
  baglantilar.yayinla(std::monostate{});
  EXPECT_FALSE(s->adresim());
}

// Each row: what reaches the socket during a discovery, and the endpoint that results
// ("" none).
TEST_F(NatTest, KesifteGelenDatagramTablosu) {
  struct Satir {
    const char *ad;
    std::function<void(NatTest &)> gonder;
    QString beklenen;
  };
  const auto ham = [](QByteArray b) { return [b](NatTest &t) { t.sunucu.gonder(b, t.s->yerelPort()); }; };
  const auto yanit = [](QJsonValue ip, QJsonValue port) {
    return [ip, port](NatTest &t) { t.sunucu.gonder(_yanit(ip, port), t.s->yerelPort()); };
  };
  // A valid answer padded with white space to `boy` bytes.
  const auto dolgulu = [](int boy, int port) {
    QByteArray b = QJsonDocument(_yanit(QStringLiteral("1.2.3.4"), port)).toJson(QJsonDocument::Compact);
    b.insert(1, QByteArray(boy - b.size(), ' '));
    return b;
  };
  const std::vector<Satir> satirlar{
      {"JSON değil", ham("stun_yaniti"), {}},
      {"dizi", ham(R"([{"tip":"stun_yaniti","ip":"1.2.3.4","port":5}])"), {}},
      {"513 bayt", ham(dolgulu(513, 5)), {}},
      {"başka porttan", [](NatTest &t) { t.ucuncu.gonder(_yanit(QStringLiteral("6.6.6.6"), 6), t.s->yerelPort()); }, {}},
      {"port metin", yanit(QStringLiteral("1.2.3.4"), QStringLiteral("40000")), QStringLiteral("1.2.3.4:40000")},
      {"port 70000", yanit(QStringLiteral("1.2.3.4"), 70000), {}},
      {"port eksi", yanit(QStringLiteral("1.2.3.4"), -1), {}},
      {"eşlenmiş v4", yanit(QStringLiteral("::ffff:1.2.3.4"), 5), QStringLiteral("1.2.3.4:5")},
      {"geçersiz ip", yanit(QStringLiteral("999.1.1.1"), 5), {}},
      {"512 bayt", ham(dolgulu(512, 7)), QStringLiteral("1.2.3.4:7")},
  };
  for (const Satir &r : satirlar) {
    SCOPED_TRACE(r.ad);
    s->adresiUnut();
    const int once = sunucu.say("stun_istek");
    auto sonuc = kesfet();
    ASSERT_TRUE(test::bekleKadar([&] { return sunucu.say("stun_istek") == once + 1; }));
    r.gonder(*this);
    isle();
    ilerlet(InternetNatTestServisi::kKesifSuresiMs);
    ASSERT_TRUE(test::bekleKadar([&] { return sonuc->has_value(); }));
    const QString bulunan =
        sonuc->value() ? sonuc->value()->ip + u':' + QString::number(sonuc->value()->port) : QString();
    EXPECT_EQ(bulunan, r.beklenen);
  }
}

TEST_F(NatTest, SekizKezUcYuzMsArtiBesYuzMsVeSadeceHedefSayilir) {
  auto sonuc = punchla(es.adres());
  // 8 sends 300 ms apart; the third host's answers meanwhile change nothing.
  for (int i = 1; i <= InternetNatTestServisi::kPunchSayisi; ++i) {
    ASSERT_TRUE(test::bekleKadar([&] { return es.say("nat_punch") == i; })) << i;
    ucuncu.gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch_ack")}}, s->yerelPort());
    ucuncu.gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch")}}, s->yerelPort());
    isle();
    ilerlet(InternetNatTestServisi::kPunchAraligiMs);
  }
  EXPECT_EQ(es.say("nat_punch"), 8);
  EXPECT_FALSE(sonuc->has_value());
  // 500 ms more for a late answer, then false.
  ilerlet(InternetNatTestServisi::kGecYanitMs - 1);
  EXPECT_FALSE(sonuc->has_value());
  ilerlet(1);
  ASSERT_TRUE(test::bekleKadar([&] { return sonuc->has_value(); }));
  EXPECT_EQ(sonuc->value(), std::optional<bool>(false));
  // The third host's punch is not answered either.
  EXPECT_EQ(ucuncu.say("nat_punch_ack"), 0);
}

TEST_F(NatTest, OnceGelenPunchaAckVerilirBeklemeBitinceBiter) {
  auto sonuc = punchla(es.adres());
  ASSERT_TRUE(test::bekleKadar([&] { return es.say("nat_punch") == 1; }));
  es.gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch")}}, s->yerelPort());
  ASSERT_TRUE(test::bekleKadar([&] { return es.say("nat_punch_ack") == 1; }));
  EXPECT_FALSE(sonuc->has_value()); // the current 300 ms wait goes on
  ilerlet(InternetNatTestServisi::kPunchAraligiMs);
  ASSERT_TRUE(test::bekleKadar([&] { return sonuc->has_value(); }));
  EXPECT_EQ(sonuc->value(), std::optional<bool>(true));
  EXPECT_EQ(es.say("nat_punch"), 1);
  // An address that does not parse sends nothing.
  auto yok = punchla({QStringLiteral("999.1.1.1"), 5});
  ASSERT_TRUE(test::bekleKadar([&] { return yok->has_value(); }));
  EXPECT_FALSE(yok->value());
}

TEST_F(NatTest, IstekSatiraYazarPunchlarVeAdressizOlaniAtlar) {
  s->otomatikBaslat();
  yanitla(_yanit(QStringLiteral("5.6.7.8"), 4000), sunucu);
  ASSERT_TRUE(test::bekleKadar([&] { return s->adresim().has_value(); }));
  // Without the sender's endpoint: no punch, no row.
  istekler.yayinla({QStringLiteral("B"), std::nullopt});
  isle();
  // A device without a row still gets its punch (the write is update-only).
  istekler.yayinla({QStringLiteral("B"), es.adres()});
  ASSERT_TRUE(test::bekleKadar([&] { return es.say("nat_punch") == 1; }));
  ASSERT_EQ(satirlar.size(), 1u);
  EXPECT_EQ(satirlar[0].first, QStringLiteral("B"));
  EXPECT_EQ(satirlar[0].second.port, int(es.port()));
  es.gonder(QJsonObject{{QStringLiteral("tip"), QStringLiteral("nat_punch_ack")}}, s->yerelPort());
  isle();
  ilerlet(InternetNatTestServisi::kPunchAraligiMs);
  // otomatikBaslat again: one subscription, each request answered once.
  s->otomatikBaslat();
  isle();
  istekler.yayinla({QStringLiteral("C"), es.adres()});
  ASSERT_TRUE(test::bekleKadar([&] { return es.say("nat_punch") == 2; }));
  isle();
  EXPECT_EQ(es.say("nat_punch"), 2);
  EXPECT_EQ(satirlar.size(), 2u);
  ilerlet(InternetNatTestServisi::kPunchAraligiMs * 8 + InternetNatTestServisi::kGecYanitMs);
}

} // namespace
