#pragma once

// Sign-in with a Google identity through the system browser, in the form for native
// apps: the authorization code with PKCE (S256), `state` and `nonce`, redirected to
// http://127.0.0.1:<port>/google on a one-shot libmicrohttpd listener bound to
// 127.0.0.1 on a port the system chooses, before the browser opens. The code is
// exchanged at the provider's token endpoint; the ID token it gives is kept only when
// its `nonce` is this sign-in's. What the token is worth is for the signalling server
// to decide (`googleHesapSorgu`, `googleBagla`): the device reads its claims and never
// checks its signature.
//
// The identity provider is a setting, never built in: the issuer URL and the client id
// come from KAVILO_OIDC_SAGLAYICI and KAVILO_OIDC_ISTEMCI, else the preferences
// `oidc_saglayici` and `oidc_istemci`; a provider that gives desktop clients a secret
// has it in `oidc_istemci_sirri` (never logged). Without both, `kullanilabilirMi` is
// false and the callers show no Google button. The endpoints come from the issuer's
// discovery document; each must be https, or http to this machine.
//
// The listener answers GET /google after the exchange, with a static page in Turkish or
// English by Accept-Language (no script), and 404 to any other path; a request whose
// head does not fit its memory is closed. One sign-in at a time (a second closes the
// first's listener); it waits 240 s for the browser, then 2 s before the listener
// closes. KAVILO_TARAYICI names a program that is run with the address instead of the
// desktop's browser (tests). Codes, verifiers and tokens never reach a log line.
//
// UI thread only.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

struct GoogleGirisSonucu {
  QString idToken;
  QString email; // "" when the token has none
  std::optional<QString> picture;
};

// The provider's settings as the environment and the preferences give them.
struct GoogleSaglayiciAyari {
  QString saglayici;
  QString istemci;
  QString istemciSirri;
  bool tamMi() const { return !saglayici.isEmpty() && !istemci.isEmpty(); }
};

class GoogleHesapServisi {
public:
  static constexpr qint64 kBeklemeMs = 240'000;
  static constexpr qint64 kKapanisMs = 2'000;

  // Whether a provider is configured.
  static bool kullanilabilirMi();
  static GoogleSaglayiciAyari ayar();
  // The desktop sign-in; none when it is cancelled, times out, fails or the nonce differs.
  static QCoro::Task<std::optional<GoogleGirisSonucu>> girisYap();
  // The profile photo at `url` (a trailing "=s<digits>" or "=s<digits>-c" becomes
  // "=s512-c"), as "google_profil.jpg" in the private temporary folder (owner-only, made
  // anew, never through a link), at most 204,800 bytes and only when it decodes as an
  // image; none otherwise.
  static QCoro::Task<std::optional<QString>> fotoIndir(QString url);
  // The part of `eposta` before the first "@", lower-cased, with every character other
  // than a-z, 0-9, "." and "_" removed, cut to 20.
  static QString kullaniciAdiOnerisi(const QString &eposta);

  // Pure rules, public for tests.
  static QString fotoAdresiBuyut(const QString &url);
  // The payload of a JWT (not verified); none unless it has three parts and the middle
  // one is Base64url of a JSON object.
  static std::optional<QJsonObject> jwtYuku(const QString &belirtec);
  // The code verifier's challenge: Base64url (no padding) of its SHA-256.
  static QString pkceMeydanOkumasi(const QByteArray &dogrulayici);
  // The result page of the listener: `tr` picks Turkish; `durum` 0 success, 1 not
  // completed (no code), 2 verification failed.
  static QByteArray sonucSayfasi(bool tr, int durum);

  // What brings the application window to the front when a sign-in ends (start-up
  // installs it; none: nothing).
  static void oneGetirAyarla(std::function<void()> oneGetir);
  // The port of the listener of the sign-in in progress (0 when none), for tests.
  static quint16 dinleyiciPortu();
};

} // namespace kavilo
