// The single-instance server against raw loopback clients, an independent client (bash's
// /dev/tcp) and a client of another user; its pure forms.

#include "baslangic/baslangic_yardimcisi.h"

#include "cekirdek/saat.h"
#include "servisler/tekil_calisma_servisi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace kavilo;

namespace {

class TekilSunucuTesti : public ::testing::Test {
protected:
  void SetUp() override {
    sifirla();
    port_ = test::bosPort();
    ASSERT_TRUE(sunucu_.dinle(port_));
    TekilCalismaServisi::dosyaTeslimi = [this](QStringList yollar, bool kisiye) {
      teslimler_.push_back({std::move(yollar), kisiye});
    };
  }
  void TearDown() override { sifirla(); }
  static void sifirla() {
    TekilCalismaServisi::dosyaTeslimi = nullptr;
    TekilCalismaServisi::pencereyiGoster = nullptr;
    TekilCalismaServisi::komutIsleyici = nullptr;
    TekilCalismaServisi::erkenGelenDosyalar.clear();
    TekilCalismaServisi::erkenKisiye = false;
    TekilCalismaServisi::bekleyenKisi.reset();
    TekilCalismaServisi::bekleyenHemen = false;
  }
  static QByteArray b64(const QByteArray &b) { return b.toBase64(); }

  TekilSunucu sunucu_;
  quint16 port_ = 0;
  std::vector<std::pair<QStringList, bool>> teslimler_;
};

struct IstekDurumu {
  const char *ad;
  QByteArray istek;
  QByteArray yanit;
};

void PrintTo(const IstekDurumu &d, std::ostream *os) { *os << d.ad; }

class TekilIstekTablosu : public TekilSunucuTesti, public ::testing::WithParamInterface<IstekDurumu> {};

// Requests that hand nothing on: the reply (empty: closed without one) and no delivery.
TEST_P(TekilIstekTablosu, YanitVeTeslimYok) {
  const IstekDurumu &d = GetParam();
  const auto yanit = test::hamIstek(port_, d.istek);
  ASSERT_TRUE(yanit.has_value()) << "bağlantı kapanmadı";
  EXPECT_EQ(*yanit, d.yanit);
  EXPECT_TRUE(teslimler_.empty());
  EXPECT_FALSE(TekilCalismaServisi::bekleyenKisi.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Tekil, TekilIstekTablosu,
    ::testing::Values(
        IstekDurumu{"ping", "PING\n", "VERSION 417\n"},
        IstekDurumu{"kucukHarfPing", "ping\n", "VERSION 417\n"},
        IstekDurumu{"bosluklarKirpilir", "  PiNg \r\n", "VERSION 417\n"},
        IstekDurumu{"pingVeFazlasiYanitsiz", "PING x\n", ""},
        IstekDurumu{"bilinmeyenYanitsiz", "MERHABA\n", ""},
        IstekDurumu{"yuksuzKisiyeYanitsiz", "KISIYE \n", ""},
        IstekDurumu{"pencereYokkenShow", "SHOW\n", "OK\n"},
        IstekDurumu{"base64DegilGonder", "GONDER %%%\n", "OK\n"},
        IstekDurumu{"base64DegilKisiye", "KISIYE !!\n", "OK\n"},
        IstekDurumu{"jsonDegilGonder", "GONDER " + QByteArray("[\"a\",").toBase64() + "\n", "OK\n"},
        IstekDurumu{"diziDegilGonder", "GONDER " + QByteArray("{\"a\":1}").toBase64() + "\n", "OK\n"},
        IstekDurumu{"utf8DegilGonder", "GONDER " + QByteArray("[\"\xff\"]").toBase64() + "\n", "OK\n"},
        IstekDurumu{"nesneDegilKisiad", "KISIAD " + QByteArray("[1]").toBase64() + "\n", "OK\n"},
        IstekDurumu{"dosyalarDiziDegilKisiad", "KISIAD " + QByteArray("{\"kisi\":\"A\"}").toBase64() + "\n", "OK\n"},
        IstekDurumu{"komutSistemiYok", "LIST cihazlar\n", "ERR: komut sistemi hazır değil\n"}),
    [](const ::testing::TestParamInfo<IstekDurumu> &i) { return std::string(i.param.ad); });

TEST_F(TekilSunucuTesti, CozulemeyenYukBirSatirYazarPencereyiGetirmez) {
  test::GunlukYakalayici gunluk;
  int gosterim = 0;
  TekilCalismaServisi::pencereyiGoster = [&gosterim]() -> QCoro::Task<void> {
    ++gosterim;
    return []() -> QCoro::Task<void> { co_return; }();
  };
  EXPECT_EQ(test::hamIstek(port_, "GONDER bm90IGpzb24=\n"), QByteArray("OK\n"));
  EXPECT_EQ(test::hamIstek(port_, "KISIAD ???\n"), QByteArray("OK\n"));
  EXPECT_EQ(gosterim, 0);
  EXPECT_TRUE(gunluk.iceriyor("TekilCalisma: GONDER çözülemedi: "));
  EXPECT_TRUE(gunluk.iceriyor("TekilCalisma: KISIAD çözülemedi: "));
  EXPECT_TRUE(teslimler_.empty());
}

TEST_F(TekilSunucuTesti, DevirlerTeslimEdilirVePencereGetirilir) {
  int gosterim = 0;
  TekilCalismaServisi::pencereyiGoster = [&gosterim]() -> QCoro::Task<void> {
    ++gosterim;
    return []() -> QCoro::Task<void> { co_return; }();
  };
  const QStringList yollar{"/ev/a b.jpg", "/ev/ç.png"};
  const QString gonder = tekil_bicim::devirIstegi(yollar, false, {}, false);
  const QString kisiye = tekil_bicim::devirIstegi(yollar, false, {}, true);
  const QString kisiad = tekil_bicim::devirIstegi(yollar, true, "Ali", true);
  EXPECT_TRUE(gonder.startsWith("GONDER "));
  EXPECT_TRUE(kisiye.startsWith("KISIYE "));
  ASSERT_TRUE(kisiad.startsWith("KISIAD "));
  // The keys of KISIAD go in their wire order.
  EXPECT_EQ(QByteArray::fromBase64(kisiad.mid(7).toLatin1()),
            QByteArray(R"({"kisi":"Ali","dosyalar":["/ev/a b.jpg","/ev/ç.png"],"hemen":true})"));

  EXPECT_EQ(test::hamIstek(port_, gonder.toLatin1() + "\n"), QByteArray("OK\n"));
  EXPECT_EQ(test::hamIstek(port_, kisiye.toLatin1() + "\n"), QByteArray("OK\n"));
  EXPECT_EQ(test::hamIstek(port_, kisiad.toLatin1() + "\n"), QByteArray("OK\n"));
  ASSERT_EQ(teslimler_.size(), 3u);
  EXPECT_EQ(teslimler_[0], std::make_pair(yollar, false));
  EXPECT_EQ(teslimler_[1], std::make_pair(yollar, true));
  EXPECT_EQ(teslimler_[2], std::make_pair(yollar, true));
  EXPECT_EQ(TekilCalismaServisi::bekleyenKisi, std::optional<QString>("Ali"));
  EXPECT_TRUE(TekilCalismaServisi::bekleyenHemen);
  EXPECT_EQ(gosterim, 3);
  EXPECT_EQ(tekil_bicim::devirIstegi({}, true, "Ali", true), "SHOW");
}

TEST_F(TekilSunucuTesti, TeslimYokkenErkenListedeBirikir) {
  TekilCalismaServisi::dosyaTeslimi = nullptr;
  const auto kisiad = tekil_bicim::devirIstegi({"/x/1.jpg"}, false, "  Can ", false);
  EXPECT_EQ(test::hamIstek(port_, tekil_bicim::devirIstegi({"/x/0.jpg"}, false, {}, false).toLatin1() + "\n"),
            QByteArray("OK\n"));
  EXPECT_FALSE(TekilCalismaServisi::erkenKisiye);
  EXPECT_EQ(test::hamIstek(port_, kisiad.toLatin1() + "\n"), QByteArray("OK\n"));
  EXPECT_EQ(TekilCalismaServisi::erkenGelenDosyalar, QStringList({"/x/0.jpg", "/x/1.jpg"}));
  EXPECT_TRUE(TekilCalismaServisi::erkenKisiye);
  EXPECT_EQ(TekilCalismaServisi::bekleyenKisi, std::optional<QString>("Can")); // trimmed
  EXPECT_FALSE(TekilCalismaServisi::bekleyenHemen);
}

TEST_F(TekilSunucuTesti, KomutIsleyiciSatirlariniYazar) {
  TekilCalismaServisi::komutIsleyici = [](QString istek, TekilCalismaServisi::YanitYazici yaz) -> QCoro::Task<void> {
    yaz("1: " + istek);
    yaz("2");
    return []() -> QCoro::Task<void> { co_return; }();
  };
  EXPECT_EQ(test::hamIstek(port_, "list abc\n"), QByteArray("1: list abc\n2\n"));
}

TEST_F(TekilSunucuTesti, SinirdenUzunIstekKapatilir) {
  test::GunlukYakalayici gunluk;
  QByteArray cok(TekilCalismaServisi::kIstekSiniri + 1, 'A');
  EXPECT_EQ(test::hamIstek(port_, cok, 20000), QByteArray());
  EXPECT_TRUE(gunluk.iceriyor("TekilCalisma: istek 8 MiB sınırını aşıyor"));
  // A long request within the bound is served.
  QStringList yollar;
  for (int i = 0; i < 20000; ++i)
    yollar << QStringLiteral("/ev/klasor/dosya_%1.jpg").arg(i);
  const QByteArray uzun = tekil_bicim::devirIstegi(yollar, false, {}, false).toLatin1() + "\n";
  ASSERT_GT(uzun.size(), 512 * 1024);
  EXPECT_EQ(test::hamIstek(port_, uzun, 20000), QByteArray("OK\n"));
  ASSERT_EQ(teslimler_.size(), 1u);
  EXPECT_EQ(teslimler_[0].first.size(), 20000);
}

TEST_F(TekilSunucuTesti, BostaBaglantiOtuzSaniyedeKapanir) {
  SahteSaat sahte;
  SaatKapsami kapsam(sahte);
  // A server made under the fake clock (the one of SetUp times with the real one).
  TekilSunucu sunucu;
  const quint16 port = test::bosPort();
  ASSERT_TRUE(sunucu.dinle(port));
  QTcpSocket s;
  s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(test::bekleKadar([&] { return s.state() == QAbstractSocket::ConnectedState && sahte.bekleyenSayisi() > 0; }));
  s.write("PIN");
  test::olaylariIsle(200);
  sahte.ilerlet(TekilCalismaServisi::kBostaZamanAsimiMs - 1000);
  s.write("G"); // a byte restarts the count
  test::olaylariIsle(200);
  sahte.ilerlet(TekilCalismaServisi::kBostaZamanAsimiMs - 1000);
  test::olaylariIsle(200);
  EXPECT_EQ(s.state(), QAbstractSocket::ConnectedState);
  sahte.ilerlet(1000);
  EXPECT_TRUE(test::bekleKadar([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 3000));
  EXPECT_TRUE(s.readAll().isEmpty());
}

TEST_F(TekilSunucuTesti, BagimsizIstemciIleKonusur) {
  if (QStandardPaths::findExecutable("bash").isEmpty())
    GTEST_SKIP() << "bash yok";
  QProcess bash;
  bash.start("bash", {"-c", QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; printf 'ping\\n' >&3; cat <&3").arg(port_)});
  ASSERT_TRUE(test::bekleKadar([&] { return bash.state() == QProcess::NotRunning; }));
  EXPECT_EQ(bash.readAllStandardOutput(), QByteArray("VERSION 417\n"));
}

TEST_F(TekilSunucuTesti, BaskaKullanicininBaglantisiReddedilir) {
  if (::getuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
    GTEST_SKIP() << "başka bir kullanıcı olarak çalıştırmak için root ve setpriv gerekir";
  test::GunlukYakalayici gunluk;
  QProcess yabanci;
  yabanci.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c",
                            QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; printf 'PING\\n' >&3; cat <&3").arg(port_)});
  ASSERT_TRUE(test::bekleKadar([&] { return yabanci.state() == QProcess::NotRunning; }));
  EXPECT_EQ(yabanci.readAllStandardOutput(), QByteArray());
  EXPECT_TRUE(gunluk.iceriyor("TekilCalisma: başka bir kullanıcının (uid 65534) bağlantısı reddedildi."));
}

TEST(TekilBicim, SurumAyiklanir) {
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION 417\n"), 417);
  EXPECT_EQ(tekil_bicim::surumAyikla("x VERSION\t 5 VERSION 9"), 5);
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION"), std::nullopt);
  EXPECT_EQ(tekil_bicim::surumAyikla(""), std::nullopt);
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION 99999999999999999999999"), std::nullopt);
}

TEST(TekilBicim, TcpTablosundanSahipBulunur) {
  // The peer 127.0.0.1:51234 connected to 127.0.0.1:34809; a time-wait row of the same
  // pair (inode 0) and the server's own row must not answer.
  const QByteArray tcp =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:87F9 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4411 1\n"
      "   1: 0100007F:C822 0100007F:87F9 06 00000000:00000000 03:00000A1B 00000000     0        0 0 3\n"
      "   2: 0100007F:C822 0100007F:87F9 01 00000000:00000000 00:00000000 00000000  1001        0 5522 1\n"
      "   3: 0100007F:87F9 0100007F:C822 01 00000000:00000000 00:00000000 00000000  1000        0 5523 1\n";
  const QHostAddress lo(QHostAddress::LocalHost);
  EXPECT_EQ(tekil_bicim::cekirdekUcu(lo, 51234, false), QByteArray("0100007F:C822"));
  EXPECT_EQ(tekil_bicim::cekirdekUcu(lo, 34809, true), QByteArray("0000000000000000FFFF00000100007F:87F9"));
  EXPECT_EQ(tekil_bicim::cekirdekUcu(QHostAddress("::1"), 1, false), QByteArray());
  EXPECT_EQ(tekil_bicim::tcpTablosundanUid(tcp, "0100007F:C822", "0100007F:87F9"), 1001u);
  EXPECT_EQ(tekil_bicim::tcpTablosundanUid(tcp, "0100007F:C823", "0100007F:87F9"), std::nullopt);
  EXPECT_EQ(tekil_bicim::tcpTablosundanUid("", "0100007F:C822", "0100007F:87F9"), std::nullopt);
}

} // namespace
