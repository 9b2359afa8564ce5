#pragma once

// The identity provider the server trusts for sign-in with an ID token: its issuer URL
// and the client id (both settings, `--oidc-saglayici`, `--oidc-istemci`; nothing is
// built in). Its keys come from the JWKS that the issuer's discovery document names,
// fetched on first need and kept; a token whose `kid` the kept set lacks fetches the
// set again, at most once a minute. Every address must be https, or http to this
// machine (indirmeAdresiIzinli); no redirect is followed; 10 s and 1 MiB per document.
//
// Server event loop only.

#include "sunucu/kimlik_belirteci.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

class QNetworkAccessManager;

namespace kavilo::sunucu {

class KimlikSaglayici final : public QObject {
  Q_OBJECT
public:
  static constexpr qint64 kYenidenAlmaMs = 60'000;

  KimlikSaglayici(QString yayinci, QString istemci, QObject *ebeveyn = nullptr);
  ~KimlikSaglayici() override;

  const QString &yayinci() const { return yayinci_; }
  // The claims of a token that passes every check (kimlik_belirteci.h), or why not
  // ("saglayici" when the provider's documents could not be had).
  QCoro::Task<std::variant<KimlikIddialari, QString>> dogrula(QString belirtec);

private:
  QCoro::Task<std::optional<QByteArray>> getir(QUrl adres);
  QCoro::Task<bool> anahtarlariAl();

  QString yayinci_, istemci_;
  QNetworkAccessManager *ag_ = nullptr;
  QUrl jwksAdresi_;
  AnahtarKumesi anahtarlar_;
  qint64 sonAlma_ = 0;
  bool alindi_ = false;
};

} // namespace kavilo::sunucu
