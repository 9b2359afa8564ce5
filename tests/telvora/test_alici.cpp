#include "test_alici.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace telvora::test {

namespace {
const QString ortamNs = QStringLiteral("urn:x-cast:com.google.cast.media");

struct Sertifika {
  QSslCertificate sertifika;
  QSslKey anahtar;
};

// One self-signed certificate per test program, made by openssl.
const Sertifika &sertifika() {
  static Sertifika s = [] {
    QTemporaryDir klasor;
    const QString anahtar = klasor.filePath("anahtar.pem"), sert = klasor.filePath("sertifika.pem");
    QProcess p;
    p.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                        "/CN=test-alici", "-days", "1", "-keyout", anahtar, "-out", sert});
    p.waitForFinished(60000);
    Sertifika out;
    QFile a(anahtar), c(sert);
    if (a.open(QIODevice::ReadOnly))
      out.anahtar = QSslKey(a.readAll(), QSsl::Ec);
    if (c.open(QIODevice::ReadOnly))
      out.sertifika = QSslCertificate(c.readAll());
    return out;
  }();
  return s;
}

qint64 istekNo(const QJsonObject &o) { return qint64(o.value("requestId").toDouble()); }
} // namespace

QString jsonMetni(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

QString aliciDurumu(const QJsonArray &uygulamalar, double seviye, std::optional<qint64> istek) {
  QJsonObject o{{"type", "RECEIVER_STATUS"},
                {"status", QJsonObject{{"applications", uygulamalar}, {"volume", QJsonObject{{"level", seviye}}}}}};
  if (istek)
    o.insert("requestId", double(*istek));
  return jsonMetni(o);
}

QString medyaDurumu(qint64 oturum, const QString &durum, std::optional<qint64> istek, const QString &bosNedeni,
                    double zaman) {
  QJsonObject giris{{"mediaSessionId", double(oturum)}, {"playerState", durum}, {"currentTime", zaman}};
  if (!bosNedeni.isEmpty())
    giris.insert("idleReason", bosNedeni);
  QJsonObject o{{"type", "MEDIA_STATUS"}, {"status", QJsonArray{giris}}};
  if (istek)
    o.insert("requestId", double(*istek));
  return jsonMetni(o);
}

TestAlici::TestAlici() : betik_(&TestAlici::oyuncu) {
  const auto &s = sertifika();
  EXPECT_FALSE(s.sertifika.isNull()) << "openssl gave no certificate";
  QSslConfiguration yapi = QSslConfiguration::defaultConfiguration();
  yapi.setLocalCertificate(s.sertifika);
  yapi.setPrivateKey(s.anahtar);
  yapi.setPeerVerifyMode(QSslSocket::VerifyNone);
  sunucu_.setSslConfiguration(yapi);
  QObject::connect(&sunucu_, &QTcpServer::pendingConnectionAvailable, [this] {
    while (auto *yeni = sunucu_.nextPendingConnection()) {
      auto *ssl = qobject_cast<QSslSocket *>(yeni);
      if (soket_)
        soket_->deleteLater();
      soket_ = ssl;
      cozucu_ = CastFrameParser();
      ++baglantiSayisi_;
      QObject::connect(ssl, &QIODevice::readyRead, [this, ssl] {
        if (ssl == soket_)
          okunabilir();
      });
    }
  });
  EXPECT_TRUE(sunucu_.listen(QHostAddress::LocalHost, 0));
  port_ = sunucu_.serverPort();
}

TestAlici::~TestAlici() {
  if (soket_)
    soket_->abort();
}

void TestAlici::okunabilir() {
  const auto sonuc = cozucu_.feed(soket_->readAll());
  for (const auto &m : sonuc.messages) {
    alinanlar_.append(m);
    const QJsonObject yuk = QJsonDocument::fromJson(m.payloadUtf8.toUtf8()).object();
    if (betik_)
      betik_(*this, m, yuk);
  }
}

void TestAlici::gonder(const QString &ns, const QString &kaynak, const QString &yuk, const QString &hedef) {
  if (soket_)
    soket_->write(frameMessage(CastMessage::text(kaynak, hedef, ns, yuk)));
}

void TestAlici::baglantiyiKes() {
  if (soket_)
    soket_->abort();
}

QList<QJsonObject> TestAlici::turdekiler(const QString &tur) const {
  QList<QJsonObject> out;
  for (const auto &m : alinanlar_) {
    const QJsonObject o = QJsonDocument::fromJson(m.payloadUtf8.toUtf8()).object();
    if (o.value("type").toString() == tur)
      out.append(o);
  }
  return out;
}

void TestAlici::oyuncu(TestAlici &a, const CastMessage &m, const QJsonObject &yuk) {
  const QString tur = yuk.value("type").toString();
  if (tur == "PING" && m.nameSpace == "urn:x-cast:com.google.cast.tp.heartbeat")
    a.yanitla(m, m.nameSpace, QStringLiteral("{\"type\":\"PONG\"}"));
  else if (tur == "LAUNCH")
    a.yanitla(
        m, "urn:x-cast:com.google.cast.receiver",
        aliciDurumu(QJsonArray{QJsonObject{{"appId", "CC1AD845"}, {"sessionId", "s-1"}, {"transportId", "web-1"}}}, 1.0,
                    istekNo(yuk)));
  else if (tur == "LOAD")
    a.yanitla(m, ortamNs, medyaDurumu(1, "PLAYING", istekNo(yuk)));
  else if (tur == "GET_STATUS")
    a.yanitla(m, ortamNs, medyaDurumu(1, "PLAYING", istekNo(yuk), {}, 2.5));
  else if (tur == "PAUSE")
    a.yanitla(m, ortamNs, medyaDurumu(1, "PAUSED", istekNo(yuk)));
  else if (tur == "PLAY")
    a.yanitla(m, ortamNs, medyaDurumu(1, "PLAYING", istekNo(yuk)));
}

} // namespace telvora::test
