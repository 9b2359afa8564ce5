// The data channels of the internet sync over in-memory connections, on a SahteSaat:
// the pool (limits, queue order, closed channels, bounded borrows), authentication on
// both sides, the router's matching of answers, and the fragments of long texts.

#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/mesaj_parcalari.h"
#include "servisler/internet/sunucu_kanallari.h"

#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "destek/bellek_webrtc.h"
#include "destek/test_ortami.h"
#include "servisler/yedek/cevrim_kontrol_servisi.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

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

// Device A (the client, asking) and its peers, each peer serving on its own connection.
struct Ortam {
  SahteSaat saat_{1'750'000'000'000};
  SaatKapsami kapsam{saat_};
  BellekFabrika f;
  std::map<QString, Cihaz> aSatirlari;      // A's rows of its peers
  std::map<QString, Cihaz> sunucuSatirlari; // each peer's row of A
  struct Es {
    std::unique_ptr<WebrtcBaglantisi> istemci; // A's client session to the peer
    std::unique_ptr<WebrtcBaglantisi> sunucu;  // the peer's server session
    std::unique_ptr<SunucuKanallari> kanallar;
  };
  std::map<QString, Es> esler;
  int kapatmalar = 0;
  std::unique_ptr<IstemciKanallari> istemci;
  // While set and not done, the serving side's row reads wait for it (a slow database).
  std::shared_ptr<TekSeferlikBitis> satirKapisi;

  Ortam() {
    IstemciKanallari::Kancalar k;
    k.oturumVar = [this](const QString &p) { return esler.count(p) > 0 && esler[p].istemci != nullptr; };
    k.oturumKullanilabilir = [this](const QString &p) {
      if (esler.count(p) == 0 || !esler[p].istemci)
        return false;
      const auto d = esler[p].istemci->durum();
      return d != WebrtcBaglantisi::Durum::basarisiz && d != WebrtcBaglantisi::Durum::kopuk &&
             d != WebrtcBaglantisi::Durum::kapali;
    };
    k.oturumHazirla = [](QString) -> QCoro::Task<bool> { co_return false; };
    k.kanalAc = [this](QString p, int n) -> QCoro::Task<WebrtcVeriKanali *> {
      if (esler.count(p) == 0 || !esler[p].istemci)
        co_return nullptr;
      QPointer<WebrtcVeriKanali> ch = esler[p].istemci->kanalAc(QStringLiteral("senkron%1").arg(n));
      while (ch && ch->durum() == WebrtcVeriKanali::Durum::baglaniyor)
        co_await kanalOlayiniBekle(ch, 50);
      co_return ch.data();
    };
    k.oturumuKapat = [this](QString p) -> QCoro::Task<void> {
      ++kapatmalar;
      if (esler.count(p) && esler[p].istemci) {
        istemci->oturumKapandi(p);
        esler[p].istemci->kapat();
      }
      co_return;
    };
    k.cihazGetir = [this](QString p) -> QCoro::Task<std::optional<Cihaz>> {
      auto i = aSatirlari.find(p);
      if (i == aSatirlari.end())
        co_return std::nullopt;
      std::optional<Cihaz> kopya = i->second; // a copy: the row stays
      co_return kopya;
    };
    istemci = std::make_unique<IstemciKanallari>(k);
  }

  // A opens a session to `peer` with channel 0; the peer serves it.
  WebrtcVeriKanali *baglan(const QString &peer, bool sunucuVar = true) {
    Es &e = esler[peer];
    e.istemci = f.yap({});
    e.sunucu = f.yap({});
    if (sunucuVar) {
      SunucuKanallari::Kancalar sk;
      sk.cihazGetir = [this](QString) -> QCoro::Task<std::optional<Cihaz>> {
        if (std::shared_ptr<TekSeferlikBitis> kapi = satirKapisi)
          co_await kapi->bekle();
        auto i = sunucuSatirlari.find(QStringLiteral("A"));
        if (i == sunucuSatirlari.end())
          co_return std::nullopt;
        std::optional<Cihaz> kopya = i->second; // a copy: the row stays
        co_return kopya;
      };
      sk.guncelOturumda = [](const QString &, WebrtcVeriKanali *) { return true; };
      e.kanallar = std::make_unique<SunucuKanallari>(sk);
      SunucuKanallari *sunucu = e.kanallar.get();
      QObject::connect(e.sunucu.get(), &WebrtcBaglantisi::kanalGeldi, sunucu,
                       [sunucu](WebrtcVeriKanali *k) { sunucu->kanalGeldi(QStringLiteral("A"), k); });
    }
    WebrtcVeriKanali *k0 = e.istemci->kanalAc(QStringLiteral("senkron0"));
    const auto teklif = tamamla(e.istemci->teklifOlustur());
    EXPECT_TRUE(tamamla(e.sunucu->uzakTanimAyarla(*teklif)).isEmpty());
    const auto yanit = tamamla(e.sunucu->yanitOlustur());
    EXPECT_TRUE(tamamla(e.istemci->uzakTanimAyarla(*yanit)).isEmpty());
    EXPECT_TRUE(bekleKadar([&] { return k0->durum() == WebrtcVeriKanali::Durum::acik; }, 2000));
    istemci->kanalEklendi(peer, k0);
    return k0;
  }

  BellekBaglanti *bellek(WebrtcBaglantisi *b) { return static_cast<BellekBaglanti *>(b); }
  // The peer's twin of one of A's channels.
  BellekKanal *ikiz(WebrtcVeriKanali *k) { return static_cast<BellekKanal *>(k)->es.data(); }
};

// ---------------------------------------------------------------- pool

TEST(KanalHavuzu, SiradanOdunclerUcteKalirKuyrukSirasiylaVeOncelikliOneGecer) {
  Ortam o;
  o.baglan(QStringLiteral("B"));
  const QString B = QStringLiteral("B");
  std::vector<std::optional<WebrtcVeriKanali *>> al(6);
  std::vector<QCoro::Task<void>> gorevler;
  for (int i = 0; i < 6; ++i)
    gorevler.push_back(sakla(o.istemci->oduncAl(B), &al[i]));
  ASSERT_TRUE(bekleKadar([&] { return al[0] && al[1] && al[2]; }, 3000));
  olaylariIsle(50);
  EXPECT_EQ(o.istemci->kanalSayisi(B), 3);
  EXPECT_EQ(o.istemci->oduncSayisi(B), 3);
  EXPECT_EQ(o.istemci->bekleyenSayisi(B), 3);
  EXPECT_FALSE(al[3] || al[4] || al[5]);

  // A thumbnail borrower may take the fourth channel; no fifth is ever opened.
  std::optional<WebrtcVeriKanali *> kucuk, kucuk2;
  auto g1 = sakla(o.istemci->oduncAl(B, {false, true, {}}), &kucuk);
  ASSERT_TRUE(bekleKadar([&] { return kucuk.has_value(); }, 3000));
  EXPECT_NE(*kucuk, nullptr);
  EXPECT_EQ(o.istemci->kanalSayisi(B), 4);
  auto g2 = sakla(o.istemci->oduncAl(B, {true, true, {}}), &kucuk2); // priority: to the front
  olaylariIsle(50);
  EXPECT_EQ(o.istemci->kanalSayisi(B), 4);
  EXPECT_EQ(o.istemci->bekleyenSayisi(B), 4);

  // Given back: straight to the priority waiter, then to the ordinary ones in order.
  o.istemci->geriVer(B, *al[0]);
  ASSERT_TRUE(bekleKadar([&] { return kucuk2.has_value(); }, 1000));
  EXPECT_EQ(*kucuk2, *al[0]);
  o.istemci->geriVer(B, *al[1]);
  ASSERT_TRUE(bekleKadar([&] { return al[3].has_value(); }, 1000));
  EXPECT_EQ(*al[3], *al[1]);
  EXPECT_FALSE(al[4] || al[5]);
  o.istemci->geriVer(B, *al[2]);
  ASSERT_TRUE(bekleKadar([&] { return al[4].has_value(); }, 1000));
  EXPECT_FALSE(al[5]);

  // Closing the session wakes the last waiter with none.
  o.istemci->oturumKapandi(B);
  ASSERT_TRUE(bekleKadar([&] { return al[5].has_value(); }, 1000));
  EXPECT_EQ(*al[5], nullptr);
}

// A borrower that names channels to leave for last gets another free one when there is
// one, else one of those (never none, never a new channel opened for it).
TEST(KanalHavuzu, SonaBirakilanKanalBaskaBosKanalVarkenVerilmez) {
  Ortam o;
  const QString B = QStringLiteral("B");
  WebrtcVeriKanali *k0 = o.baglan(B);
  std::optional<WebrtcVeriKanali *> ikinci;
  auto g = sakla(o.istemci->oduncAl(B), &ikinci); // channel 0 is free: taken
  ASSERT_TRUE(bekleKadar([&] { return ikinci.has_value(); }, 3000));
  ASSERT_EQ(*ikinci, k0);
  std::optional<WebrtcVeriKanali *> k1;
  auto g1 = sakla(o.istemci->oduncAl(B), &k1); // none free: channel 1 opened
  ASSERT_TRUE(bekleKadar([&] { return k1.has_value(); }, 3000));
  ASSERT_NE(*k1, nullptr);
  o.istemci->geriVer(B, k0);
  o.istemci->geriVer(B, *k1);
  struct Satir {
    std::set<WebrtcVeriKanali *> sonaBirak;
    WebrtcVeriKanali *beklenen;
  };
  const std::vector<Satir> tablo{{{}, k0}, {{k0}, *k1}, {{*k1}, k0}, {{k0, *k1}, k0}};
  for (const Satir &t : tablo) {
    std::optional<WebrtcVeriKanali *> alinan;
    auto ga = sakla(o.istemci->oduncAlSinirli(B, 1000, false, t.sonaBirak), &alinan);
    ASSERT_TRUE(bekleKadar([&] { return alinan.has_value(); }, 3000));
    EXPECT_EQ(*alinan, t.beklenen);
    EXPECT_EQ(o.istemci->kanalSayisi(B), 2);
    if (*alinan)
      o.istemci->geriVer(B, *alinan);
  }
}

TEST(KanalHavuzu, KapananKanalHavuzdanCikarGeriVermeBirSeyYapmazBekleyenYenisiniAlir) {
  Ortam o;
  const QString B = QStringLiteral("B");
  o.baglan(B);
  std::vector<std::optional<WebrtcVeriKanali *>> al(4);
  std::vector<QCoro::Task<void>> g;
  for (int i = 0; i < 4; ++i)
    g.push_back(sakla(o.istemci->oduncAl(B), &al[i]));
  ASSERT_TRUE(bekleKadar([&] { return al[0] && al[1] && al[2]; }, 3000));
  EXPECT_EQ(o.istemci->bekleyenSayisi(B), 1);

  // The peer closes a lent channel: it leaves list and lent set at once.
  WebrtcVeriKanali *kapanan = *al[1];
  o.ikiz(kapanan)->kapat();
  ASSERT_TRUE(bekleKadar([&] { return al[3].has_value(); }, 3000));
  EXPECT_NE(*al[3], nullptr);
  EXPECT_NE(*al[3], kapanan);
  EXPECT_EQ((*al[3])->durum(), WebrtcVeriKanali::Durum::acik);
  EXPECT_EQ(o.istemci->kanalSayisi(B), 3);
  EXPECT_EQ(o.istemci->oduncSayisi(B), 3);
  for (WebrtcVeriKanali *k : o.istemci->kanallar(B))
    EXPECT_NE(k, kapanan);

  // Its late give-back does nothing; a free one closing by itself leaves as well.
  o.istemci->geriVer(B, kapanan);
  EXPECT_EQ(o.istemci->oduncSayisi(B), 3);
  o.istemci->geriVer(B, *al[0]);
  (*al[0])->kapat();
  ASSERT_TRUE(bekleKadar([&] { return o.istemci->kanalSayisi(B) == 2; }, 1000));
  std::optional<WebrtcVeriKanali *> yeni;
  auto g2 = sakla(o.istemci->oduncAl(B), &yeni);
  ASSERT_TRUE(bekleKadar([&] { return yeni.has_value(); }, 3000));
  ASSERT_NE(*yeni, nullptr);
  EXPECT_EQ((*yeni)->durum(), WebrtcVeriKanali::Durum::acik);
}

TEST(KanalHavuzu, SinirliOduncZamanindaBosDonerSonraGelenKanalGeriGider) {
  Ortam o;
  const QString B = QStringLiteral("B");
  o.baglan(B);
  std::vector<std::optional<WebrtcVeriKanali *>> al(3);
  std::vector<QCoro::Task<void>> g;
  for (int i = 0; i < 3; ++i)
    g.push_back(sakla(o.istemci->oduncAl(B), &al[i]));
  ASSERT_TRUE(bekleKadar([&] { return al[0] && al[1] && al[2]; }, 3000));

  // A queue limit of 5 s: none once it passes, and the waiter leaves the queue.
  std::optional<WebrtcVeriKanali *> kuyruk;
  auto g1 = sakla(o.istemci->oduncAl(B, {false, false, 5000}), &kuyruk);
  olaylariIsle();
  EXPECT_EQ(o.istemci->bekleyenSayisi(B), 1);
  o.saat_.ilerlet(4999);
  olaylariIsle();
  EXPECT_FALSE(kuyruk.has_value());
  o.saat_.ilerlet(1);
  ASSERT_TRUE(bekleKadar([&] { return kuyruk.has_value(); }, 1000));
  EXPECT_EQ(*kuyruk, nullptr);
  EXPECT_EQ(o.istemci->bekleyenSayisi(B), 0);

  // The bounded borrow: none at its limit; a channel handed over later goes back.
  std::optional<WebrtcVeriKanali *> sinirli;
  auto g2 = sakla(o.istemci->oduncAlSinirli(B, 1000), &sinirli);
  olaylariIsle();
  o.saat_.ilerlet(1000);
  olaylariIsle();
  ASSERT_TRUE(bekleKadar([&] { return sinirli.has_value(); }, 1000));
  EXPECT_EQ(*sinirli, nullptr);
  o.istemci->geriVer(B, *al[0]);
  olaylariIsle();
  EXPECT_EQ(o.istemci->oduncSayisi(B), 2);
}

TEST(KanalHavuzu, OturumYoksaVeKurulamazsaBosDoner) {
  Ortam o;
  std::optional<WebrtcVeriKanali *> k;
  auto g = sakla(o.istemci->oduncAl(QStringLiteral("yok")), &k);
  ASSERT_TRUE(bekleKadar([&] { return k.has_value(); }, 1000));
  EXPECT_EQ(*k, nullptr);
}

// ---------------------------------------------------------------- authentication

TEST(KanalYetkisi, IkiTarafTablosu) {
  struct Durum {
    const char *ad;
    std::optional<Cihaz> sunucuSatiri; // the peer's row of A
    QString aToken;                    // A's row of the peer
    bool onay;
  };
  const QString T = QStringLiteral("dogru-token");
  const std::vector<Durum> tablo{
      {"satir yok", std::nullopt, T, false},
      {"bos token", satir(QStringLiteral("A"), QString()), QString(), false},
      {"kopuk eslesme", satir(QStringLiteral("A"), T, true), T, false},
      {"yanlis token", satir(QStringLiteral("A"), T), QStringLiteral("baska"), false},
      {"dogru token", satir(QStringLiteral("A"), T), T, true},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    const QString B = QStringLiteral("B");
    if (d.sunucuSatiri)
      o.sunucuSatirlari[QStringLiteral("A")] = *d.sunucuSatiri;
    o.aSatirlari[B] = satir(B, d.aToken);
    WebrtcVeriKanali *k0 = o.baglan(B);
    // Two borrowers ask at once on the fresh channel: one handshake, one result for both.
    std::optional<bool> sonuc, ikinci;
    auto g = sakla(o.istemci->yetkiliMiSagla(B, k0, QString()), &sonuc);
    auto g2 = sakla(o.istemci->yetkiliMiSagla(B, k0, QString()), &ikinci);
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value() && ikinci.has_value(); }, 3000));
    EXPECT_EQ(*sonuc, d.onay);
    EXPECT_EQ(*ikinci, d.onay);
    EXPECT_EQ(static_cast<BellekKanal *>(k0)->gonderilen, 1);
    EXPECT_EQ(o.istemci->yetkiliMi(k0), d.onay);
    EXPECT_EQ(o.esler[B].kanallar->onayliMi(o.ikiz(k0)), d.onay);
    // A refusal closes the session and records when; approval clears nothing to close.
    EXPECT_EQ(o.kapatmalar, d.onay ? 0 : 1);
    EXPECT_EQ(o.istemci->authRedZamani(B).has_value(), !d.onay);
    if (d.onay) { // remembered: a second call asks nothing
      const int once = static_cast<BellekKanal *>(k0)->gonderilen;
      EXPECT_TRUE(tamamla(o.istemci->yetkiliMiSagla(B, k0, QString())));
      EXPECT_EQ(static_cast<BellekKanal *>(k0)->gonderilen, once);
    }
  }
}

TEST(KanalYetkisi, SunucuTarafiLiteralCerceveler) {
  // Frames as another implementation might send them; what the serving side answers.
  struct Durum {
    const char *ad;
    QByteArray cerceve;
    QByteArray yanit; // empty: no answer at all
  };
  const std::vector<Durum> tablo{
      {"dogru", R"({"tip":"senkron_auth","guvenToken":"T","istekId":"i1_0"})",
       R"({"tip":"senkron_onay","istekId":"i1_0"})"},
      {"token yok", R"({"tip":"senkron_auth","istekId":"i1_1"})", R"({"tip":"senkron_red","istekId":"i1_1"})"},
      {"token sayi", R"({"tip":"senkron_auth","guvenToken":7,"istekId":"i1_2"})",
       R"({"tip":"senkron_red","istekId":"i1_2"})"},
      {"baskasinin", R"({"tip":"senkron_auth","guvenToken":"U","istekId":"i1_3"})",
       R"({"tip":"senkron_red","istekId":"i1_3"})"},
      {"istekId yok", R"({"tip":"senkron_auth","guvenToken":"T"})", R"({"tip":"senkron_onay"})"},
      {"onaysiz istek", R"({"tip":"index_istek","istekId":"i1_4"})", ""},
      {"onaysiz parca", R"({"tip":"mesaj_parcasi","mesajId":1,"sira":0,"toplam":2,"veri":"e30="})", ""},
      {"onaysiz 1 MiB",
       QByteArray(R"({"tip":"senkron_auth","guvenToken":"T","x":")") + QByteArray(1 << 20, 'a') + "\"}", ""},
      {"JSON degil", "senkron_auth", ""},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    o.f.enBuyukMesaj = 2 << 20; // so that the 1 MiB frame reaches the gate
    const QString B = QStringLiteral("B");
    o.sunucuSatirlari[QStringLiteral("A")] = satir(QStringLiteral("A"), QStringLiteral("T"));
    WebrtcVeriKanali *k0 = o.baglan(B);
    std::vector<QByteArray> gelen;
    QObject::connect(k0, &WebrtcVeriKanali::metinGeldi, [&](const QByteArray &m) { gelen.push_back(m); });
    ASSERT_TRUE(k0->metinGonder(d.cerceve));
    if (d.yanit.isEmpty()) {
      olaylariIsle(100);
      EXPECT_TRUE(gelen.empty());
    } else {
      ASSERT_TRUE(bekleKadar([&] { return !gelen.empty(); }, 2000));
      EXPECT_EQ(gelen[0], d.yanit);
    }
  }
}

TEST(KanalYetkisi, YanitsizDenemeler3_3_20SaniyeVeKanalKapanirsaBiter) {
  for (const bool kapat : {false, true}) {
    SCOPED_TRACE(kapat ? "deneme sirasinda kanal kapanir" : "uc deneme");
    Ortam o;
    const QString B = QStringLiteral("B");
    o.aSatirlari[B] = satir(B, QStringLiteral("T"));
    WebrtcVeriKanali *k0 = o.baglan(B, /*sunucuVar=*/false); // nobody answers
    auto *bk = static_cast<BellekKanal *>(k0);
    std::optional<bool> sonuc;
    auto g = sakla(o.istemci->yetkiliMiSagla(B, k0, QString()), &sonuc);
    ASSERT_TRUE(bekleKadar([&] { return bk->gonderilen == 1; }, 1000));
    o.saat_.ilerlet(2999);
    olaylariIsle();
    EXPECT_EQ(bk->gonderilen, 1);
    if (kapat) {
      o.ikiz(k0)->kapat();
      olaylariIsle();
      o.saat_.ilerlet(1);
      ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }, 1000));
      EXPECT_FALSE(*sonuc);
      EXPECT_EQ(bk->gonderilen, 1);
      continue;
    }
    o.saat_.ilerlet(1);
    ASSERT_TRUE(bekleKadar([&] { return bk->gonderilen == 2; }, 1000));
    o.saat_.ilerlet(3000);
    ASSERT_TRUE(bekleKadar([&] { return bk->gonderilen == 3; }, 1000));
    o.saat_.ilerlet(19999);
    olaylariIsle();
    EXPECT_FALSE(sonuc.has_value());
    o.saat_.ilerlet(1);
    ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }, 1000));
    EXPECT_FALSE(*sonuc);
    EXPECT_EQ(o.istemci->bekleyenIstekSayisi(), 0);
    // 26 s without a word from the peer: its session is dead and closed.
    EXPECT_EQ(o.kapatmalar, 1);
  }
}

// A request that waits out a long limit while the peer sends nothing at all closes the
// peer's session (a killed program's session still reads "connected"); any text or
// binary message from the peer during the wait, or a short limit, keeps it.
TEST(KanalYetkisi, UzunBeklemedeSusanEsinOturumuKapanir) {
  struct Durum {
    const char *ad;
    qint64 limitMs;
    int esinIletisi; // 0 none, 1 text, 2 binary, sent halfway through the wait
    int kapatma;
  };
  for (const Durum &d : {Durum{"20 s, hiçbir şey", 20000, 0, 1}, Durum{"20 s, bir metin", 20000, 1, 0},
                         Durum{"20 s, bir ikili", 20000, 2, 0}, Durum{"3 s, hiçbir şey", 3000, 0, 0}}) {
    SCOPED_TRACE(d.ad);
    Ortam o;
    const QString B = QStringLiteral("B");
    o.aSatirlari[B] = satir(B, QStringLiteral("T"));
    WebrtcVeriKanali *k0 = o.baglan(B, /*sunucuVar=*/false);
    std::optional<std::optional<QJsonObject>> yanit;
    SiraliJson istek = SiraliJson::nesne();
    istek.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("index_istek")));
    auto g = sakla(o.istemci->istekGonderVeYanitBekle(B, k0, istek, QStringLiteral("index_istek"), d.limitMs), &yanit);
    ASSERT_TRUE(bekleKadar([&] { return static_cast<BellekKanal *>(k0)->gonderilen == 1; }, 1000));
    o.saat_.ilerlet(d.limitMs / 2);
    if (d.esinIletisi == 1)
      o.ikiz(k0)->metinGonder(R"({"tip":"baska","istekId":"x"})");
    if (d.esinIletisi == 2)
      o.ikiz(k0)->baytGonder(QByteArray(16, 'v'));
    olaylariIsle();
    o.saat_.ilerlet(d.limitMs - d.limitMs / 2);
    ASSERT_TRUE(bekleKadar([&] { return yanit.has_value(); }, 1000));
    EXPECT_FALSE(yanit->has_value());
    EXPECT_EQ(o.kapatmalar, d.kapatma);
    EXPECT_EQ(o.istemci->kanalSayisi(B), 1 - d.kapatma);
  }
}

TEST(KanalYetkisi, OnayliKanalSatirDegisinceHizmetiKeser) {
  Ortam o;
  const QString B = QStringLiteral("B");
  o.sunucuSatirlari[QStringLiteral("A")] = satir(QStringLiteral("A"), QStringLiteral("T"));
  o.aSatirlari[B] = satir(B, QStringLiteral("T"));
  WebrtcVeriKanali *k0 = o.baglan(B);
  int hizmet = 0;
  o.esler[B].kanallar->isleyiciEkle(QStringLiteral("yanki"),
                                    [&](const QString &, WebrtcVeriKanali *, const QJsonObject &) { ++hizmet; });
  ASSERT_TRUE(tamamla(o.istemci->yetkiliMiSagla(B, k0, QString())));
  k0->metinGonder(R"({"tip":"yanki","istekId":"i1_9"})");
  k0->metinGonder(R"({"tip":"bilinmeyen","istekId":"i1_10"})");
  ASSERT_TRUE(bekleKadar([&] { return hizmet == 1; }, 1000));
  // The peer gives A a new token: the next request is not served and the mark is gone.
  o.sunucuSatirlari[QStringLiteral("A")].guvenToken = QStringLiteral("yeni");
  k0->metinGonder(R"({"tip":"yanki","istekId":"i1_11"})");
  olaylariIsle(100);
  EXPECT_EQ(hizmet, 1);
  EXPECT_FALSE(o.esler[B].kanallar->onayliMi(o.ikiz(k0)));
}

TEST(KanalYetkisi, HizmetBekleyenIstekler64MiBiAsincaKanalKapanir) {
  // Requests of 1 MiB while the serving side's row reads wait: 63 of them wait and are
  // all served; the 64th would take what waits over 64 MiB, so the channel is closed and
  // what waited is not served.
  for (const int istekSayisi : {63, 64}) {
    SCOPED_TRACE(istekSayisi);
    Ortam o;
    o.f.enBuyukMesaj = 2 << 20; // one message per request
    const QString B = QStringLiteral("B");
    o.sunucuSatirlari[QStringLiteral("A")] = satir(QStringLiteral("A"), QStringLiteral("T"));
    o.aSatirlari[B] = satir(B, QStringLiteral("T"));
    WebrtcVeriKanali *k0 = o.baglan(B);
    int hizmet = 0;
    o.esler[B].kanallar->isleyiciEkle(QStringLiteral("yanki"),
                                      [&](const QString &, WebrtcVeriKanali *, const QJsonObject &) { ++hizmet; });
    ASSERT_TRUE(tamamla(o.istemci->yetkiliMiSagla(B, k0, QString())));
    o.satirKapisi = std::make_shared<TekSeferlikBitis>();
    const QByteArray dolgu(1 << 20, 'a');
    for (int i = 0; i < istekSayisi; ++i)
      ASSERT_TRUE(
          k0->metinGonder(R"({"tip":"yanki","x":")" + dolgu + R"(","istekId":"i1_)" + QByteArray::number(i) + "\"}"));
    olaylariIsle(200);
    EXPECT_EQ(hizmet, 0);
    const bool kapanmali = istekSayisi == 64;
    EXPECT_EQ(k0->durum() == WebrtcVeriKanali::Durum::kapali, kapanmali);
    o.satirKapisi->tamamla();
    olaylariIsle(200);
    EXPECT_EQ(hizmet, kapanmali ? 0 : istekSayisi);
  }
}

// ---------------------------------------------------------------- router

TEST(Yonlendirici, LiteralCercevelerVeYabanciIstekId) {
  Ortam o;
  const QString B = QStringLiteral("B"), C = QStringLiteral("C");
  WebrtcVeriKanali *kb = o.baglan(B, false);
  WebrtcVeriKanali *kc = o.baglan(C, false);
  std::optional<std::optional<QJsonObject>> yanit;
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("index_istek")));
  istek.ekle(QStringLiteral("damga"), SiraliJson::sayi(5));
  std::vector<QByteArray> bGelen;
  QObject::connect(o.ikiz(kb), &WebrtcVeriKanali::metinGeldi, [&](const QByteArray &m) { bGelen.push_back(m); });
  auto g = sakla(o.istemci->istekGonderVeYanitBekle(B, kb, istek, QStringLiteral("index_istek")), &yanit);
  ASSERT_TRUE(bekleKadar([&] { return !bGelen.empty(); }, 1000));
  // istekId stands last, the other members in the order given.
  const QByteArray &giden = bGelen[0];
  EXPECT_TRUE(giden.startsWith(R"({"tip":"index_istek","damga":5,"istekId":"i)")) << giden.toStdString();
  const QString id = QJsonDocument::fromJson(giden).object().value(QStringLiteral("istekId")).toString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^i\\d+_\\d+$")).match(id).hasMatch());

  const QByteArray cevap = QByteArray(R"({"tip":"index_yanit","istekId":")") + id.toUtf8() + R"("})";
  // Dropped: C answering B's request, not JSON, no istekId, a transfer kind.
  o.ikiz(kc)->metinGonder(cevap);
  o.ikiz(kb)->metinGonder("{bozuk");
  o.ikiz(kb)->metinGonder(R"({"tip":"index_yanit"})");
  o.ikiz(kb)->metinGonder(QByteArray(R"({"tip":"thumb_meta","istekId":")") + id.toUtf8() + R"("})");
  o.ikiz(kb)->baytGonder("MPV2\0\0\0\1veri");
  olaylariIsle(100);
  EXPECT_FALSE(yanit.has_value());
  // B's own answer completes it, on any of B's channels.
  o.ikiz(kb)->metinGonder(cevap);
  ASSERT_TRUE(bekleKadar([&] { return yanit.has_value(); }, 1000));
  ASSERT_TRUE(yanit->has_value());
  EXPECT_EQ((*yanit)->value(QStringLiteral("tip")).toString(), QStringLiteral("index_yanit"));
  EXPECT_EQ(o.istemci->bekleyenIstekSayisi(), 0);

  // A late duplicate finds nothing; a request without answer ends at 20 s with none.
  o.ikiz(kb)->metinGonder(cevap);
  std::optional<std::optional<QJsonObject>> sessiz;
  auto g2 = sakla(o.istemci->istekGonderVeYanitBekle(C, kc, SiraliJson::nesne(), QStringLiteral("x")), &sessiz);
  olaylariIsle();
  o.saat_.ilerlet(20000);
  ASSERT_TRUE(bekleKadar([&] { return sessiz.has_value(); }, 1000));
  EXPECT_FALSE(sessiz->has_value());
}

// Frames on the channel push a wait on (its answer may be one of them), but frames of
// another message that never ends cannot hold it open: it ends at ten times its limit.
TEST(Yonlendirici, CercevelerBeklemeyiUzatirAmaOnKatiAsmaz) {
  Ortam o;
  const QString B = QStringLiteral("B");
  WebrtcVeriKanali *kb = o.baglan(B, false);
  const QList<QByteArray> parcalar = metniParcala(QByteArray(40 * kb->enBuyukMesaj(), 'x'), kb->enBuyukMesaj(), 9);
  ASSERT_GT(parcalar.size(), 30);
  std::optional<std::optional<QJsonObject>> yanit;
  auto g = sakla(o.istemci->istekGonderVeYanitBekle(B, kb, SiraliJson::nesne(), QStringLiteral("x"), 1000), &yanit);
  olaylariIsle();
  qint64 gecen = 0;
  for (int i = 0; i < 30 && !yanit; ++i) {
    o.ikiz(kb)->metinGonder(parcalar[i]);
    olaylariIsle();
    o.saat_.ilerlet(500);
    gecen += 500;
    olaylariIsle();
  }
  ASSERT_TRUE(bekleKadar([&] { return yanit.has_value(); }, 1000));
  EXPECT_FALSE(yanit->has_value());
  // Pushed past its own limit, and ended by the bound while frames still came.
  EXPECT_GT(gecen, 1000);
  EXPECT_LE(gecen, 10000);
  EXPECT_EQ(o.istemci->bekleyenIstekSayisi(), 0);
}

TEST(Yonlendirici, UzunYanitParcalarlaGelirVeBirlestirilir) {
  Ortam o;
  const QString B = QStringLiteral("B");
  o.sunucuSatirlari[QStringLiteral("A")] = satir(QStringLiteral("A"), QStringLiteral("T"));
  o.aSatirlari[B] = satir(B, QStringLiteral("T"));
  WebrtcVeriKanali *k0 = o.baglan(B);
  const QByteArray dolgu(300 * 1024, 'q');
  o.esler[B].kanallar->isleyiciEkle(
      QStringLiteral("yanki"), [&](const QString &, WebrtcVeriKanali *k, const QJsonObject &istek) {
        const QByteArray y = QByteArray(R"({"tip":"yanki_yanit","veri":")") + dolgu + R"(","istekId":")" +
                             istek.value(QStringLiteral("istekId")).toString().toUtf8() + R"("})";
        IstemciKanallari::metinGonder(k, y, 77);
      });
  ASSERT_TRUE(tamamla(o.istemci->yetkiliMiSagla(B, k0, QString())));
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("yanki")));
  istek.ekle(QStringLiteral("veri"), SiraliJson::metin(QString::fromLatin1(dolgu)));
  const std::optional<QJsonObject> y =
      tamamla(o.istemci->istekGonderVeYanitBekle(B, k0, istek, QStringLiteral("yanki")));
  ASSERT_TRUE(y.has_value());
  EXPECT_EQ(y->value(QStringLiteral("veri")).toString().size(), dolgu.size());
  // Binary over the limit is refused at send and counted.
  EXPECT_FALSE(o.istemci->ikiliGonder(k0, QByteArray(65537, 'b')));
  EXPECT_TRUE(o.istemci->ikiliGonder(k0, QByteArray(65536, 'b')));
  EXPECT_EQ(o.istemci->sinirUstuIkiliSayisi(), 1);
}

TEST(KanalHavuzu, KanalTutamaciTamponuBildirirKapaninceSonBildirimiVerir) {
  Ortam o;
  WebrtcVeriKanali *k0 = o.baglan(QStringLiteral("B"), false);
  KanalTutamaci t(k0);
  EXPECT_EQ(tamamla(kanalTamponu(&t)), 0);
  k0->kapat();
  ASSERT_TRUE(bekleKadar([&] { return k0->durum() == WebrtcVeriKanali::Durum::kapali; }, 1000));
  EXPECT_EQ(tamamla(kanalTamponu(&t)), t.sonBildirilenTampon()); // the query throws; the last report stands
}

namespace {

// A channel whose queued amount the test sets, as webrtcbin reports it.
class TamponluKanal final : public WebrtcVeriKanali {
public:
  qint64 tampon = 0;
  qint64 esik = -1;
  std::vector<QByteArray> giden;
  QString etiket() const override { return QStringLiteral("senkron0"); }
  Durum durum() const override { return Durum::acik; }
  bool metinGonder(const QByteArray &m) override {
    giden.push_back(m);
    tampon += m.size();
    return true;
  }
  bool baytGonder(const QByteArray &) override { return false; }
  qint64 enBuyukMesaj() const override { return 65536; }
  qint64 tamponMiktari() const override { return tampon; }
  void tamponEsigiAyarla(qint64 e) override { esik = e; }
  void kapat() override {}
};

} // namespace

// A framed send pauses above 1 MiB queued and goes on at the low-water report of half of
// it: with the report at 0 the channel ran dry before every resume.
TEST(KanalHavuzu, ParcaliGonderim1MiBUstundeDurur512KiBdeSurer) {
  TamponluKanal k;
  k.tampon = kanalTamponSiniri + 1;
  std::optional<bool> sonuc;
  sakla(IstemciKanallari::metinGonder(&k, QByteArray(200'000, 'x'), 7), &sonuc);
  QCoreApplication::processEvents();
  EXPECT_TRUE(k.giden.empty());
  EXPECT_EQ(k.esik, kanalTamponAltEsigi);
  k.tampon = kanalTamponAltEsigi;
  emit k.tamponAzaldi();
  ASSERT_TRUE(bekleKadar([&] { return sonuc.has_value(); }, 5000));
  EXPECT_TRUE(*sonuc);
  EXPECT_GE(k.giden.size(), 4u);
  for (const QByteArray &c : k.giden)
    EXPECT_LE(c.size(), 65536);
  // A text that fits goes as it is and leaves the threshold alone.
  TamponluKanal tek;
  std::optional<bool> tekSonuc;
  sakla(IstemciKanallari::metinGonder(&tek, QByteArrayLiteral(R"({"tip":"a"})"), 8), &tekSonuc);
  ASSERT_TRUE(bekleKadar([&] { return tekSonuc.has_value(); }, 1000));
  EXPECT_EQ(tek.esik, -1);
  EXPECT_EQ(tek.giden, std::vector<QByteArray>{QByteArrayLiteral(R"({"tip":"a"})")});
}

// ---------------------------------------------------------------- fragments

TEST(MesajParcalari, SinirCevresindeVe50MiB) {
  constexpr qint64 sinir = 65536;
  for (const qint64 boy : {sinir - 1, sinir, sinir + 1, qint64(50) * 1024 * 1024}) {
    SCOPED_TRACE(boy);
    QByteArray metin(boy, Qt::Uninitialized);
    for (qint64 i = 0; i < boy; ++i)
      metin[i] = char('a' + (i * 7919) % 26);
    const QList<QByteArray> parcalar = metniParcala(metin, sinir, 42);
    ASSERT_FALSE(parcalar.isEmpty());
    if (boy <= sinir) {
      ASSERT_EQ(parcalar.size(), 1);
      EXPECT_EQ(parcalar[0], metin); // unchanged
      continue;
    }
    EXPECT_GE(parcalar.size(), 2);
    EXPECT_TRUE(parcalar[0].startsWith(R"({"tip":"mesaj_parcasi","mesajId":42,"sira":0,"toplam":)"));
    ParcaBirlestirici b;
    ParcaBirlestirici::Cikti c;
    for (int i = 0; i < parcalar.size(); ++i) {
      ASSERT_LE(parcalar[i].size(), sinir);
      c = b.al(parcalar[i]);
      ASSERT_EQ(c.sonuc, i + 1 < parcalar.size() ? ParcaBirlestirici::Sonuc::parca : ParcaBirlestirici::Sonuc::mesaj);
    }
    EXPECT_TRUE(c.mesaj == metin);
    EXPECT_EQ(b.acikSayisi(), 0);
  }
}

TEST(MesajParcalari, BozukAkislarAtilir) {
  SahteSaat s;
  SaatKapsami kapsam(s);
  auto cerceve = [](qint64 id, qint64 sira, qint64 toplam, const QByteArray &veri = "e30=") {
    return QByteArray(R"({"tip":"mesaj_parcasi","mesajId":)") + QByteArray::number(id) + R"(,"sira":)" +
           QByteArray::number(sira) + R"(,"toplam":)" + QByteArray::number(toplam) + R"(,"veri":")" + veri + "\"}";
  };
  using S = ParcaBirlestirici::Sonuc;
  struct Durum {
    const char *ad;
    std::vector<QByteArray> akis;
    S son;
    int acikKalan;
    std::optional<QByteArray> mesaj = std::nullopt; // the whole text, when told
  };
  const std::vector<Durum> tablo{
      {"toplam 0", {cerceve(1, 0, 0)}, S::reddedildi, 0},
      {"toplam sinir ustu", {cerceve(1, 0, parcaToplamSiniri + 1)}, S::reddedildi, 0},
      {"sira sirasiz", {cerceve(1, 0, 3), cerceve(1, 2, 3)}, S::reddedildi, 0},
      {"ilk parca degil", {cerceve(1, 1, 3)}, S::reddedildi, 0},
      {"sira >= toplam", {cerceve(1, 0, 3), cerceve(1, 3, 3)}, S::reddedildi, 0},
      {"bozuk Base64", {cerceve(1, 0, 2, "@@@")}, S::reddedildi, 0},
      {"toplam degisir", {cerceve(1, 0, 3), cerceve(1, 1, 4)}, S::reddedildi, 0},
      {"duzgun", {cerceve(1, 0, 2, "eyJh"), cerceve(1, 1, 2, "Ijox")}, S::mesaj, 0, "{\"a\":1"},
      {"parca disi metin", {R"({"tip":"x","istekId":"i"})"}, S::mesaj, 0, R"({"tip":"x","istekId":"i"})"},
      // Frames written otherwise than this side writes them read the same through the parse.
      {"kacisli bolu", {cerceve(1, 0, 1, R"(\/\/\/\/)")}, S::mesaj, 0, "\xff\xff\xff"},
      {"baska uye sirasi",
       {R"({"tip":"mesaj_parcasi","sira":0,"mesajId":1,"toplam":1,"veri":"eyJh"})"},
       S::mesaj,
       0,
       "{\"a"},
      {"bosluklu",
       {R"({"tip":"mesaj_parcasi", "mesajId": 1, "sira": 0, "toplam": 1, "veri": "eyJh"})"},
       S::mesaj,
       0,
       "{\"a"},
      {"16 haneli kimlik", {cerceve(1234567890123456, 0, 1, "eyJh")}, S::mesaj, 0, "{\"a"},
      {"kesirli sira",
       {R"({"tip":"mesaj_parcasi","mesajId":1,"sira":0.5,"toplam":1,"veri":"eyJh"})"},
       S::reddedildi,
       0},
      {"veri sayi", {R"({"tip":"mesaj_parcasi","mesajId":1,"sira":0,"toplam":1,"veri":5})"}, S::reddedildi, 0},
      // Not JSON (a leading zero): no frame, the text goes on as it is.
      {"bastaki sifir",
       {cerceve(1, 0, 1).replace(R"("sira":0)", R"("sira":00)")},
       S::mesaj,
       0,
       cerceve(1, 0, 1).replace(R"("sira":0)", R"("sira":00)")},
  };
  for (const Durum &d : tablo) {
    SCOPED_TRACE(d.ad);
    ParcaBirlestirici b;
    ParcaBirlestirici::Cikti c;
    for (const QByteArray &f : d.akis)
      c = b.al(f);
    EXPECT_EQ(c.sonuc, d.son) << c.neden.toStdString();
    EXPECT_EQ(b.acikSayisi(), d.acikKalan);
    if (d.mesaj) {
      EXPECT_EQ(c.mesaj, *d.mesaj);
    }
  }
  {
    SCOPED_TRACE("dokuzuncu acik ileti");
    ParcaBirlestirici b;
    for (int i = 0; i < acikParcaliMesajSiniri; ++i)
      EXPECT_EQ(b.al(cerceve(i, 0, 2)).sonuc, S::parca);
    EXPECT_EQ(b.al(cerceve(99, 0, 2)).sonuc, S::reddedildi);
    EXPECT_EQ(b.acikSayisi(), acikParcaliMesajSiniri);
    // 30 s without a frame frees them; unfinished at close are counted.
    s.ilerlet(parcaBoslukSuresiMs - 1);
    EXPECT_EQ(b.bayatlariAt(), 0);
    EXPECT_EQ(b.al(cerceve(0, 1, 3 - 1)).sonuc, S::mesaj); // message 0 completes
    s.ilerlet(1);
    EXPECT_EQ(b.bayatlariAt(), acikParcaliMesajSiniri - 1);
    b.al(cerceve(5, 0, 2));
    EXPECT_EQ(b.temizle(), 1);
  }
}

} // namespace
