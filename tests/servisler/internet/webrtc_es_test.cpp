// Our internet sync against an independent WebRTC stack: werift (tests/webrtc_es/es.js,
// the pinned npm package the build installs) behind kavilo-ag's bridge, in a network
// namespace of the test's own with kavilo-sunucu on 10.77.1.1, port 0, and a certificate
// naming that address. Our side is the real service over the real signalling client and
// webrtcbin. werift as the asking side: authentication (and its refusals), four channels
// and one of an unknown label, a 50 MiB echo in frames, and the frames the serving side
// must refuse; werift as the serving side (its session answer sent again, and a bad
// one, once stable): the pool's four channels authenticated and a 50 MiB echo while
// werift sends answers with foreign ids, refusals on other channels, bad frames and stray
// binary data around every answer, then werift killed and A stopped in the middle of a
// send.

#include "servisler/internet/internet_senkron_servisi.h"

#include "cekirdek/sirali_json.h"
#include "destek/ag_alani.h"
#include "destek/test_ortami.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "platform/webrtc_baglantisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
using namespace Qt::StringLiterals;

namespace {

constexpr const char *esToken = "werift-token";

template <typename T>
QCoro::Task<void> sakla(QCoro::Task<T> t, std::optional<T> *cikti) {
  T v = co_await std::move(t);
  cikti->emplace(std::move(v));
}

bool calistir(const QString &program, const QStringList &arglar) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, arglar);
  return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A process whose standard output is one JSON object a line.
class SatirliSurec {
public:
  ~SatirliSurec() {
    if (p_.state() != QProcess::NotRunning) {
      p_.closeWriteChannel();
      if (!p_.waitForFinished(5000)) {
        ::kill(pid_t(p_.processId()), SIGKILL);
        p_.waitForFinished(5000);
      }
    }
  }
  QProcess &p() { return p_; }
  // The next event named `olay` (the others are kept in `olaylar`).
  std::optional<QJsonObject> bekle(const QString &olay, int sureMs) {
    std::optional<QJsonObject> bulunan;
    bekleKadar(
        [&] {
          oku();
          for (size_t i = okunan_; i < olaylar.size(); ++i)
            if (olaylar[i].value(QStringLiteral("olay")).toString() == olay) {
              bulunan = olaylar[i];
              okunan_ = i + 1;
              return true;
            }
          return p_.state() == QProcess::NotRunning;
        },
        sureMs);
    return bulunan;
  }
  void oku() {
    tampon_ += p_.readAllStandardOutput();
    qsizetype i;
    while ((i = tampon_.indexOf('\n')) >= 0) {
      const QJsonDocument d = QJsonDocument::fromJson(tampon_.left(i));
      tampon_.remove(0, i + 1);
      if (d.isObject())
        olaylar.push_back(d.object());
    }
  }
  std::vector<QJsonObject> olaylar;

private:
  QProcess p_;
  QByteArray tampon_;
  size_t okunan_ = 0;
};

// The namespace's world: the server, our device "A" (its signalling client and sync
// service, the rows it holds) and werift.
struct Dunya {
  GeciciEv ev;
  QTemporaryDir klasor;
  QString sertifika, url;
  SatirliSurec sunucu;
  std::unique_ptr<TercihDeposu> tercihler;
  std::unique_ptr<GizliDepo> gizli;
  std::unique_ptr<InternetEslesmeServisi> istemci;
  std::unique_ptr<SenkronSinyalYolu> yol;
  std::map<QString, Cihaz> satirlar;
  std::unique_ptr<InternetSenkronServisi> a;
  SatirliSurec es;
  QString esId;

  bool sunucuBaslat() {
    sertifika = klasor.filePath(QStringLiteral("sertifika.pem"));
    const QString anahtar = klasor.filePath(QStringLiteral("anahtar.pem"));
    if (!calistir(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), anahtar, QStringLiteral("-out"), sertifika, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=10.77.1.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:10.77.1.1")}))
      return false;
    sunucu.p().setProcessChannelMode(QProcess::MergedChannels);
    sunucu.p().start(QStringLiteral(KAVILO_SUNUCU_PROGRAMI),
                     {QStringLiteral("--sertifika"), sertifika, QStringLiteral("--anahtar"), anahtar,
                      QStringLiteral("--veri"), klasor.filePath(QStringLiteral("sunucu.sqlite")),
                      QStringLiteral("--adres"), QString::fromLatin1(agAlaniAdresi), QStringLiteral("--port"),
                      QStringLiteral("0")});
    QByteArray cikti;
    bekleKadar(
        [&] {
          cikti += sunucu.p().readAll();
          return cikti.contains("dinleniyor ") && cikti.indexOf('\n', cikti.indexOf("dinleniyor ")) > 0;
        },
        20000);
    const qsizetype i = cikti.indexOf("dinleniyor ");
    if (i < 0)
      return false;
    url = QString::fromUtf8(cikti.mid(i + 11)).section(u'\n', 0, 0).section(u' ', 0, 0).trimmed();
    return true;
  }

  bool aBaslat() {
    tercihler = std::make_unique<TercihDeposu>(ev.yol() + QStringLiteral("/tercihler.json"));
    gizli = std::make_unique<GizliDepo>(QStringLiteral("kavilo-test"), ev.yol() + QStringLiteral("/gizli.json"));
    InternetEslesmeServisi::Secenekler s;
    s.birincilUrl = url;
    s.caDosyasi = sertifika;
    s.yerelIpv4 = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("10.77.1.1"); };
    istemci = std::make_unique<InternetEslesmeServisi>(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("hw-a"),
                                                       QString(), QString(), QStringLiteral("pc"), *tercihler, *gizli, s);
    tamamla(istemci->baslat());
    if (!bekleKadar([&] { return istemci->bagli(); }, 20000))
      return false;
    yol = eslesmeSinyalYolu(*istemci);
    InternetSenkronServisi::Bagimliliklar b;
    b.sinyal = yol.get();
    b.fabrika = &webrtcBaglantiFabrikasi();
    b.cihazGetir = [this](QString id) -> QCoro::Task<std::optional<Cihaz>> {
      auto i = satirlar.find(id);
      if (i == satirlar.end())
        co_return std::nullopt;
      std::optional<Cihaz> kopya = i->second;
      co_return kopya;
    };
    a = std::make_unique<InternetSenkronServisi>(b);
    a->basizMod = true;
    a->baslat();
    return true;
  }

  // werift in `rol`, registered; its row on A holds the pair's token.
  bool esBaslat(const QString &rol, qint64 boyut) {
    QProcessEnvironment ortam = QProcessEnvironment::systemEnvironment();
    ortam.insert(QStringLiteral("NODE_PATH"), QStringLiteral(KAVILO_WEBRTC_ES_MODULLERI));
    ortam.insert(QStringLiteral("KAVILO_SINYAL_URL"), url);
    ortam.insert(QStringLiteral("KAVILO_SINYAL_CA"), sertifika);
    ortam.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ortam.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    es.p().setProcessEnvironment(ortam);
    es.p().setProcessChannelMode(QProcess::ForwardedErrorChannel);
    es.p().start(QStringLiteral("node"),
                 {QStringLiteral(KAVILO_WEBRTC_ES), QStringLiteral("--ag"), QStringLiteral(KAVILO_AG_PROGRAMI),
                  QStringLiteral("--ev"), klasor.filePath(QStringLiteral("es-ev")), QStringLiteral("--rol"), rol,
                  QStringLiteral("--token"), QString::fromLatin1(esToken), QStringLiteral("--boyut"),
                  QString::number(boyut)});
    const std::optional<QJsonObject> hazir = es.bekle(QStringLiteral("hazir"), 30000);
    if (!hazir)
      return false;
    esId = hazir->value(QStringLiteral("cihazId")).toString();
    Cihaz c;
    c.cihazId = esId;
    c.guvenToken = QString::fromLatin1(esToken);
    c.katman = 0;
    satirlar[esId] = c;
    es.p().write("basla A\n");
    return es.bekle(QStringLiteral("basladi"), 10000).has_value();
  }

  ~Dunya() {
    if (a)
      tamamla(a->durdur());
    a.reset();
    if (istemci)
      tamamla(istemci->durdur());
    sunucu.p().terminate();
    sunucu.p().waitForFinished(5000);
  }
};

// Why werift cannot run here, or empty.
QString eksik() {
  if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
    return QStringLiteral("node yok");
  if (!QFileInfo::exists(QStringLiteral(KAVILO_WEBRTC_ES_MODULLERI "/werift/package.json")))
    return QStringLiteral("werift kurulu değil (build/webrtc_es: npm ci olmadı)");
  if (!webrtcBaglantiFabrikasi().kullanilabilirMi())
    return QStringLiteral("GStreamer webrtcbin yok");
  return {};
}

// A's echo kind, of these tests only: the answer repeats the request's `veri`, with its
// istekId when it had one.
void yankiEkle(InternetSenkronServisi &a) {
  a.sunucuKanallari().isleyiciEkle(
      QStringLiteral("yanki"), [](const QString &, WebrtcVeriKanali *k, const QJsonObject &istek) {
        static qint64 mesajId = 1;
        SiraliJson y = SiraliJson::nesne();
        y.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("yanki_yanit")));
        y.ekle(QStringLiteral("veri"), SiraliJson::metin(istek.value(QStringLiteral("veri")).toString()));
        if (istek.contains(QStringLiteral("istekId")))
          y.ekle(QStringLiteral("istekId"), SiraliJson::metin(istek.value(QStringLiteral("istekId")).toString()));
        IstemciKanallari::metinGonder(k, y.sikisik(), mesajId++);
      });
}

} // namespace

TEST(WebrtcEs, WeriftIsterBizHizmetEderiz) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (const QString neden = eksik(); !neden.isEmpty())
    GTEST_SKIP() << neden.toStdString() << ": werift testi atlandı";
  Dunya d;
  ASSERT_TRUE(d.sunucuBaslat());
  ASSERT_TRUE(d.aBaslat());
  yankiEkle(*d.a);
  ASSERT_TRUE(d.esBaslat(QStringLiteral("istemci"), 50LL * 1024 * 1024));
  const std::optional<QJsonObject> bitti = d.es.bekle(QStringLiteral("bitti"), 110000);
  ASSERT_TRUE(bitti.has_value()) << "werift betiği bitmedi";
  int denetim = 0;
  for (const QJsonObject &o : d.es.olaylar)
    if (o.value(QStringLiteral("olay")).toString() == QLatin1String("denetim")) {
      ++denetim;
      qInfo().noquote() << u"werift denetimi: "_s + o.value(QStringLiteral("ad")).toString() + u" — "_s +
                               o.value(QStringLiteral("ayrinti")).toString().left(200);
      EXPECT_TRUE(o.value(QStringLiteral("tamam")).toBool())
          << o.value(QStringLiteral("ad")).toString().toStdString() << ": "
          << o.value(QStringLiteral("ayrinti")).toString().left(500).toStdString();
    }
  EXPECT_GE(denetim, 30);
  EXPECT_EQ(d.a->sunucuOturumSayisi(), 1);
}

TEST(WebrtcEs, BizIsteriz_WeriftHizmetEder) {
  if (!agAlanindaMi()) {
    agAlanindaYenidenCalistir();
    return;
  }
  ASSERT_TRUE(agAlaniniKur());
  if (const QString neden = eksik(); !neden.isEmpty())
    GTEST_SKIP() << neden.toStdString() << ": werift testi atlandı";
  Dunya d;
  ASSERT_TRUE(d.sunucuBaslat());
  ASSERT_TRUE(d.aBaslat());
  ASSERT_TRUE(d.esBaslat(QStringLiteral("sunucu"), 0));
  const QString W = d.esId;
  IstemciKanallari &k = d.a->istemciKanallari();
  // werift's first signal marks it online; then a session to it.
  bool ulasti = false;
  for (int soru = 0; soru < 3 && !ulasti; ++soru) {
    olaylariIsle(500);
    ulasti = tamamla(d.a->erisilebilirMi(W), 30000);
  }
  ASSERT_TRUE(ulasti);

  // Four channels: three ordinary borrowers and a thumbnail one, each authenticated by
  // werift while it sends refusals and foreign answers around.
  std::vector<std::optional<WebrtcVeriKanali *>> al(4);
  std::vector<QCoro::Task<void>> g;
  for (int i = 0; i < 4; ++i)
    g.push_back(sakla(k.oduncAl(W, KanalOduncu{false, i == 3, {}}), &al[i]));
  ASSERT_TRUE(bekleKadar([&] { return al[0] && al[1] && al[2] && al[3]; }, 30000));
  EXPECT_EQ(k.kanalSayisi(W), 4);
  for (const auto &kanal : al) {
    ASSERT_NE(*kanal, nullptr);
    EXPECT_TRUE(tamamla(k.yetkiliMiSagla(W, *kanal, QString()), 30000));
  }
  EXPECT_TRUE(d.a->istemciOturumuVar(W)) << "başka kanaldaki senkron_red oturumu kapatmamalı";

  // 50 MiB each way in frames; werift's false answers first (a foreign istekId, this
  // one's with a suffix, none) complete nothing.
  QByteArray veri(50 * 1024 * 1024, Qt::Uninitialized);
  for (qsizetype i = 0; i < veri.size(); ++i)
    veri[i] = char('a' + i % 26);
  SiraliJson istek = SiraliJson::nesne();
  istek.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("yanki")));
  istek.ekle(QStringLiteral("veri"), SiraliJson::metin(QString::fromLatin1(veri)));
  const std::optional<QJsonObject> y =
      tamamla(k.istekGonderVeYanitBekle(W, *al[0], istek, QStringLiteral("yanki"), 60000), 100000);
  ASSERT_TRUE(y.has_value());
  EXPECT_EQ(y->value(QStringLiteral("veri")).toString().size(), veri.size());
  EXPECT_TRUE(y->value(QStringLiteral("veri")).toString().toLatin1() == veri);

  // And on: a small echo on the thumbnail's channel.
  SiraliJson kucuk = SiraliJson::nesne();
  kucuk.ekle(QStringLiteral("tip"), SiraliJson::metin(QStringLiteral("yanki")));
  kucuk.ekle(QStringLiteral("veri"), SiraliJson::metin(QStringLiteral("sonra")));
  const std::optional<QJsonObject> s =
      tamamla(k.istekGonderVeYanitBekle(W, *al[3], kucuk, QStringLiteral("yanki"), 10000), 15000);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->value(QStringLiteral("veri")).toString(), QStringLiteral("sonra"));
  EXPECT_EQ(k.bekleyenIstekSayisi(), 0);
  EXPECT_TRUE(d.a->istemciOturumuVar(W));
  for (int i : {0, 2, 3})
    k.geriVer(W, *al[i]);

  // Teardown mid-send: werift dies while A sends another 50 MiB; stopping A then ends
  // the send and its request without an answer.
  std::optional<std::optional<QJsonObject>> yarim;
  auto gonderim = sakla(k.istekGonderVeYanitBekle(W, *al[1], istek, QStringLiteral("yanki"), 60000), &yarim);
  olaylariIsle(300);
  EXPECT_FALSE(yarim.has_value()) << "gönderim sürüyor olmalı";
  ::kill(pid_t(d.es.p().processId()), SIGKILL);
  d.es.p().waitForFinished(5000);
  tamamla(d.a->durdur());
  ASSERT_TRUE(bekleKadar([&] { return yarim.has_value(); }, 20000));
  EXPECT_FALSE(yarim->has_value());
  EXPECT_FALSE(d.a->istemciOturumuVar(W));
}
