// The client's requests against a real kavilo-sunucu: requests of one reply kind in
// turn, each call with its own answer; the failure results without a connection; the
// answer to a pairing request that could not go out; the relay-credential cache.

#include "cekirdek/saat.h"
#include "destek/sinyal_sunucusu_sureci.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

using namespace kavilo;
using test::bekleKadar;
using test::SinyalSunucusuSureci;

namespace {

const QString kSifre = QStringLiteral("Parola123");

class SinyalIstekleri : public ::testing::Test {
protected:
  test::GeciciEv ev;
  TercihDeposu tercihler{ev.yol() + QStringLiteral("/tercihler.json")};
  GizliDepo gizli{QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json")};
  std::vector<std::unique_ptr<TercihDeposu>> digerTercihler;

  std::unique_ptr<InternetEslesmeServisi> istemci(const QString &url, const QString &id) {
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = test::sinyalSertifikasi();
    s.pingAraligiMs = 0;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    // Each device keeps its session key apart.
    digerTercihler.push_back(std::make_unique<TercihDeposu>(ev.yol() + QStringLiteral("/t-") + id + QStringLiteral(".json")));
    return std::make_unique<InternetEslesmeServisi>(QStringLiteral("Masa"), id, QStringLiteral("hw-") + id, QString(),
                                                    QString(), QStringLiteral("pc"), *digerTercihler.back(), gizli, s);
  }
};

TEST_F(SinyalIstekleri, AyniTurIsteklerSirayla) {
  SinyalSunucusuSureci sunucu;
  ASSERT_TRUE(sunucu.baslat());
  auto a = istemci(sunucu.url(), QStringLiteral("A0000000000000000000000000000001"));
  auto b = istemci(sunucu.url(), QStringLiteral("B0000000000000000000000000000002"));
  auto x = istemci(sunucu.url(), QStringLiteral("X0000000000000000000000000000003"));
  for (auto *i : {a.get(), b.get(), x.get()})
    test::tamamla(i->baslat());
  ASSERT_TRUE(test::tamamla(a->hesapOlustur(QStringLiteral("a@ornek.com"), QStringLiteral("ahmet"), kSifre, {})).ok);
  ASSERT_TRUE(test::tamamla(x->hesapOlustur(QStringLiteral("x@ornek.com"), QStringLiteral("xavier"), kSifre, {})).ok);
  const HesapGirisSonuc g = test::tamamla(b->hesapGiris(QStringLiteral("ahmet"), kSifre));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.hesapCihazlari.size(), 2);
  EXPECT_EQ(b->kullaniciAdi(), QStringLiteral("ahmet"));
  // Two removals at once: X's device is another account's, B is A's own. Each call gets
  // its own answer (one slot per kind used to hand the first answer to the second call).
  auto yabanci = a->cihazSil(x->cihazId());
  auto kendi = a->cihazSil(b->cihazId());
  const KisaSonuc r1 = test::tamamla(std::move(yabanci));
  const KisaSonuc r2 = test::tamamla(std::move(kendi));
  EXPECT_EQ(std::pair(r1.ok, r1.hata), std::pair(false, std::optional<QString>(QStringLiteral("yetki"))));
  EXPECT_EQ(std::pair(r2.ok, r2.hata), std::pair(true, std::optional<QString>()));
  EXPECT_EQ(test::tamamla(a->cihazlarimSorgu()).cihazlar.size(), 1);
  // The settings backup: an empty object before one is stored, then the object.
  EXPECT_EQ(test::tamamla(a->eslesmeAyarSorgu()), QJsonObject{});
  a->eslesmeAyarYedekle({{QStringLiteral("surum"), 1}});
  EXPECT_EQ(test::tamamla(a->eslesmeAyarSorgu()), (QJsonObject{{QStringLiteral("surum"), 1}}));
  const std::optional<QJsonObject> durum = test::tamamla(a->hesapDurumSorgu());
  ASSERT_TRUE(durum);
  EXPECT_EQ(durum->value(QStringLiteral("telefonVar")), QJsonValue(false));
  // The full photo goes along only up to 163,840 bytes: one byte more and /avatar/
  // serves the small one.
  const auto avatar = [&]() -> QByteArray {
    QNetworkAccessManager ag;
    QNetworkRequest istek(QUrl(a->hesapApiAdresi() + QStringLiteral("/avatar/") + a->kullaniciId()));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(test::sinyalSertifikasi()));
    istek.setSslConfiguration(tls);
    QNetworkReply *y = ag.get(istek);
    EXPECT_TRUE(bekleKadar([&] { return y->isFinished(); }));
    const QByteArray govde = y->readAll();
    y->deleteLater();
    return govde;
  };
  const QByteArray kucuk(100, 'k');
  for (const qsizetype boyut : {qsizetype(163'841), qsizetype(163'840)}) {
    SCOPED_TRACE(boyut);
    QFile tam(ProfilFotoServisi::ornek.benimTamYolu());
    ASSERT_TRUE(tam.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tam.write(QByteArray(boyut, 't'));
    tam.close();
    a->profilFotoYukle(kucuk);
    // The server handles a connection's frames in order: an answer after the upload means it is stored.
    test::tamamla(a->cihazlarimSorgu());
    EXPECT_EQ(avatar(), boyut > 163'840 ? kucuk : QByteArray(boyut, 't'));
  }
  // A refused user name is not taken for the next registration; an accepted one is.
  EXPECT_FALSE(test::tamamla(a->kullaniciAdiAyarla(QStringLiteral("Xavier"))).ok);
  EXPECT_EQ(a->kullaniciAdi(), QStringLiteral("ahmet"));
  EXPECT_TRUE(test::tamamla(a->kullaniciAdiAyarla(QStringLiteral("ahmet.y"))).ok);
  EXPECT_EQ(a->kullaniciAdi(), QStringLiteral("ahmet.y"));
  for (auto *i : {a.get(), b.get(), x.get()})
    test::tamamla(i->durdur());
}

TEST_F(SinyalIstekleri, BaglantisizSonuclarVeGitmeyenYanit) {
  SahteSaat saat_;
  SaatKapsami kapsam{saat_};
  auto s = istemci(QStringLiteral("wss://127.0.0.1:9"), QStringLiteral("A"));
  // The requests that fail at once.
  const KisaSonuc sil = test::tamamla(s->hesapSil(kSifre));
  EXPECT_EQ(std::pair(sil.ok, sil.hata), std::pair(false, std::optional<QString>(QStringLiteral("baglanti"))));
  EXPECT_EQ(test::tamamla(s->turnKimlikAl()), std::nullopt);
  EXPECT_EQ(test::tamamla(s->hesapDurumSorgu()), std::nullopt);
  // Those that wait 15 s for a connection, and the answer to a pairing request: without
  // a connection it returns no token (nothing went out, so nothing may be stored).
  auto olustur = s->hesapOlustur(QStringLiteral("a@b.c"), QStringLiteral("abc"), kSifre, {});
  auto yanit = s->eslesmeYanitVer(QStringLiteral("e1"), true);
  auto liste = s->cihazlarimSorgu();
  for (int i = 0; i < 29; ++i) {
    saat_.ilerlet(500);
    test::olaylariIsle(2);
  }
  EXPECT_FALSE(yanit.isReady());
  for (int i = 0; i < 4; ++i) {
    saat_.ilerlet(500);
    test::olaylariIsle(5);
  }
  const HesapOlusturSonuc o = test::tamamla(std::move(olustur));
  EXPECT_EQ(std::pair(o.ok, o.hata), std::pair(false, std::optional<QString>(QStringLiteral("baglanti"))));
  EXPECT_EQ(test::tamamla(std::move(yanit)), std::nullopt);
  const CihazListesiSonuc l = test::tamamla(std::move(liste));
  EXPECT_EQ(std::pair(l.cihazlar.size(), l.limit), std::pair(qsizetype(0), 2));
}

TEST_F(SinyalIstekleri, TurnOnbellegiSureyeGore) {
  const QString gizliYol = ev.yol() + QStringLiteral("/turn.gizli");
  {
    QFile f(gizliYol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("gizli\n");
  }
  // Credentials valid for 1100 s on the server's clock; the client's fake clock starts
  // at the same time.
  SinyalSunucusuSureci sunucu({QStringLiteral("--turn-url"), QStringLiteral("turn:127.0.0.1:3478"),
                               QStringLiteral("--turn-gizli-dosya"), gizliYol, QStringLiteral("--turn-sure-s"),
                               QStringLiteral("1100")});
  ASSERT_TRUE(sunucu.baslat());
  SahteSaat saat_(QDateTime::currentMSecsSinceEpoch());
  SaatKapsami kapsam{saat_};
  auto s = istemci(sunucu.url(), QStringLiteral("A"));
  test::tamamla(s->baslat());
  ASSERT_TRUE(s->bagli());
  const auto istekSayisi = [&] { return sunucu.cikti().count(QStringLiteral("turn_kimlik: A")); };
  const std::optional<QJsonObject> ilk = test::tamamla(s->turnKimlikAl());
  ASSERT_TRUE(ilk);
  ASSERT_TRUE(bekleKadar([&] { return istekSayisi() == 1; }));
  // The fake clock moves in steps the heartbeat's answers keep up with.
  const auto ilerlet = [&](qint64 ms) {
    for (; ms > 0; ms -= 10'000) {
      saat_.ilerlet(std::min<qint64>(ms, 10'000));
      test::olaylariIsle(20);
    }
  };
  // 1100 - 498 = 602 s left: reused. 1100 - 501 = 599 s: asked again.
  ilerlet(498'000);
  EXPECT_EQ(test::tamamla(s->turnKimlikAl()), ilk);
  ilerlet(3'000);
  ASSERT_TRUE(bekleKadar([&] { return s->bagli(); }));
  const std::optional<QJsonObject> yeni = test::tamamla(s->turnKimlikAl());
  ASSERT_TRUE(yeni);
  ASSERT_TRUE(bekleKadar([&] { return istekSayisi() == 2; }));
  test::tamamla(s->durdur());
}

} // namespace
