#include "sunucu/sinyal_sunucusu.h"

#include "sunucu/sifre_havuzu.h"
#include "sunucu/sunucu_deposu.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QWebSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kavilo::sunucu {

namespace {

void _kaydet(const QString &metin) { qWarning().noquote() << QStringLiteral("Sunucu: ") + metin; }

std::optional<QByteArray> _oku(const QString &yol) {
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly))
    return std::nullopt;
  return f.readAll();
}

} // namespace

SinyalSunucusu::SinyalSunucusu(SunucuAyarlari ayarlar, QObject *ebeveyn)
    : QObject(ebeveyn), ayarlar_(std::move(ayarlar)) {
  avatarHavuzu_.setMaxThreadCount(2);
}

SinyalSunucusu::~SinyalSunucusu() {
  // The connections go before the map and the store they use.
  http_.reset();
  avatarHavuzu_.waitForDone();
  qDeleteAll(findChildren<SunucuOturumu *>(Qt::FindDirectChildrenOnly));
  sifreler_.reset();
}

std::optional<quint16> SinyalSunucusu::baslat() {
  const std::optional<QByteArray> pem = _oku(ayarlar_.sertifikaYolu);
  const std::optional<QByteArray> anahtarPem = _oku(ayarlar_.anahtarYolu);
  if (!pem || !anahtarPem) {
    _kaydet(QStringLiteral("sertifika ya da anahtar okunamadı."));
    return std::nullopt;
  }
  const QList<QSslCertificate> zincir = QSslCertificate::fromData(*pem, QSsl::Pem);
  QSslKey anahtar(*anahtarPem, QSsl::Ec, QSsl::Pem);
  if (anahtar.isNull())
    anahtar = QSslKey(*anahtarPem, QSsl::Rsa, QSsl::Pem);
  if (zincir.isEmpty() || anahtar.isNull()) {
    _kaydet(QStringLiteral("sertifika ya da anahtar çözülemedi."));
    return std::nullopt;
  }
  depo_ = sqliteDeposuAc(ayarlar_.veriYolu);
  if (!depo_)
    return std::nullopt;
  sifreler_ = std::make_unique<SifreHavuzu>(ayarlar_.sifreIsSayisi);
  baglam_ = std::make_unique<SunucuBaglami>(SunucuBaglami{*depo_, harita_, *sifreler_, ayarlar_.oturum});

  http_ = std::make_unique<QHttpServer>();
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(zincir);
  tls.setPrivateKey(anahtar);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  http_->sslSetup(tls);
  http_->route(QStringLiteral("/sunucular"), QHttpServerRequest::Method::Get, [this] {
    QJsonArray liste;
    for (const QString &s : ayarlar_.sunucular.isEmpty() ? QStringList{url()} : ayarlar_.sunucular)
      liste.append(s);
    return QHttpServerResponse(QJsonObject{{QStringLiteral("sunucular"), liste}});
  });
  // The photo is read on a worker that waits for the store: the route answers with a
  // future (Qt 6.4 takes only one a worker finishes).
  http_->route(QStringLiteral("/avatar/<arg>"), QHttpServerRequest::Method::Get, [this](const QString &kullaniciId) {
    return QtConcurrent::run(&avatarHavuzu_, [depo = depo_.get(), kullaniciId] {
      const std::optional<QByteArray> foto =
          cihazIdGecerliMi(kullaniciId) ? depo->fotoOkuBekleyerek(kullaniciId) : std::nullopt;
      if (!foto)
        return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
      return QHttpServerResponse(QByteArrayLiteral("image/jpeg"), *foto);
    });
  });
  // Qt 6.4 hands an upgrade over only when a route takes it: the one for "/" writes
  // nothing on an upgrade (the WebSocket server answers it) and 404 on anything else.
  http_->route(QStringLiteral("/"), [](const QHttpServerRequest &istek, QHttpServerResponder &&yanitlayici) {
    if (istek.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive) != 0)
      yanitlayici.write(QHttpServerResponder::StatusCode::NotFound);
  });
  connect(http_.get(), &QHttpServer::newWebSocketConnection, this, &SinyalSunucusu::yeniWebSocket);
  port_ = http_->listen(ayarlar_.adres, ayarlar_.port);
  if (port_ == 0) {
    _kaydet(QStringLiteral("dinlenemedi: ") + ayarlar_.adres.toString() + u':' + QString::number(ayarlar_.port));
    http_.reset();
    return std::nullopt;
  }
  // Frames are small and answered one by one: no holding a write back for the peer's
  // acknowledgement. Accepted connections take the option from the listening socket.
  for (QTcpServer *dinleyici : http_->servers()) {
    const int acik = 1;
    if (::setsockopt(int(dinleyici->socketDescriptor()), IPPROTO_TCP, TCP_NODELAY, &acik, sizeof acik) != 0)
      _kaydet(QStringLiteral("TCP_NODELAY ayarlanamadı."));
  }
  return port_;
}

QString SinyalSunucusu::url() const {
  const QString ana = ayarlar_.adres.protocol() == QAbstractSocket::IPv6Protocol
                          ? u'[' + ayarlar_.adres.toString() + u']'
                          : ayarlar_.adres.toString();
  return QStringLiteral("wss://") + ana + u':' + QString::number(port_);
}

void SinyalSunucusu::yeniWebSocket() {
  while (http_->hasPendingWebSocketConnections()) {
    std::unique_ptr<QWebSocket> s = http_->nextPendingWebSocketConnection();
    if (s)
      new SunucuOturumu(std::move(s), *baglam_, this);
  }
}

} // namespace kavilo::sunucu
