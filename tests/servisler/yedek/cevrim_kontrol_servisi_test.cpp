/*
 * Tests CevrimKontrolServisi::sor against a real loopback listener for the LAN side and a counting
 * fake for the internet side, checking not only the answers but how many attempts they cost. The
 * fake is reached through a process-wide source, the LAN port is also set globally, and the device
 * rows live in the fixture's database, so a case arranges what it needs of these before its first
 * question. The cache tests move the clock by hand instead of waiting. The last test covers
 * kanalTamponu, which prefers a channel's live buffer amount to the last reported one.
 */
#include "destek/test_ortami.h"
#include "servisler/ag_yardim.h"
#include "servisler/internet_erisim.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavilo;
using test::AgOrtami;

namespace {

// The internet side as internet sync will install it: answers what the test says and
// counts the questions.
class SahteInternet final : public InternetErisimKaynagi {
public:
  bool cevap = true;
  bool hataVer = false;
  int cagri = 0;
  QStringList sorulanlar;

  QCoro::Task<bool> erisilebilirMi(QString cihazId) override {
    ++cagri;
    sorulanlar.push_back(cihazId);
    // Counted before throwing, so a failed question still shows in cagri.
    if (hataVer)
      throw std::runtime_error("kanal alınamadı");
    co_return cevap;
  }
};

// The global source is a plain pointer, so this must be declared after the fake it installs: it is
// then destroyed first and clears the pointer while the fake still exists. It resets to null, not
// to an earlier source, so scopes do not nest.
struct KaynakKapsami {
  explicit KaynakKapsami(InternetErisimKaynagi *k) { internetErisimKaynagiAyarla(k); }
  ~KaynakKapsami() { internetErisimKaynagiAyarla(nullptr); }
};

// A loopback listener that counts the connections it accepts.
struct Dinleyici {
  QTcpServer sunucu;
  int baglanti = 0;
  Dinleyici() {
    // Port 0 lets the system pick a free port; port() reads which one.
    EXPECT_TRUE(sunucu.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&sunucu, &QTcpServer::newConnection, [this] {
      // Drains the whole queue, so connections that arrive close together are each counted.
      while (auto *s = sunucu.nextPendingConnection()) {
        ++baglanti;
        s->deleteLater();
      }
    });
  }
  quint16 port() const { return sunucu.serverPort(); }
};

// A loopback port nobody listens on.
quint16 kapaliPort() {
  QTcpServer s;
  EXPECT_TRUE(s.listen(QHostAddress::LocalHost, 0));
  const quint16 p = s.serverPort();
  // Listening first finds a free port; closing it again is what makes a connection to it fail.
  s.close();
  return p;
}

// Answers come back in the order of the tasks. The vector is taken by value so the tasks live in
// this coroutine's frame while it is suspended.
QCoro::Task<std::vector<bool>> hepsiniBekle(std::vector<QCoro::Task<bool>> gorevler) {
  std::vector<bool> l;
  for (auto &g : gorevler) {
    const bool r = co_await g;
    l.push_back(r);
  }
  co_return l;
}

// Every query is created, and so started, before the first is awaited; awaiting inside the loop
// would run them one after another and test no sharing.
std::vector<bool> esZamanliSor(Veritabani &v, const QString &id, int adet) {
  std::vector<QCoro::Task<bool>> gorevler;
  for (int i = 0; i < adet; ++i)
    gorevler.push_back(CevrimKontrolServisi::sor(v, id));
  return test::tamamla(hepsiniBekle(std::move(gorevler)));
}

class CevrimTest : public ::testing::Test {
protected:
  test::GeciciEv ev;
  Veritabani v{ev.yol() + "/kavilo.sqlite"};

  void cihazEkle(const QString &id, const QString &ip, const QString &token) {
    auto c = CihazlarCompanion::insert(id, id);
    c.sonIp = ip;
    c.guvenToken = token;
    test::tamamla(v.cihazlar().cihazKaydet(c));
  }
};

} // namespace

TEST_F(CevrimTest, EsZamanliSorularTekDenemeyiPaylasir) {
  struct Durum {
    const char *ad;
    QString ip;
    bool portAcik;
    QString token;
    bool internetCevabi;
    bool kayitli;
    bool beklenen;
    int beklenenBaglanti;
    int beklenenInternet;
  };
  // The two counts are for all 50 callers together. With the LAN closed and a token present, 50
  // answers of true must come from 0 connections and 1 internet question.
  const std::vector<Durum> durumlar = {
      {"LAN'da açık port", "127.0.0.1", true, "tok", false, true, true, 1, 0},
      {"LAN kapalı, belirteç var: internet sorulur", "127.0.0.1", false, "tok", true, true, true, 0, 1},
      {"LAN kapalı, internet de yok", "127.0.0.1", false, "tok", false, true, false, 0, 1},
      {"LAN kapalı, belirteç yok: internet sorulmaz", "127.0.0.1", false, "", true, true, false, 0, 0},
      {"adres yok, belirteç var", "", true, "tok", true, true, true, 0, 1},
      {"adres ve belirteç boş: hiç trafik yok", "", true, "", true, true, false, 0, 0},
      {"adres bir ad: çözümlenmez, denenmez", "localhost", true, "", true, true, false, 0, 0},
      {"bilinmeyen cihaz", "127.0.0.1", true, "tok", true, false, false, 0, 0},
  };
  for (const auto &d : durumlar) {
    AgOrtami ortam;
    SahteInternet net;
    net.cevap = d.internetCevabi;
    KaynakKapsami kk(&net);
    Dinleyici dinleyici;
    CevrimKontrolServisi::lanPortuAyarla(d.portAcik ? dinleyici.port() : kapaliPort());
    // The row index gives cihaz-0, cihaz-1 and so on, so an answer cached for one row cannot serve
    // the next; the database is shared by all rows.
    const QString id = QStringLiteral("cihaz-%1").arg(&d - durumlar.data());
    if (d.kayitli)
      cihazEkle(id, d.ip, d.token);

    const auto cevaplar = esZamanliSor(v, id, 50);
    EXPECT_EQ(cevaplar, std::vector<bool>(50, d.beklenen)) << d.ad;
    // The listener may notice a connection only after the answers are in, so wait for the expected
    // number first.
    if (d.beklenenBaglanti > 0) {
      EXPECT_TRUE(test::bekleKadar([&] { return dinleyici.baglanti >= d.beklenenBaglanti; })) << d.ad;
    }
    // Gives a surplus connection time to appear before the exact comparison; for rows expecting
    // none this is the only wait.
    test::olaylariIsle(50);
    EXPECT_EQ(dinleyici.baglanti, d.beklenenBaglanti) << d.ad;
    EXPECT_EQ(net.cagri, d.beklenenInternet) << d.ad;

    // Asked again at once: the cached answer, no new attempt.
    EXPECT_EQ(esZamanliSor(v, id, 50), std::vector<bool>(50, d.beklenen)) << d.ad;
    test::olaylariIsle(20);
    EXPECT_EQ(dinleyici.baglanti, d.beklenenBaglanti) << d.ad;
    EXPECT_EQ(net.cagri, d.beklenenInternet) << d.ad;
  }
}

TEST_F(CevrimTest, OnbellekOmruTablosu) {
  // The first check answers `ilk`; the next asks `sonra` ms later, when a fresh check
  // would answer the opposite.
  struct Durum {
    bool ilk;
    qint64 sonra;
    bool onbellekten;
  };
  // The values sit on both sides of each limit: a true answer is still cached at 9999 ms and gone
  // at 10000, a false one at 14999 and 15000.
  const std::vector<Durum> durumlar = {
      {true, 0, true},     {true, 5000, true},   {true, 9999, true},   {true, 10000, false},  {true, 12000, false},
      {false, 5000, true}, {false, 12000, true}, {false, 14999, true}, {false, 15000, false}, {false, 20000, false},
  };
  for (const auto &d : durumlar) {
    AgOrtami ortam;
    SahteInternet net;
    KaynakKapsami kk(&net);
    const QString id = QStringLiteral("onb-%1-%2").arg(d.ilk).arg(d.sonra);
    // With no address and a token, each fresh check costs exactly one internet question.
    cihazEkle(id, "", "tok");
    net.cevap = d.ilk;
    EXPECT_EQ(test::tamamla(CevrimKontrolServisi::sor(v, id)), d.ilk);
    // Flipping the answer reveals where the second one came from: {true, 9999} gives true with 1
    // question, {true, 10000} gives false with 2.
    net.cevap = !d.ilk;
    ortam.saat.ilerlet(d.sonra);
    const bool ikinci = test::tamamla(CevrimKontrolServisi::sor(v, id));
    EXPECT_EQ(ikinci, d.onbellekten ? d.ilk : !d.ilk) << d.ilk << " " << d.sonra;
    EXPECT_EQ(net.cagri, d.onbellekten ? 1 : 2) << d.ilk << " " << d.sonra;
  }
}

TEST_F(CevrimTest, OnbellekYanitinZamaniYanitinVerildigiAndir) {
  AgOrtami ortam;
  SahteInternet net;
  KaynakKapsami kk(&net);
  cihazEkle("a", "", "tok");
  cihazEkle("b", "", "tok");
  EXPECT_TRUE(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
  ortam.saat.ilerlet(5000);
  EXPECT_TRUE(test::tamamla(CevrimKontrolServisi::sor(v, "a"))); // cached, does not renew
  EXPECT_EQ(net.cagri, 1);
  // Other devices keep answers of their own.
  net.cevap = false;
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "b")));
  EXPECT_EQ(net.cagri, 2);
  // Now 25000 ms after the first answer for "a", past the life of a true answer, so it is asked
  // again and gets the new false.
  ortam.saat.ilerlet(20000);
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
  EXPECT_EQ(net.cagri, 3);
  EXPECT_EQ(net.sorulanlar, (QStringList{"a", "b", "a"}));
}

// No source is installed here. The third question comes after the cached false has expired, so the
// single log line holds across devices and across repeated checks.
TEST_F(CevrimTest, InternetYoksaYanlisVeBirKezGunluge) {
  AgOrtami ortam;
  test::LogYakalayici log;
  cihazEkle("a", "", "tok");
  cihazEkle("b", "", "tok");
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "b")));
  ortam.saat.ilerlet(20000);
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
  EXPECT_EQ(log.say("CevrimKontrolServisi: internet senkron servisi yok"), 1);
  for (const auto &s : log.satirlar)
    EXPECT_FALSE(s.contains("tok")) << s.toStdString();
}

// An exception from the internet source becomes a false answer and does not reach the caller; the
// count shows the source was really asked.
TEST_F(CevrimTest, InternetHatasiYanlisSayilir) {
  AgOrtami ortam;
  SahteInternet net;
  net.hataVer = true;
  KaynakKapsami kk(&net);
  cihazEkle("a", "", "tok");
  EXPECT_FALSE(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
  EXPECT_EQ(net.cagri, 1);
}

TEST_F(CevrimTest, CihazOkumaHatasiBekleyenHerkeseGecerVeKayitKalmaz) {
  AgOrtami ortam;
  cihazEkle("a", "", "");
  // Makes the device read fail. Unlike an internet failure, this one must reach each of the three
  // overlapping callers as an exception.
  v.close();
  std::vector<QCoro::Task<bool>> gorevler;
  for (int i = 0; i < 3; ++i)
    gorevler.push_back(CevrimKontrolServisi::sor(v, "a"));
  for (auto &g : gorevler)
    EXPECT_ANY_THROW(test::tamamla(std::move(g)));
  // Nothing was cached and no query is left in flight: the next one fails afresh.
  EXPECT_ANY_THROW(test::tamamla(CevrimKontrolServisi::sor(v, "a")));
}

namespace {

class SahteKanal final : public VeriKanali {
public:
  // Empty makes the live query throw, as a closed channel would.
  std::optional<qint64> anlik;
  qint64 son = 0;
  QCoro::Task<qint64> tamponMiktari() override {
    if (!anlik)
      throw std::runtime_error("kanal kapalı");
    co_return *anlik;
  }
  qint64 sonBildirilenTampon() const override { return son; }
};

} // namespace

TEST(KanalTamponu, AnlikYaDaSonBildirilen) {
  EXPECT_EQ(test::tamamla(kanalTamponu(nullptr)), 0);
  struct Durum {
    std::optional<qint64> anlik;
    qint64 son;
    qint64 beklenen;
  };
  // A live 0 is a real answer and is not replaced by the reported 300; only a throwing query falls
  // back to it.
  const std::vector<Durum> durumlar = {{512, 300, 512}, {0, 300, 0}, {std::nullopt, 300, 300}, {std::nullopt, 0, 0}};
  for (const auto &d : durumlar) {
    SahteKanal k;
    k.anlik = d.anlik;
    k.son = d.son;
    EXPECT_EQ(test::tamamla(kanalTamponu(&k)), d.beklenen);
  }
}
