// The single-instance server against raw loopback clients, an independent client (bash's
// /dev/tcp), floods of the same user and of another one, another user's listener; the
// client's decisions; the owner lookup by address pair; the pure forms.

#include "baslangic/baslangic_yardimcisi.h"

#include "cekirdek/saat.h"
#include "platform/soket_sahibi.h"
#include "servisler/uygulama/tekil_calisma_servisi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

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
        IstekDurumu{"ping", "PING\n", "VERSION 417\n"}, IstekDurumu{"kucukHarfPing", "ping\n", "VERSION 417\n"},
        IstekDurumu{"bosluklarKirpilir", "  PiNg \r\n", "VERSION 417\n"},
        IstekDurumu{"pingVeFazlasiYanitsiz", "PING x\n", ""}, IstekDurumu{"bilinmeyenYanitsiz", "MERHABA\n", ""},
        IstekDurumu{"yuksuzKisiyeYanitsiz", "KISIYE \n", ""}, IstekDurumu{"pencereYokkenShow", "SHOW\n", "OK\n"},
        IstekDurumu{"base64DegilGonder", "GONDER %%%\n", "OK\n"},
        IstekDurumu{"base64DegilKisiye", "KISIYE !!\n", "OK\n"},
        IstekDurumu{"jsonDegilGonder", "GONDER " + QByteArray("[\"a\",").toBase64() + "\n", "OK\n"},
        IstekDurumu{"diziDegilGonder", "GONDER " + QByteArray("{\"a\":1}").toBase64() + "\n", "OK\n"},
        IstekDurumu{"utf8DegilGonder", "GONDER " + QByteArray("[\"\xff\"]").toBase64() + "\n", "OK\n"},
        IstekDurumu{"nesneDegilKisiad", "KISIAD " + QByteArray("[1]").toBase64() + "\n", "OK\n"},
        IstekDurumu{"dosyalarDiziDegilKisiad", "KISIAD " + QByteArray("{\"kisi\":\"A\"}").toBase64() + "\n", "OK\n"},
        IstekDurumu{"komutSistemiYok", "LIST cihazlar\n", "ERR: komut sistemi hazır değil\n"},
        IstekDurumu{"aliciYokkenUyandirYanitsiz", "UYANDIR " + QByteArray("{\"tip\":\"uyan\"}").toBase64() + "\n", ""},
        IstekDurumu{"base64DegilUyandirYanitsiz", "UYANDIR %%%\n", ""}),
    [](const ::testing::TestParamInfo<IstekDurumu> &i) { return std::string(i.param.ad); });

// The wake-up port: what a registered receiver gets, and what it never gets.
TEST_F(TekilSunucuTesti, UyandirmaPortunaYalnizNesneGider) {
  std::vector<QJsonObject> gelen;
  const QString ad = QString::fromLatin1(TekilCalismaServisi::kUyandirmaPortu);
  TekilCalismaServisi::mesajPortlari[ad] = [&gelen](const QJsonObject &o) { gelen.push_back(o); };
  struct Durum {
    const char *ad;
    QByteArray satir;
    QByteArray yanit;
  };
  const Durum durumlar[] = {
      {"nesne", "UYANDIR " + QByteArray(R"({"tip":"uyan","neden":"x"})").toBase64() + "\n", "OK\n"},
      {"dizi", "UYANDIR " + QByteArray("[1]").toBase64() + "\n", ""},
      {"base64 değil", "UYANDIR e30=!\n", ""},
      {"json değil", "UYANDIR " + QByteArray("{").toBase64() + "\n", ""},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    EXPECT_EQ(test::hamIstek(port_, d.satir), d.yanit);
  }
  ASSERT_TRUE(test::bekleKadar([&] { return gelen.size() == 1; }));
  test::olaylariIsle(30);
  ASSERT_EQ(gelen.size(), 1u);
  EXPECT_EQ(gelen[0].value(QStringLiteral("neden")).toString(), QStringLiteral("x"));
  // The client side: our own listener's "OK" counts.
  EXPECT_TRUE(
      test::tamamla(TekilCalismaServisi::uyandirmaGonder({{QStringLiteral("tip"), QStringLiteral("uyan")}}, port_)));
  TekilCalismaServisi::mesajPortlari.erase(ad);
  EXPECT_FALSE(
      test::tamamla(TekilCalismaServisi::uyandirmaGonder({{QStringLiteral("tip"), QStringLiteral("uyan")}}, port_)));
}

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
  // A person that is not a text and an at-once flag that is not a boolean: nobody, and
  // nothing at once.
  const QByteArray kotu = R"({"kisi":5,"dosyalar":["/x/2.jpg"],"hemen":"true"})";
  EXPECT_EQ(test::hamIstek(port_, "KISIAD " + kotu.toBase64() + "\n"), QByteArray("OK\n"));
  EXPECT_EQ(TekilCalismaServisi::bekleyenKisi.value_or(QString()), QString());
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

TEST_F(TekilSunucuTesti, SatirIlkBayttanOtuzSaniyeIcindeBitmeli) {
  SahteSaat sahte;
  SaatKapsami kapsam(sahte);
  // A server made under the fake clock (the one of SetUp times with the real one).
  TekilSunucu sunucu;
  const quint16 port = test::bosPort();
  ASSERT_TRUE(sunucu.dinle(port));
  QTcpSocket sessiz, damla;
  sessiz.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  damla.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  ASSERT_TRUE(test::bekleKadar([&] { return sunucu.baglantiSayisi() == 2 && sahte.bekleyenSayisi() >= 2; }));
  sahte.ilerlet(10'000);
  damla.write("P"); // the line's time runs from here: 40 s
  test::olaylariIsle(200);
  sahte.ilerlet(TekilCalismaServisi::kBostaZamanAsimiMs - 10'000);
  // Nothing in 30 s: closed.
  EXPECT_TRUE(test::bekleKadar([&] { return sessiz.state() == QAbstractSocket::UnconnectedState; }, 3000));
  // A byte a second does not buy more time.
  for (int i = 0; i < 9; ++i) {
    damla.write("I");
    test::olaylariIsle(50);
    sahte.ilerlet(1000);
  }
  test::olaylariIsle(200);
  EXPECT_EQ(damla.state(), QAbstractSocket::ConnectedState);
  damla.write("N");
  test::olaylariIsle(50);
  sahte.ilerlet(1000);
  EXPECT_TRUE(test::bekleKadar([&] { return damla.state() == QAbstractSocket::UnconnectedState; }, 3000));
  EXPECT_TRUE(damla.readAll().isEmpty());
  EXPECT_EQ(sunucu.baglantiSayisi(), 0);
}

// One user's own flood of unfinished connections, some of them near the line limit: the
// server stays within its counts and its buffer, and a hand-off still lands.
TEST_F(TekilSunucuTesti, AyniKullanicininSeliSinirlardaKalirDevirUlasir) {
  std::vector<std::unique_ptr<QTcpSocket>> sel;
  for (int i = 0; i < 300; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    sel.push_back(std::move(s));
  }
  // The server closes the oldest unfinished ones as the flood arrives, so a socket may be
  // closed before this side has seen it connected: wait until none is still connecting.
  ASSERT_TRUE(test::bekleKadar([&] {
    return std::none_of(sel.begin(), sel.end(), [](auto &s) {
      return s->state() == QAbstractSocket::HostLookupState || s->state() == QAbstractSocket::ConnectingState;
    });
  }));
  for (auto &s : sel)
    if (s->state() == QAbstractSocket::ConnectedState)
      s->write("P");
  const QByteArray iri(TekilCalismaServisi::kIstekSiniri - 1, 'A');
  for (int i = 0; i < 6; ++i) {
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QHostAddress(QHostAddress::LocalHost), port_);
    ASSERT_TRUE(test::bekleKadar([&] { return s->state() == QAbstractSocket::ConnectedState; }));
    s->write(iri);
    sel.push_back(std::move(s));
    test::bekleKadar([&] { return sel.back()->bytesToWrite() == 0; }, 5000);
    test::olaylariIsle(100);
    EXPECT_LE(sunucu_.tamponBaytlari(), TekilCalismaServisi::kToplamTamponSiniri);
  }
  test::olaylariIsle(300);
  EXPECT_LE(sunucu_.baglantiSayisi(), TekilCalismaServisi::kBaglantiSiniri);
  EXPECT_LE(sunucu_.satirsizBaglantiSayisi(), TekilCalismaServisi::kSatirsizBaglantiSiniri);
  EXPECT_LE(sunucu_.tamponBaytlari(), TekilCalismaServisi::kToplamTamponSiniri);

  const QString devir = tekil_bicim::devirIstegi({"/ev/a.jpg"}, false, {}, false);
  EXPECT_EQ(test::hamIstek(port_, devir.toLatin1() + "\n"), QByteArray("OK\n"));
  ASSERT_EQ(teslimler_.size(), 1u);
  EXPECT_EQ(teslimler_[0].first, QStringList({"/ev/a.jpg"}));
}

TEST_F(TekilSunucuTesti, ErkenListeSinirliSayarVeAlinincaBosalir) {
  TekilCalismaServisi::dosyaTeslimi = nullptr;
  test::GunlukYakalayici gunluk;
  // Over the wire: the log line counts, it names no path and no person.
  const QString istek = tekil_bicim::devirIstegi({"/ev/gizli_yol.jpg", "/ev/b.jpg"}, true, "Ayşe Gizli", true);
  EXPECT_EQ(test::hamIstek(port_, istek.toLatin1() + "\n"), QByteArray("OK\n"));
  EXPECT_TRUE(
      gunluk.iceriyor(R"(TekilCalisma: devir alındı (KISIAD): {"dosya":2,"hemen":true,"kisi":true,"kisiye":true})"));
  EXPECT_FALSE(gunluk.iceriyor("gizli_yol"));
  EXPECT_FALSE(gunluk.iceriyor("Ayşe"));

  QStringList cok;
  for (qsizetype i = 0; i < TekilCalismaServisi::kErkenDosyaSiniri; ++i)
    cok << QStringLiteral("/d/%1").arg(i);
  TekilCalismaServisi::dosyalariTeslimEt(cok, false);
  EXPECT_EQ(TekilCalismaServisi::erkenGelenDosyalar.size(), TekilCalismaServisi::kErkenDosyaSiniri);
  EXPECT_TRUE(gunluk.iceriyor(QStringLiteral("bekleyen devir listesi dolu → %1 dosyadan 2 tanesi bırakıldı.")
                                  .arg(TekilCalismaServisi::kErkenDosyaSiniri)));
  auto [alinan, kisiye] = TekilCalismaServisi::erkenDosyalariAl();
  EXPECT_EQ(alinan.size(), TekilCalismaServisi::kErkenDosyaSiniri);
  EXPECT_EQ(alinan.first(), "/ev/gizli_yol.jpg");
  EXPECT_TRUE(kisiye);
  EXPECT_TRUE(TekilCalismaServisi::erkenGelenDosyalar.isEmpty());
  EXPECT_FALSE(TekilCalismaServisi::erkenKisiye);

  // The characters are bounded too: of three paths of a third of the bound and more,
  // two are kept.
  const QString uzun(TekilCalismaServisi::kErkenKarakterSiniri / 3 + 1, QLatin1Char('x'));
  TekilCalismaServisi::dosyalariTeslimEt({uzun, uzun, uzun}, false);
  EXPECT_EQ(TekilCalismaServisi::erkenGelenDosyalar.size(), 2);
}

// The client against our own server on the port in force: a hand-off counts only when
// "OK" comes back, and an older copy or a free port hands nothing over.
TEST_F(TekilSunucuTesti, IstemciYanitaGoreKararVerir) {
  struct Kapsam {
    explicit Kapsam(quint16 p) { qputenv("KAVILO_TEKIL_PORT", QByteArray::number(p)); }
    ~Kapsam() { qunsetenv("KAVILO_TEKIL_PORT"); }
  };
  test::GunlukYakalayici gunluk;
  using Karar = TekilCalismaServisi::Karar;
  {
    Kapsam k(port_);
    auto g = TekilCalismaServisi::yalnizcaDevret({"/ev/a.jpg"}, false, {}, false);
    EXPECT_EQ(QCoro::waitFor(g), Karar::Devredildi);
    ASSERT_EQ(teslimler_.size(), 1u);
    // A request the server drops for its length is a failure of the start.
    QStringList cok;
    for (int i = 0; i < 200'000; ++i)
      cok << QStringLiteral("/ev/klasor/uzun_bir_dosya_adi_%1.jpg").arg(i);
    ASSERT_GT(tekil_bicim::devirIstegi(cok, false, {}, false).size(), TekilCalismaServisi::kIstekSiniri);
    auto b = TekilCalismaServisi::yalnizcaDevret(cok, false, {}, false);
    EXPECT_EQ(QCoro::waitFor(b), Karar::Basarisiz);
    EXPECT_EQ(teslimler_.size(), 1u);
    EXPECT_TRUE(gunluk.iceriyor("devri kabul etmedi → bu kopya çıkıyor; 200000 dosya devredilmedi."));
  }
  {
    TekilSunucu eski(TekilSunucu::Secenekler{416, [] { ADD_FAILURE() << "yalnızca devir QUIT göndermez"; }});
    const quint16 p = test::bosPort();
    ASSERT_TRUE(eski.dinle(p));
    Kapsam k(p);
    auto g = TekilCalismaServisi::yalnizcaDevret({"/ev/a.jpg"}, false, {}, false);
    EXPECT_EQ(QCoro::waitFor(g), Karar::Calis);
    EXPECT_EQ(teslimler_.size(), 1u);
  }
  {
    Kapsam k(test::bosPort()); // nobody listens
    auto g = TekilCalismaServisi::yalnizcaDevret({"/ev/a.jpg"}, false, {}, false);
    EXPECT_EQ(QCoro::waitFor(g), Karar::Calis);
  }
}

// A copy without a window answers its version and takes no hand-off: nothing is
// delivered, no window is asked for, and QUIT still ends it.
TEST_F(TekilSunucuTesti, PenceresizKopyaDevirAlmaz) {
  bool cikti = false, gosterildi = false;
  TekilCalismaServisi::pencereyiGoster = [&gosterildi]() -> QCoro::Task<void> {
    gosterildi = true;
    co_return;
  };
  TekilSunucu basiz(TekilSunucu::Secenekler{TekilCalismaServisi::kSurum, [&cikti] { cikti = true; }, true});
  const quint16 p = test::bosPort();
  ASSERT_TRUE(basiz.dinle(p));
  const QByteArray dizi = b64(R"(["/ev/a.jpg"])");
  const std::pair<QByteArray, QByteArray> durumlar[] = {
      {"PING\n", "VERSION 417\n"},
      {"show\n", "BASIZ\n"},
      {"GONDER " + dizi + "\n", "BASIZ\n"},
      {"KISIYE " + dizi + "\n", "BASIZ\n"},
      {"KISIAD " + b64(R"({"kisi":"A","dosyalar":["/ev/a.jpg"],"hemen":true})") + "\n", "BASIZ\n"},
      {"LIST cihazlar\n", "ERR: komut sistemi hazır değil\n"},
  };
  for (const auto &[istek, yanit] : durumlar)
    EXPECT_EQ(test::hamIstek(p, istek), yanit) << istek.toStdString();
  EXPECT_TRUE(teslimler_.empty());
  EXPECT_TRUE(TekilCalismaServisi::erkenGelenDosyalar.isEmpty());
  EXPECT_FALSE(TekilCalismaServisi::bekleyenKisi.has_value());
  EXPECT_FALSE(gosterildi);
  EXPECT_EQ(test::hamIstek(p, "QUIT\n"), QByteArray("OK\n"));
  EXPECT_TRUE(test::bekleKadar([&cikti] { return cikti; }));
}

TEST_F(TekilSunucuTesti, BagimsizIstemciIleKonusur) {
  // bash comes with every Debian system: its absence is a fault of the machine.
  ASSERT_FALSE(QStandardPaths::findExecutable("bash").isEmpty()) << "bash yok";
  QProcess bash;
  bash.start("bash", {"-c", QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; printf 'ping\\n' >&3; cat <&3").arg(port_)});
  ASSERT_TRUE(test::bekleKadar([&] { return bash.state() == QProcess::NotRunning; }));
  EXPECT_EQ(bash.readAllStandardOutput(), QByteArray("VERSION 417\n"));
}

TEST_F(TekilSunucuTesti, BaskaKullanicininBaglantisiReddedilir) {
  YABANCI_GEREKIR();
  test::GunlukYakalayici gunluk;
  QProcess yabanci;
  yabanci.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "bash", "-c",
                            QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; printf 'PING\\n' >&3; cat <&3").arg(port_)});
  ASSERT_TRUE(test::bekleKadar([&] { return yabanci.state() == QProcess::NotRunning; }));
  EXPECT_EQ(yabanci.readAllStandardOutput(), QByteArray());
  EXPECT_TRUE(gunluk.iceriyor("TekilCalisma: başka bir kullanıcının (uid 65534) bağlantısı reddedildi."));
}

// Another user holding thousands of loopback sockets and connecting in a loop: the server
// answers at once, hand-offs land, and the refusals are not a line each.
TEST_F(TekilSunucuTesti, BaskaKullanicininSeliAltindaYanitVerir) {
  YABANCI_GEREKIR();
  test::GunlukYakalayici gunluk;
  test::YabanciKullanici sel({"sel", QString::number(port_), "4000"});
  ASSERT_TRUE(sel.bekle("dongu 1000", 60000)) << sel.cikti().toStdString();
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(test::hamIstek(port_, "PING\n", 2000), QByteArray("VERSION 417\n")) << i;
  const QString devir = tekil_bicim::devirIstegi({"/ev/a.jpg"}, false, {}, false);
  EXPECT_EQ(test::hamIstek(port_, devir.toLatin1() + "\n"), QByteArray("OK\n"));
  EXPECT_EQ(teslimler_.size(), 1u);
  // The flood's connections are refused as the loop reaches them, which under load may
  // come after the answers above; the refusal is logged once however many there are.
  const auto reddedilen = [&] {
    const QStringList satirlar = gunluk.satirlar();
    return std::count_if(satirlar.begin(), satirlar.end(),
                         [](const QString &s) { return s.contains("(uid 65534) bağlantısı reddedildi"); });
  };
  EXPECT_TRUE(test::bekleKadar([&] { return reddedilen() > 0; }, 20000));
  test::olaylariIsle(200);
  EXPECT_EQ(reddedilen(), 1);
}

// Another user's listener on the port: the client sends it nothing at all, and a full
// start runs on its own.
TEST_F(TekilSunucuTesti, BaskaKullanicininDinleyicisineHicbirSeyGitmez) {
  YABANCI_GEREKIR();
  const quint16 p = test::bosPort();
  test::YabanciKullanici dinleyici({"dinle", QString::number(p)});
  ASSERT_TRUE(dinleyici.bekle("hazir")) << dinleyici.cikti().toStdString();
  qputenv("KAVILO_TEKIL_PORT", QByteArray::number(p));
  test::GunlukYakalayici gunluk;
  auto g = TekilCalismaServisi::yalnizcaDevret({"/ev/a.jpg"}, false, "Ali", true);
  EXPECT_EQ(QCoro::waitFor(g), TekilCalismaServisi::Karar::Calis);
  auto k = TekilCalismaServisi::komutGonder("PING", p);
  EXPECT_EQ(QCoro::waitFor(k), std::nullopt);
  auto b = TekilCalismaServisi::baslatilabilirMi({"/ev/a.jpg"}, false, "Ali", true);
  EXPECT_EQ(QCoro::waitFor(b), TekilCalismaServisi::Karar::TekilsizCalis);
  qunsetenv("KAVILO_TEKIL_PORT");
  EXPECT_TRUE(gunluk.iceriyor(QStringLiteral("TekilCalisma: port %1 başka bir kullanıcının (uid 65534) programında → "
                                             "bu kopya kendi başına açılıyor (tekil çalışma ve yerel komutlar kapalı).")
                                  .arg(p)));
  test::olaylariIsle(500);
  // It was reached (three times), and sent no byte.
  EXPECT_GE(dinleyici.cikti().count("baglanti"), 3) << dinleyici.cikti().toStdString();
  EXPECT_FALSE(dinleyici.cikti().contains("alindi")) << dinleyici.cikti().toStdString();
}

// The owner of a connection by its exact pair, over IPv4 and IPv6 loopback; a pair that
// does not exist, and a socket nobody holds any more, have none.
TEST(SoketSahibi, TamCiftlaBulunur) {
  for (const QHostAddress &adres : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)}) {
    QTcpServer dinleyici;
    ASSERT_TRUE(dinleyici.listen(adres, 0)) << adres.toString().toStdString();
    QTcpSocket istemci;
    istemci.connectToHost(adres, dinleyici.serverPort());
    ASSERT_TRUE(test::bekleKadar([&] { return dinleyici.hasPendingConnections(); }));
    QTcpSocket *sunucuUcu = dinleyici.nextPendingConnection();
    const quint16 ip = istemci.localPort(), sp = dinleyici.serverPort();
    EXPECT_EQ(soketSahibi(adres, ip, adres, sp), ::getuid());
    EXPECT_EQ(soketSahibi(adres, sp, adres, ip), ::getuid());
    EXPECT_EQ(soketSahibi(adres, static_cast<quint16>(ip + 1), adres, sp), std::nullopt);
    EXPECT_EQ(soketSahibi(adres, sp, adres, 1), std::nullopt); // not the listener of `sp`
    // The side that closes first stays in time-wait, held by nobody.
    istemci.disconnectFromHost();
    sunucuUcu->close();
    ASSERT_TRUE(test::bekleKadar([&] { return istemci.state() == QAbstractSocket::UnconnectedState; }));
    test::olaylariIsle(100);
    EXPECT_EQ(soketSahibi(adres, ip, adres, sp), std::nullopt);
    delete sunucuUcu;
  }
}

TEST(TekilBicim, SurumAyiklanir) {
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION 417\n"), 417);
  EXPECT_EQ(tekil_bicim::surumAyikla("x VERSION\t 5 VERSION 9"), 5);
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION"), std::nullopt);
  EXPECT_EQ(tekil_bicim::surumAyikla(""), std::nullopt);
  EXPECT_EQ(tekil_bicim::surumAyikla("VERSION 99999999999999999999999"), std::nullopt);
}

} // namespace
