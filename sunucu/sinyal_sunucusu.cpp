/*
 * Starts the server's parts and routes what arrives on its TLS port: plain requests go to
 * httpIstegi, WebSocket connections to yeniWebSocket, which makes a session for each. baslat
 * builds the store, the password pool and the small memories, gathers them in baglam_ for the
 * sessions and listens last. Photo requests leave the event loop for a small pool and come back
 * through a watcher.
 */
#include "sunucu/sinyal_sunucusu.h"

#include "sunucu/push_gonderici.h"

#include "sunucu/http_istegi.h"
#include "sunucu/kimlik_saglayici.h"
#include "sunucu/nat_kayitlari.h"
#include "sunucu/sifre_havuzu.h"
#include "sunucu/sunucu_deposu.h"
#include "sunucu/tls_dinleyici.h"
#include "sunucu/udp_ucu.h"

#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace kavilo::sunucu {

namespace {

// The answer of GET /surum: the file's bytes as they are now (a regular file of at most
// 64 KiB), else 404.
QByteArray surumYaniti(const QString &yol) {
  if (yol.isEmpty())
    return httpYaniti(404);
  QFile f(yol);
  if (!f.open(QIODevice::ReadOnly) || !QFileInfo(f).isFile() || f.size() > 64 * 1024)
    return httpYaniti(404);
  // One byte more than the limit is asked for, so a file that grew after the size check is still
  // noticed.
  const QByteArray govde = f.read(64 * 1024 + 1);
  if (govde.size() > 64 * 1024)
    return httpYaniti(404);
  return httpYaniti(200, "application/json", govde);
}

} // namespace

SinyalSunucusu::SinyalSunucusu(SunucuAyarlari ayarlar, QObject *ebeveyn)
    : QObject(ebeveyn), ayarlar_(std::move(ayarlar)) {
  avatarHavuzu_.setMaxThreadCount(2);
}

SinyalSunucusu::~SinyalSunucusu() {
  // The sessions go before the map and the store they use, the connections with the
  // listener; the photo workers read the store.
  qDeleteAll(findChildren<SunucuOturumu *>(Qt::FindDirectChildrenOnly));
  dinleyici_.reset();
  udp_.reset();
  // A photo job holds a bare pointer to the store, so the jobs have to end before depo_ is
  // destroyed.
  avatarHavuzu_.waitForDone();
  sifreler_.reset();
}

// The certificate is loaded before the store is opened, so a bad one ends the start early.
// Listening comes after baglam_ is filled because a new connection dereferences it.
std::optional<quint16> SinyalSunucusu::baslat() {
  TlsOrtak ortak;
  ortak.istekSuresiMs = ayarlar_.oturum.kayitSuresiMs;
  ortak.enBuyukMesaj = kEnBuyukCerceve;
  ortak.http = [this](TlsBaglantisi &b, const HttpIstegi &istek) { httpIstegi(b, istek); };
  ortak.websocket = [this](TlsBaglantisi &b) { yeniWebSocket(b); };
  auto dinleyici = std::make_unique<TlsDinleyici>(std::move(ortak));
  if (!dinleyici->sertifikaYukle(ayarlar_.sertifikaYolu, ayarlar_.anahtarYolu))
    return std::nullopt;
  depo_ = bellekliDepoYap(sqliteDeposuAc(ayarlar_.veriYolu));
  if (!depo_)
    return std::nullopt;
  sifreler_ = std::make_unique<SifreHavuzu>(ayarlar_.sifreIsSayisi);
  push_ = ayarlar_.pushKayitDosyasi.isEmpty() ? yokPushGonderici() : dosyaPushGonderici(ayarlar_.pushKayitDosyasi);
  pushHafizasi_ = bellekPushHafizasi();
  baglam_ = std::make_unique<SunucuBaglami>(SunucuBaglami{*depo_, harita_, *sifreler_, ayarlar_.oturum});
  stun_ = std::make_unique<YerelStunHafizasi>();
  natCiftleri_ = std::make_unique<YerelNatCiftSiniri>();
  // These are bare pointers; the unique_ptr members of this object keep the ownership.
  baglam_->push = push_.get();
  baglam_->pushHafizasi = pushHafizasi_.get();
  baglam_->stun = stun_.get();
  baglam_->natCiftleri = natCiftleri_.get();
  if (!ayarlar_.oidcSaglayici.isEmpty() && !ayarlar_.oidcIstemci.isEmpty()) {
    kimlikSaglayici_ = std::make_unique<KimlikSaglayici>(ayarlar_.oidcSaglayici, ayarlar_.oidcIstemci);
    baglam_->kimlikSaglayici = kimlikSaglayici_.get();
  }
  if (ayarlar_.udpPort) {
    udp_ = std::make_unique<UdpUcu>(*stun_, ayarlar_.oturum.hizSiniri);
    // A UDP port that cannot be bound does not stop the start: udp_ is emptied and udpPort() gives
    // nothing.
    if (!udp_->dinle(ayarlar_.adres, *ayarlar_.udpPort))
      udp_.reset();
  }
  const std::optional<quint16> port = dinleyici->dinle(ayarlar_.adres, ayarlar_.port);
  if (!port)
    return std::nullopt;
  dinleyici_ = std::move(dinleyici);
  // With a configured port of 0 the system picks one, so url() needs the bound number.
  port_ = *port;
  return port_;
}

QString SinyalSunucusu::url() const {
  const QString ana = ayarlar_.adres.protocol() == QAbstractSocket::IPv6Protocol
                          ? u'[' + ayarlar_.adres.toString() + u']'
                          : ayarlar_.adres.toString();
  return QStringLiteral("wss://") + ana + u':' + QString::number(port_);
}

std::optional<quint16> SinyalSunucusu::udpPort() const {
  return udp_ ? std::optional<quint16>(udp_->port()) : std::nullopt;
}

void SinyalSunucusu::httpIstegi(TlsBaglantisi &baglanti, const HttpIstegi &istek) {
  const QByteArray yol = istek.yol();
  if (istek.yontem == "GET" && yol == "/sunucular") {
    QJsonArray liste;
    for (const QString &s : ayarlar_.sunucular.isEmpty() ? QStringList{url()} : ayarlar_.sunucular)
      liste.append(s);
    const QByteArray govde =
        QJsonDocument(QJsonObject{{QStringLiteral("sunucular"), liste}}).toJson(QJsonDocument::Compact);
    baglanti.httpYanitla(httpYaniti(200, "application/json", govde));
    return;
  }
  if (istek.yontem == "GET" && yol == "/surum") {
    baglanti.httpYanitla(surumYaniti(ayarlar_.surumDosyasi));
    return;
  }
  static constexpr QByteArrayView kAvatar = "/avatar/";
  // "/avatar/abc" passes; "/avatar/" and "/avatar/a/b" fall through to the 404.
  if (istek.yontem == "GET" && yol.startsWith(kAvatar) && yol.size() > kAvatar.size() &&
      !yol.sliced(kAvatar.size()).contains('/')) {
    const QString kullaniciId = QUrl::fromPercentEncoding(yol.sliced(kAvatar.size()));
    // The check runs on the decoded text, so an escaped character is judged as what it stands for.
    if (cihazIdGecerliMi(kullaniciId)) {
      // The photo is read on a worker that waits for the store.
      auto *izleyici = new QFutureWatcher<std::optional<QByteArray>>(&baglanti);
      QPointer<TlsBaglantisi> hedef(&baglanti);
      // The connection is both the watcher's parent and the context of this slot, so nothing is
      // answered once it is gone.
      connect(izleyici, &QFutureWatcherBase::finished, &baglanti, [izleyici, hedef] {
        const std::optional<QByteArray> foto = izleyici->result();
        izleyici->deleteLater();
        if (hedef)
          hedef->httpYanitla(foto ? httpYaniti(200, "image/jpeg", *foto) : httpYaniti(404));
      });
      izleyici->setFuture(QtConcurrent::run(
          &avatarHavuzu_, [depo = depo_.get(), kullaniciId] { return depo->fotoOkuBekleyerek(kullaniciId); }));
      return;
    }
  }
  baglanti.httpYanitla(httpYaniti(404));
}

// The server is passed as the parent, which is how the destructor finds the sessions to delete.
void SinyalSunucusu::yeniWebSocket(TlsBaglantisi &baglanti) { new SunucuOturumu(&baglanti, *baglam_, this); }

} // namespace kavilo::sunucu
