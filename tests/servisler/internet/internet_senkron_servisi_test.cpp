// Two internet sync services, A and B, over in-memory connections and an in-memory relay,
// on a SahteSaat: sessions (offer chain, the 2 s rule, who is served), candidates that
// come early, signals while the signalling socket is down, the health pass and its probe,
// the 8 s grace and the connection version, and the relayed kinds that need an intact
// pairing.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/saat.h"
#include "destek/ag_alani.h"
#include "destek/bellek_aktarici.h"
#include "destek/bellek_webrtc.h"
#include "destek/test_ortami.h"
#include "platform/webrtc_baglantisi.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>

using namespace kavilo;
using namespace kavilo::test;

namespace {

template <typename T>
QCoro::Task<void> sakla(QCoro::Task<T> t, std::optional<T> *cikti) {
  T v = co_await std::move(t);
  cikti->emplace(std::move(v));
}

Cihaz satir(const QString &id, const QString &token, bool koptu = false) {
  Cihaz c;
  c.cihazId = id;
  c.guvenToken = token;
  c.eslesmeKoptu = koptu;
  return c;
}

struct Cihazlar {
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam{saat_};
  BellekFabrika f;
  std::map<QString, Aktarici *> herkes;
  std::map<QString, std::unique_ptr<Aktarici>> aktaricilar;
  std::map<QString, std::map<QString, Cihaz>> satirlar; // device → its rows
  std::map<QString, std::unique_ptr<InternetSenkronServisi>> s;

  InternetSenkronServisi &ekle(const QString &ad) {
    auto a = std::make_unique<Aktarici>();
    a->ben = ad;
    a->herkes = &herkes;
    herkes[ad] = a.get();
    InternetSenkronServisi::Bagimliliklar b;
    b.sinyal = a.get();
    b.fabrika = &f;
    b.cihazGetir = [this, ad](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto &m = satirlar[ad];
      auto i = m.find(id);
      if (i == m.end())
        co_return std::nullopt;
      std::optional<Cihaz> kopya = i->second; // a copy: the row stays
      co_return kopya;
    };
    aktaricilar[ad] = std::move(a);
    s[ad] = std::make_unique<InternetSenkronServisi>(b);
    s[ad]->baslat();
    return *s[ad];
  }
  void esle(const QString &x, const QString &y, const QString &token = QStringLiteral("T")) {
    satirlar[x][y] = satir(y, token);
    satirlar[y][x] = satir(x, token);
  }
  Aktarici &aktarici(const QString &ad) { return *aktaricilar[ad]; }
  // A signal as if relayed from `kimden` to `kime`.
  void sinyal(const QString &kimden, const QString &kime, const QJsonObject &v) {
    aktaricilar[kime]->sinyaller.yayinla(WebrtcSinyal{kimden, v});
  }
};

QJsonObject aday(const QString &metin = QStringLiteral("candidate:1 1 udp 2122260223 10.77.1.1 5000 typ host")) {
  return {{QStringLiteral("asama"), QStringLiteral("senkron_aday")},
          {QStringLiteral("candidate"), QJsonObject{{QStringLiteral("candidate"), metin},
                                                    {QStringLiteral("sdpMid"), QStringLiteral("0")},
                                                    {QStringLiteral("sdpMLineIndex"), 0}}}};
}

TEST(InternetSenkron, ErisimOturumKurarYetkiAlinirSurumArtar) {
  Cihazlar c;
  InternetSenkronServisi &a = c.ekle(QStringLiteral("A"));
  InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
  c.esle(QStringLiteral("A"), QStringLiteral("B"));
  const qint64 surum = a.baglantiSurumu().deger();
  std::optional<bool> erisim;
  auto g = sakla(a.erisilebilirMi(QStringLiteral("B")), &erisim);
  ASSERT_TRUE(bekleKadar([&] { return erisim.has_value(); }, 5000));
  EXPECT_TRUE(*erisim);
  EXPECT_GT(a.baglantiSurumu().deger(), surum);
  EXPECT_TRUE(a.istemciOturumuVar(QStringLiteral("B")));
  EXPECT_EQ(b.sunucuOturumSayisi(), 1);
  EXPECT_TRUE(a.cihazWebrtcBagliMi(QStringLiteral("B")));
  EXPECT_FALSE(a.cihazKirmiziGosterilsinMi(QStringLiteral("B")));
  EXPECT_EQ(c.aktarici(QStringLiteral("A")).sayi(QStringLiteral("senkron_teklif")), 1);
  EXPECT_EQ(c.aktarici(QStringLiteral("B")).sayi(QStringLiteral("senkron_yanit")), 1);

  // The channel authenticates against B's row of A.
  auto kanallar = a.istemciKanallari().kanallar(QStringLiteral("B"));
  ASSERT_EQ(kanallar.size(), 1u);
  EXPECT_TRUE(tamamla(a.istemciKanallari().yetkiliMiSagla(QStringLiteral("B"), kanallar[0], QString())));

  // B changes A's token: the next authentication gets senkron_red and the session closes.
  WebrtcVeriKanali *k = tamamla(a.istemciKanallari().oduncAl(QStringLiteral("B")));
  ASSERT_NE(k, nullptr);
  c.satirlar[QStringLiteral("B")][QStringLiteral("A")].guvenToken = QStringLiteral("yeni");
  WebrtcVeriKanali *ikinci = tamamla(a.istemciKanallari().oduncAl(QStringLiteral("B")));
  ASSERT_NE(ikinci, nullptr);
  EXPECT_FALSE(tamamla(a.istemciKanallari().yetkiliMiSagla(QStringLiteral("B"), ikinci, QString())));
  EXPECT_FALSE(a.istemciOturumuVar(QStringLiteral("B")));
  EXPECT_TRUE(a.istemciKanallari().authRedZamani(QStringLiteral("B")).has_value());
}

TEST(InternetSenkron, KimTeklifiyleBaglantiKurabilir) {
  Cihazlar c;
  c.ekle(QStringLiteral("A"));
  InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
  c.esle(QStringLiteral("A"), QStringLiteral("B"));
  c.satirlar[QStringLiteral("B")][QStringLiteral("K")] = satir(QStringLiteral("K"), QStringLiteral("T"), true);
  c.satirlar[QStringLiteral("B")][QStringLiteral("E")] = satir(QStringLiteral("E"), QString());
  const QJsonObject teklif{{QStringLiteral("asama"), QStringLiteral("senkron_teklif")},
                           {QStringLiteral("sdp"), QStringLiteral("bellek:999")},
                           {QStringLiteral("sdpType"), QStringLiteral("offer")}};
  struct Durum {
    const char *ad;
    QString kimden;
    QJsonObject veri;
  };
  QJsonObject sdpSayi = teklif;
  sdpSayi[QStringLiteral("sdp")] = 5;
  QJsonObject yanitTuru = teklif;
  yanitTuru[QStringLiteral("sdpType")] = QStringLiteral("answer");
  const std::vector<Durum> tablo{
      {"satirsiz cihaz", QStringLiteral("C"), teklif},         {"kopuk eslesme", QStringLiteral("K"), teklif},
      {"tokensiz satir", QStringLiteral("E"), teklif},         {"sdp metin degil", QStringLiteral("A"), sdpSayi},
      {"sdpType offer degil", QStringLiteral("A"), yanitTuru},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    const size_t once = c.f.ayarlar.size();
    c.sinyal(d.kimden, QStringLiteral("B"), d.veri);
    olaylariIsle(50);
    EXPECT_EQ(c.f.ayarlar.size(), once) << "bağlantı kurulmamalı";
    EXPECT_EQ(b.sunucuOturumSayisi(), 0);
  }
  // A paired one is served; a second within 2 s is ignored, one 2 s later replaces it.
  c.sinyal(QStringLiteral("A"), QStringLiteral("B"), teklif);
  ASSERT_TRUE(bekleKadar([&] { return b.sunucuOturumSayisi() == 1; }, 1000));
  const size_t bir = c.f.ayarlar.size();
  EXPECT_TRUE(c.f.ayarlar.back().canliTutmaDenetimi) << "sunucu oturumu ICE canlı tutma denetimiyle";
  c.saat_.ilerlet(1999);
  c.sinyal(QStringLiteral("A"), QStringLiteral("B"), teklif);
  olaylariIsle(50);
  EXPECT_EQ(c.f.ayarlar.size(), bir);
  c.saat_.ilerlet(1);
  c.sinyal(QStringLiteral("A"), QStringLiteral("B"), teklif);
  ASSERT_TRUE(bekleKadar([&] { return c.f.ayarlar.size() == bir + 1; }, 1000));
  EXPECT_EQ(b.sunucuOturumSayisi(), 1);
}

TEST(InternetSenkron, AktarilanTurlerYalnizSaglamEslesmedenIsleyicisineGider) {
  Cihazlar c;
  InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
  c.satirlar[QStringLiteral("B")][QStringLiteral("A")] = satir(QStringLiteral("A"), QStringLiteral("T"));
  c.satirlar[QStringLiteral("B")][QStringLiteral("K")] = satir(QStringLiteral("K"), QStringLiteral("T"), true);
  c.satirlar[QStringLiteral("B")][QStringLiteral("E")] = satir(QStringLiteral("E"), QString());
  const QStringList turler{QStringLiteral("senkron_tetikle"), QStringLiteral("oge_sil"),
                           QStringLiteral("klasor_eslesme_kaldir")};
  std::vector<std::tuple<QString, QString, QJsonObject>> gelen; // sender, kind, signal
  for (const QString &tur : turler)
    b.sinyalIsleyicisiEkle(tur, [&gelen, tur](const QString &kimden, const QJsonObject &v) {
      gelen.emplace_back(kimden, tur, v);
    });
  struct Durum {
    const char *ad;
    QString kimden;
    bool islenir;
  };
  const std::vector<Durum> tablo{{"saglam eslesme", QStringLiteral("A"), true},
                                 {"kopuk eslesme", QStringLiteral("K"), false},
                                 {"tokensiz satir", QStringLiteral("E"), false},
                                 {"satirsiz gonderen", QStringLiteral("C"), false}};
  for (const Durum &d : tablo)
    for (const QString &tur : turler) {
      SCOPED_TRACE(std::string(d.ad) + " " + tur.toStdString());
      gelen.clear();
      const QJsonObject v{{QStringLiteral("asama"), tur}, {QStringLiteral("uuid"), QStringLiteral("u1")}};
      c.sinyal(d.kimden, QStringLiteral("B"), v);
      olaylariIsle(30);
      ASSERT_EQ(gelen.size(), d.islenir ? 1u : 0u);
      if (d.islenir) {
        EXPECT_EQ(std::get<0>(gelen[0]), d.kimden);
        EXPECT_EQ(std::get<1>(gelen[0]), tur);
        EXPECT_EQ(std::get<2>(gelen[0]), v);
      }
    }
  // The pairing breaks later: the next signal of the same sender is refused.
  c.satirlar[QStringLiteral("B")][QStringLiteral("A")].eslesmeKoptu = true;
  gelen.clear();
  c.sinyal(QStringLiteral("A"), QStringLiteral("B"), {{QStringLiteral("asama"), QStringLiteral("oge_sil")}});
  olaylariIsle(30);
  EXPECT_TRUE(gelen.empty());
  // Other kinds pass the dispatcher without a handler of this table.
  c.sinyal(QStringLiteral("A"), QStringLiteral("B"), {{QStringLiteral("asama"), QStringLiteral("baska_tur")}});
  olaylariIsle(30);
  EXPECT_TRUE(gelen.empty());
}

TEST(InternetSenkron, ErkenAdaylarSinirliVeSonrakiOturumaEklenir) {
  for (const qint64 bekleme : {qint64(0), qint64(60001)}) {
    SCOPED_TRACE(bekleme);
    Cihazlar c;
    InternetSenkronServisi &a = c.ekle(QStringLiteral("A"));
    InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
    c.esle(QStringLiteral("A"), QStringLiteral("B"));
    // Dropped: not an object, a bad line index, over 1 KiB.
    QJsonObject nesneDegil{{QStringLiteral("asama"), QStringLiteral("senkron_aday")}, {QStringLiteral("candidate"), 3}};
    QJsonObject kotuSatir = aday();
    QJsonObject ic = kotuSatir[QStringLiteral("candidate")].toObject();
    ic[QStringLiteral("sdpMLineIndex")] = QStringLiteral("x");
    kotuSatir[QStringLiteral("candidate")] = ic;
    c.sinyal(QStringLiteral("A"), QStringLiteral("B"), nesneDegil);
    c.sinyal(QStringLiteral("A"), QStringLiteral("B"), kotuSatir);
    c.sinyal(QStringLiteral("A"), QStringLiteral("B"), aday(QString(2000, QLatin1Char('c'))));
    // Kept: at most 64 of a paired sender, for 60 s; a stranger's not at all.
    for (int i = 0; i < 70; ++i)
      c.sinyal(QStringLiteral("A"), QStringLiteral("B"), aday());
    c.sinyal(QStringLiteral("C"), QStringLiteral("B"), aday());
    olaylariIsle(50);
    c.saat_.ilerlet(bekleme);
    ASSERT_TRUE(tamamla(a.erisilebilirMi(QStringLiteral("B"))));
    ASSERT_EQ(b.sunucuOturumSayisi(), 1);
    olaylariIsle(50);
    BellekBaglanti *sunucuUcu = c.f.bul(2); // A's client session is 1, B's server session 2
    ASSERT_NE(sunucuUcu, nullptr);
    // The early ones, plus the one candidate A trickles during the offer.
    const int beklenen = bekleme == 0 ? 64 : 0;
    EXPECT_GE(sunucuUcu->eklenenAdaylar, beklenen);
    EXPECT_LE(sunucuUcu->eklenenAdaylar, beklenen + 1);
  }
}

TEST(InternetSenkron, SinyalSoketiKapaliykenOturumHemenBasarisizVeKuyrugaBirSeyGitmez) {
  Cihazlar c;
  InternetSenkronServisi &a = c.ekle(QStringLiteral("A"));
  c.ekle(QStringLiteral("B"));
  c.esle(QStringLiteral("A"), QStringLiteral("B"));
  c.aktarici(QStringLiteral("A")).bagli = false;
  // A fresh online report, so the presence question does not need the server.
  c.aktarici(QStringLiteral("A")).durumlar.yayinla(CevrimiciDurumu{QStringLiteral("B"), true, false, false, {}});
  std::optional<bool> erisim;
  auto g = sakla(a.erisilebilirMi(QStringLiteral("B")), &erisim);
  ASSERT_TRUE(bekleKadar([&] { return erisim.has_value(); }, 1000));
  EXPECT_FALSE(*erisim);
  EXPECT_EQ(c.aktarici(QStringLiteral("A")).sayi(QStringLiteral("senkron_teklif")), 0);
  EXPECT_EQ(c.aktarici(QStringLiteral("A")).sayi(QStringLiteral("senkron_aday")), 0);
  EXPECT_FALSE(a.istemciOturumuVar(QStringLiteral("B")));
}

TEST(InternetSenkron, SaglikYoklamasiOluEsiKapatirVeSekizSaniyeSonraKirmizi) {
  Cihazlar c;
  InternetSenkronServisi &a = c.ekle(QStringLiteral("A"));
  InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
  c.esle(QStringLiteral("A"), QStringLiteral("B"));
  ASSERT_TRUE(tamamla(a.erisilebilirMi(QStringLiteral("B"))));
  EXPECT_EQ(b.sunucuOturumSayisi(), 1);
  auto k = a.istemciKanallari().kanallar(QStringLiteral("B"));
  ASSERT_TRUE(tamamla(a.istemciKanallari().yetkiliMiSagla(QStringLiteral("B"), k[0], QString())));
  // A live peer answers the probe: the session stays.
  c.saat_.ilerlet(20000);
  olaylariIsle(100);
  EXPECT_TRUE(a.istemciOturumuVar(QStringLiteral("B")));

  // B dies without a word (SIGKILL): its server end goes silent.
  BellekBaglanti *sunucuUcu = c.f.bul(2);
  ASSERT_NE(sunucuUcu, nullptr);
  sunucuUcu->sustur();
  const qint64 surum = a.baglantiSurumu().deger();
  c.saat_.ilerlet(20000); // the next pass probes the idle session
  olaylariIsle(100);
  EXPECT_TRUE(a.istemciOturumuVar(QStringLiteral("B")));
  c.saat_.ilerlet(5000); // no answer in 5 s: closed
  ASSERT_TRUE(bekleKadar([&] { return !a.istemciOturumuVar(QStringLiteral("B")); }, 1000));
  EXPECT_GT(a.baglantiSurumu().deger(), surum);
  // The rail may show B unreachable only once nothing was seen connected for 8 s.
  EXPECT_FALSE(a.cihazKirmiziGosterilsinMi(QStringLiteral("B")));
  const qint64 surum2 = a.baglantiSurumu().deger();
  c.saat_.ilerlet(7999);
  olaylariIsle(20);
  EXPECT_FALSE(a.cihazKirmiziGosterilsinMi(QStringLiteral("B")));
  c.saat_.ilerlet(1);
  olaylariIsle(50);
  EXPECT_TRUE(a.cihazKirmiziGosterilsinMi(QStringLiteral("B")));
  EXPECT_GT(a.baglantiSurumu().deger(), surum2) << "8 s bekleme sürümü yükseltir";
}

} // namespace

namespace {

// Two services over real webrtcbin connections, in a network namespace of the test's own.
struct GercekCihazlar {
  std::map<QString, Aktarici *> herkes;
  std::map<QString, std::unique_ptr<Aktarici>> aktaricilar;
  std::map<QString, std::map<QString, Cihaz>> satirlar;
  std::map<QString, std::unique_ptr<InternetSenkronServisi>> s;

  InternetSenkronServisi &ekle(const QString &ad) {
    auto a = std::make_unique<Aktarici>();
    a->ben = ad;
    a->herkes = &herkes;
    herkes[ad] = a.get();
    InternetSenkronServisi::Bagimliliklar b;
    b.sinyal = a.get();
    b.fabrika = &webrtcBaglantiFabrikasi();
    b.cihazGetir = [this, ad](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto &m = satirlar[ad];
      auto i = m.find(id);
      if (i == m.end())
        co_return std::nullopt;
      std::optional<Cihaz> kopya = i->second;
      co_return kopya;
    };
    aktaricilar[ad] = std::move(a);
    s[ad] = std::make_unique<InternetSenkronServisi>(b);
    s[ad]->baslat();
    return *s[ad];
  }
};

} // namespace

TEST(InternetSenkronWebrtc, GercekOturumYetkiDortKanalVeParcaliYanki) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    GTEST_SKIP() << "GStreamer webrtcbin yok";
  GercekCihazlar c;
  InternetSenkronServisi &a = c.ekle(QStringLiteral("A"));
  InternetSenkronServisi &b = c.ekle(QStringLiteral("B"));
  for (const auto &[x, y] :
       {std::pair{QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("B"), QStringLiteral("A")}})
    c.satirlar[x][y] = satir(y, QStringLiteral("T"));
  // An echo kind of this test only: the answer repeats the request's text.
  b.sunucuKanallari().isleyiciEkle(
      QStringLiteral("yanki"), [](const QString &, WebrtcVeriKanali *k, const QJsonObject &istek) {
        const QByteArray y = QByteArray(R"({"tip":"yanki_yanit","veri":")") +
                             istek.value(QStringLiteral("veri")).toString().toUtf8() + R"(","istekId":")" +
                             istek.value(QStringLiteral("istekId")).toString().toUtf8() + R"("})";
        IstemciKanallari::metinGonder(k, y, 1);
      });
  const QString B = QStringLiteral("B");
  // A session whose ICE fails is closed and the next question builds a new one, as the
  // program does; on a loaded machine the first checks may time out, so three questions.
  bool ulasti = false;
  for (int soru = 0; soru < 3 && !ulasti; ++soru)
    ulasti = tamamla(a.erisilebilirMi(B), 30000);
  ASSERT_TRUE(ulasti);
  EXPECT_TRUE(a.cihazWebrtcBagliMi(B));
  EXPECT_EQ(b.sunucuOturumSayisi(), 1);

  // Six borrowers at once: four channels, at most three ordinary loans, all approved.
  std::vector<std::optional<WebrtcVeriKanali *>> al(6);
  std::vector<QCoro::Task<void>> g;
  for (int i = 0; i < 6; ++i)
    g.push_back(sakla(a.istemciKanallari().oduncAl(B, KanalOduncu{false, i == 5, {}}), &al[i]));
  ASSERT_TRUE(bekleKadar([&] { return al[0] && al[1] && al[2] && al[5]; }, 30000));
  EXPECT_EQ(a.istemciKanallari().kanalSayisi(B), 4);
  EXPECT_FALSE(al[3] || al[4]);
  for (int i : {0, 1, 2, 5}) {
    ASSERT_NE(*al[i], nullptr);
    EXPECT_TRUE(tamamla(a.istemciKanallari().yetkiliMiSagla(B, *al[i], QString()), 30000));
  }

  // 5 MiB each way, in frames under the limit.
  QByteArray veri(5 * 1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < veri.size(); ++i)
    veri[i] = char('a' + i % 26);
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("yanki")));
  istek.ekle(QStringLiteral("veri"), SiraliJson::metin(QString::fromLatin1(veri)));
  const std::optional<QJsonObject> y =
      tamamla(a.istemciKanallari().istekGonderVeYanitBekle(B, *al[0], istek, QStringLiteral("yanki"), 60000), 90000);
  ASSERT_TRUE(y.has_value());
  EXPECT_TRUE(y->value(QStringLiteral("veri")).toString().toLatin1() == veri);
  for (int i : {0, 1, 2, 5})
    a.istemciKanallari().geriVer(B, *al[i]);
  EXPECT_TRUE(bekleKadar([&] { return al[3] && al[4]; }, 2000));
}
