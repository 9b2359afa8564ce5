#pragma once

// The web engine's side of the in-app browser, shared by every browser page: the one
// named profile "kavilo" under the application-support folder with its settings and its
// only injected script (the page hook), the empty answer of blocked adverts (the scheme
// "kavilo-bos:"), and a memory-only mirror of the profile's cookies that answers the
// cookies of an address. Made on first use. UI thread only.

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace kavilo {

// The prefix the page hook writes before each address it reports.
inline constexpr const char *kKancaOneki = "__kavilo_akis__";
// Where blocked requests are redirected to.
inline constexpr const char *kBosSema = "kavilo-bos";

// The cookies the engine holds, as they arrive; answers name=value pairs for an address
// by domain, path, Secure and expiry.
class TarayiciCerezleri final : public QNetworkCookieJar {
  Q_OBJECT
public:
  using QNetworkCookieJar::QNetworkCookieJar;
  void eklendi(const QNetworkCookie &c);
  void silindi(const QNetworkCookie &c);
  // "a=1; b=2", "" for none.
  QString metin(const QUrl &adres) const;
};

class BosYanit final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob *is) override;
};

// Registers the scheme (before the first profile) and makes the profile once.
QWebEngineProfile *tarayiciProfili();
TarayiciCerezleri &tarayiciCerezleri();
// The page hook's source.
QString kancaBetigi();

} // namespace kavilo
