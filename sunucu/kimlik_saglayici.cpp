/*
 * Fetches an issuer's signing keys over HTTP and checks ID tokens with them. dogrula makes sure a
 * key set is held, runs belirteciDogrula and, when no key fits, may have anahtarlariAl fetch the
 * set again for a second try. Downloads go through getir. The object can be destroyed while a
 * coroutine waits, so each wait is followed by a check of a QPointer before members are touched.
 */
#include "sunucu/kimlik_saglayici.h"

#include "cekirdek/indirme_adresi.h"
#include "cekirdek/saat.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace kavilo::sunucu {

namespace {

constexpr qint64 kEnBuyukBelge = 1024 * 1024;

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("Sunucu: kimlik sağlayıcı: ") + metin; }

} // namespace

KimlikSaglayici::KimlikSaglayici(QString yayinci, QString istemci, QObject *ebeveyn)
    : QObject(ebeveyn), yayinci_(std::move(yayinci)), istemci_(std::move(istemci)),
      ag_(new QNetworkAccessManager(this)) {
  // A redirect comes back as a plain 3xx reply, which getir refuses because it is not 200.
  ag_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  ag_->setTransferTimeout(10'000);
}

KimlikSaglayici::~KimlikSaglayici() = default;

QCoro::Task<std::optional<QByteArray>> KimlikSaglayici::getir(QUrl adres) {
  if (!indirmeAdresiIzinli(adres)) {
    _kaydet(QStringLiteral("izin verilmeyen adres: ") + adres.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    co_return std::nullopt;
  }
  QPointer<KimlikSaglayici> ben(this);
  QNetworkRequest istek(adres);
  istek.setMaximumRedirectsAllowed(0);
  QNetworkReply *yanit = ag_->get(istek);
  QPointer<QNetworkReply> y(yanit);
  connect(yanit, &QNetworkReply::downloadProgress, yanit, [yanit](qint64 alinan, qint64 toplam) {
    // toplam is the declared size, -1 if unknown, so alinan catches a body that declares none.
    // abort() finishes the reply with an error, which ends the wait below.
    if (alinan > kEnBuyukBelge || toplam > kEnBuyukBelge)
      yanit->abort();
  });
  // A reply that has already finished will not emit the signal again, and waiting for it would
  // hang.
  if (!yanit->isFinished())
    co_await qCoro(yanit, &QNetworkReply::finished);
  if (!ben || !y)
    co_return std::nullopt;
  yanit->deleteLater();
  const int durum = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (yanit->error() != QNetworkReply::NoError || durum != 200) {
    _kaydet(QStringLiteral("%1 alınamadı (%2, HTTP %3)")
                .arg(adres.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), yanit->errorString())
                .arg(durum));
    co_return std::nullopt;
  }
  co_return yanit->read(kEnBuyukBelge + 1).left(kEnBuyukBelge);
}

QCoro::Task<bool> KimlikSaglayici::anahtarlariAl() {
  QPointer<KimlikSaglayici> ben(this);
  // Set before the first wait, so a failed attempt counts too and calls arriving meanwhile see it.
  sonAlma_ = saat().monotonMs();
  if (jwksAdresi_.isEmpty()) {
    QString kok = yayinci_;
    // Avoids a double slash in the discovery path. The issuer comparison below still uses yayinci_
    // exactly as configured, trailing slash included.
    while (kok.endsWith(u'/'))
      kok.chop(1);
    auto g = getir(QUrl(kok + QStringLiteral("/.well-known/openid-configuration")));
    const std::optional<QByteArray> belge = co_await g;
    if (!ben || !belge)
      co_return false;
    const QJsonObject o = QJsonDocument::fromJson(*belge).object();
    if (o.value(QStringLiteral("issuer")).toString() != yayinci_) {
      _kaydet(QStringLiteral("keşif belgesinin issuer'ı ayarlananla aynı değil"));
      co_return false;
    }
    const QUrl jwks(o.value(QStringLiteral("jwks_uri")).toString());
    if (!jwks.isValid() || !indirmeAdresiIzinli(jwks)) {
      _kaydet(QStringLiteral("keşif belgesinde geçerli jwks_uri yok"));
      co_return false;
    }
    // Kept for later calls, which then skip discovery.
    jwksAdresi_ = jwks;
  }
  auto g = getir(jwksAdresi_);
  const std::optional<QByteArray> jwks = co_await g;
  if (!ben || !jwks)
    co_return false;
  AnahtarKumesi yeni = AnahtarKumesi::jwksOku(*jwks);
  // An empty set never replaces the held one, so a failed refresh leaves the old keys in use.
  if (yeni.bosMu()) {
    _kaydet(QStringLiteral("JWKS'te kullanılabilir anahtar yok"));
    co_return false;
  }
  anahtarlar_ = std::move(yeni);
  alindi_ = true;
  _kaydet(QStringLiteral("%1 anahtar alındı").arg(anahtarlar_.boyut()));
  co_return true;
}

QCoro::Task<std::variant<KimlikIddialari, QString>> KimlikSaglayici::dogrula(QString belirtec) {
  QPointer<KimlikSaglayici> ben(this);
  // With a set held, a new fetch needs 60 s since the last one began: sonAlma_ 5000 allows it from
  // 65000. Without one it is true at any time.
  const auto yeniden = [this] { return !alindi_ || saat().monotonMs() - sonAlma_ >= kYenidenAlmaMs || sonAlma_ == 0; };
  if (!alindi_ && yeniden()) {
    auto g = anahtarlariAl();
    co_await g;
    if (!ben)
      co_return QStringLiteral("saglayici");
  }
  if (!alindi_)
    co_return QStringLiteral("saglayici");
  auto sonuc = belirteciDogrula(belirtec.toLatin1(), anahtarlar_, yayinci_, istemci_, saat().simdiMs() / 1000);
  if (std::holds_alternative<BelirtecHatasi>(sonuc) && std::get<BelirtecHatasi>(sonuc) == BelirtecHatasi::anahtarYok &&
      yeniden()) {
    // The issuer may have rotated its keys.
    auto g = anahtarlariAl();
    // The outcome is not needed: after a failed fetch the second check runs on the old keys.
    co_await g;
    if (!ben)
      co_return QStringLiteral("saglayici");
    sonuc = belirteciDogrula(belirtec.toLatin1(), anahtarlar_, yayinci_, istemci_, saat().simdiMs() / 1000);
  }
  if (const auto *h = std::get_if<BelirtecHatasi>(&sonuc))
    co_return hataAdi(*h);
  co_return std::get<KimlikIddialari>(sonuc);
}

} // namespace kavilo::sunucu
