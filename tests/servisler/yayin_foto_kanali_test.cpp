// The controller's picture link against the casting tests' CastV2 receiver (castv2's
// Server run by tests/telvora/alici/alici.js on loopback): the messages it sends and their
// order, a refused picture, a silent one, a receiver that never starts the application;
// and the controller showing its standby card on that receiver through its picture
// server, then dropping and closing the link after a refusal.

#include "servisler/medya/yayin_foto_kanali.h"
#include "servisler/medya/yayin_servisi.h"

#include "destek/test_ortami.h"
#include "telvora/test_alici.h"

#include "telvora/cast_channels.h"
#include "telvora/cast_device.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavilo;
using namespace std::chrono_literals;
using kavilo::test::bekleKadar;
using kavilo::test::tamamla;

namespace {

telvora::CastDevice aliciCihazi(quint16 port) {
  return telvora::CastDevice("abc", "Salon", telvora::CastProtocol::chromecast, QHostAddress(QHostAddress::LocalHost),
                             port);
}

QJsonObject fotoYuku(const telvora::CastMessage &m) { return QJsonDocument::fromJson(m.payloadUtf8.toUtf8()).object(); }

// Whether `f` raised.
bool fotoHatasi(QCoro::Task<void> t, QString *neden = nullptr) {
  auto sarici = [](QCoro::Task<void> t, QString *neden) -> QCoro::Task<bool> {
    try {
      co_await std::move(t);
    } catch (const std::exception &e) {
      if (neden)
        *neden = QString::fromUtf8(e.what());
      co_return true;
    }
    co_return false;
  };
  return tamamla(sarici(std::move(t), neden), 30000);
}

} // namespace

TEST(YayinFotoKanali, AliciyaResimGosterir) {
  telvora::test::TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  YayinFotoKanali k(aliciCihazi(alici.port()));
  k.yuklemeBeklemesi = 400ms;

  const QString url = R"(http://127.0.0.1:1/f/0123456789abcdef.jpg?a="b"\c)";
  EXPECT_FALSE(fotoHatasi(k.goster(url)));
  const auto &m = alici.alinanlar();
  ASSERT_GE(m.size(), 4);
  for (const auto &x : m)
    EXPECT_EQ(x.sourceId, "sender-kavilo");
  // CONNECT, LAUNCH (the first request id, 1001), CONNECT to the application, LOAD.
  EXPECT_EQ(m[0].nameSpace, telvora::cast::connectionNamespace);
  EXPECT_EQ(m[0].destinationId, "receiver-0");
  const QList<QJsonObject> baslat = alici.turdekiler("LAUNCH");
  ASSERT_EQ(baslat.size(), 1);
  EXPECT_EQ(baslat[0]["requestId"].toInteger(), 1001);
  EXPECT_EQ(baslat[0]["appId"].toString(), "CC1AD845");
  bool uygulamayaBaglandi = false;
  for (const auto &x : m)
    uygulamayaBaglandi |= x.destinationId == "web-1" && x.nameSpace == telvora::cast::connectionNamespace;
  EXPECT_TRUE(uygulamayaBaglandi);
  const QList<QJsonObject> yukle = alici.turdekiler("LOAD");
  ASSERT_EQ(yukle.size(), 1);
  EXPECT_EQ(yukle[0]["requestId"].toInteger(), 1002);
  EXPECT_TRUE(yukle[0]["autoplay"].toBool());
  EXPECT_EQ(yukle[0]["media"]["contentId"].toString(), url);
  EXPECT_EQ(yukle[0]["media"]["contentType"].toString(), "image/jpeg");
  EXPECT_EQ(yukle[0]["media"]["streamType"].toString(), "NONE");
  EXPECT_EQ(yukle[0]["media"]["metadata"]["metadataType"].toInt(), 4);
  // The keys in the order the receiver documents them.
  for (const auto &x : m) {
    if (fotoYuku(x)["type"] != "LOAD")
      continue;
    EXPECT_TRUE(x.payloadUtf8.startsWith(R"({"type":"LOAD","requestId":1002,"autoplay":true,"media":{"contentId":)"))
        << x.payloadUtf8.toStdString();
  }

  // One link for the next picture and the volume.
  EXPECT_FALSE(fotoHatasi(k.sesAyarla(0.4)));
  ASSERT_TRUE(bekleKadar([&] { return !alici.turdekiler("SET_VOLUME").isEmpty(); }));
  EXPECT_DOUBLE_EQ(alici.turdekiler("SET_VOLUME")[0]["volume"].toObject()["level"].toDouble(), 0.4);
  EXPECT_EQ(alici.turdekiler("LAUNCH").size(), 1);
  EXPECT_EQ(alici.baglantiSayisi(), 1);

  // A refusal naming the LOAD fails the picture; silence counts as shown.
  alici.betikAyarla("load_reddeder");
  QString neden;
  EXPECT_TRUE(fotoHatasi(k.goster(url), &neden));
  EXPECT_TRUE(neden.contains("LOAD_FAILED")) << neden.toStdString();
  alici.betikAyarla("load_sessiz");
  EXPECT_FALSE(fotoHatasi(k.goster(url)));
  tamamla(k.kapat());
}

TEST(YayinFotoKanali, BaglanamayanKanalKapanir) {
  telvora::test::TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  // The application never starts: the connect fails after its limit, and the next
  // picture opens a new connection.
  alici.betikAyarla("sessiz");
  YayinFotoKanali k(aliciCihazi(alici.port()));
  k.baglantiSiniri = 500ms;
  QString neden;
  EXPECT_TRUE(fotoHatasi(k.goster("http://127.0.0.1:1/f/a"), &neden));
  EXPECT_TRUE(neden.contains("did not start")) << neden.toStdString();
  alici.betikAyarla("oyuncu");
  EXPECT_FALSE(fotoHatasi(k.goster("http://127.0.0.1:1/f/a")));
  EXPECT_EQ(alici.baglantiSayisi(), 2);
  // Nothing listening.
  QTcpServer bos;
  ASSERT_TRUE(bos.listen(QHostAddress::LocalHost));
  const quint16 port = bos.serverPort();
  bos.close();
  YayinFotoKanali yok(aliciCihazi(port));
  EXPECT_TRUE(fotoHatasi(yok.goster("http://127.0.0.1:1/f/a")));
}

TEST(YayinFotoKanali, DenetleyiciBeklemeKartiniAliciyaGosterir) {
  telvora::test::TestAlici alici;
  if (!alici.calisiyor())
    GTEST_SKIP() << alici.neden().toStdString();
  YayinServisi &y = YayinServisi::ornek();
  y.testIcinSifirla();
  tamamla(y.sec(aliciCihazi(alici.port())));
  ASSERT_TRUE(bekleKadar([&] { return y.durum() == YayinDurumu::yayinda && y.beklemede(); }, 20000))
      << y.hataKodu().toStdString();
  // The receiver was given the picture server's URL, which answers with the JPEG.
  ASSERT_EQ(alici.turdekiler("LOAD").size(), 1);
  const QString url = alici.turdekiler("LOAD")[0]["media"].toObject()["contentId"].toString();
  EXPECT_TRUE(url.startsWith("http://")) << url.toStdString();
  QNetworkAccessManager ag;
  QNetworkReply *cevap = ag.get(QNetworkRequest(QUrl(url)));
  ASSERT_TRUE(bekleKadar([&] { return cevap->isFinished(); }, 10000));
  const QByteArray jpeg = cevap->readAll();
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << jpeg.left(40).toStdString();
  EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(1920, 1080));
  delete cevap;

  // A refused photo fails the send, and its link is closed: the next picture connects again.
  QTemporaryDir d;
  QImage r(64, 48, QImage::Format_RGB32);
  r.fill(Qt::red);
  ASSERT_TRUE(r.save(d.filePath("r.jpg"), "jpeg"));
  alici.betikAyarla("load_reddeder");
  EXPECT_FALSE(tamamla(y.fotoGoster(d.filePath("r.jpg"), "baglanti_3"), 30000));
  EXPECT_EQ(y.durum(), YayinDurumu::hata);
  EXPECT_EQ(y.hataKodu(), "yayin_hata_gonderilemedi");
  alici.betikAyarla("oyuncu");
  EXPECT_TRUE(tamamla(y.fotoGoster(d.filePath("r.jpg"), "baglanti_3"), 30000));
  EXPECT_EQ(y.durum(), YayinDurumu::yayinda);
  EXPECT_EQ(alici.baglantiSayisi(), 2);
  // The volume goes through the same link when no video plays.
  tamamla(y.sesDegistir(-0.1));
  ASSERT_TRUE(bekleKadar([&] { return !alici.turdekiler("SET_VOLUME").isEmpty(); }));
  EXPECT_NEAR(alici.turdekiler("SET_VOLUME").last()["volume"].toObject()["level"].toDouble(), 0.4, 1e-9);
  tamamla(y.durdur());
  EXPECT_EQ(y.durum(), YayinDurumu::kapali);
  y.testIcinSifirla();
}
