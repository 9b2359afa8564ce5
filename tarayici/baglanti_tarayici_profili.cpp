/*
 * Builds the one web profile that browser pages run on and keeps a mirror of its cookies.
 * tarayiciProfili registers the redirect scheme, creates the profile with its settings, injects
 * the page hook, connects the cookie store to the mirror and only then loads the stored cookies.
 * The hook works inside each page and reports media addresses as prefixed console messages.
 * Profile and mirror are function statics owned by qApp, so the application object must exist
 * before the first call.
 */
#include "baglanti_tarayici_profili.h"

#include "platform/uygulama_klasorleri.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

using namespace Qt::StringLiterals;

namespace kavilo {

void TarayiciCerezleri::eklendi(const QNetworkCookie &c) {
  QList<QNetworkCookie> hepsi = allCookies();
  // Two cookies are the same when name, domain and path match, so a new value replaces the old
  // one: sid=1 followed by sid=2 for one site leaves only sid=2.
  hepsi.removeIf([&](const QNetworkCookie &o) { return o.hasSameIdentifier(c); });
  hepsi.append(c);
  setAllCookies(hepsi);
}

void TarayiciCerezleri::silindi(const QNetworkCookie &c) {
  QList<QNetworkCookie> hepsi = allCookies();
  // Matched by identity and not by value, so a removal works even if the mirrored value differs;
  // an unknown cookie changes nothing.
  hepsi.removeIf([&](const QNetworkCookie &o) { return o.hasSameIdentifier(c); });
  setAllCookies(hepsi);
}

QString TarayiciCerezleri::metin(const QUrl &adres) const {
  QStringList parcalar;
  for (const QNetworkCookie &c : cookiesForUrl(adres))
    parcalar << QString::fromUtf8(c.name()) + QLatin1Char('=') + QString::fromUtf8(c.value());
  return parcalar.join(u"; "_s);
}

void BosYanit::requestStarted(QWebEngineUrlRequestJob *is) {
  // The buffer is a child of the job because the engine reads it after this method returns; both
  // are deleted together.
  auto *b = new QBuffer(is);
  b->open(QIODevice::ReadOnly);
  is->reply("text/plain", b);
}

QString kancaBetigi() {
  // The prefix is spelled out in the script and must stay equal to kKancaOneki. A media content
  // type is reported at once; for a text-like type the first 64 characters must begin with
  // #EXTM3U. The fetch body is read from a clone, so the page can still read its own.
  return uR"JS((function(){
if (window.__kaviloKanca) return; window.__kaviloKanca = true;
var yaz = console.debug.bind(console);
try { document.addEventListener('touchstart', function(e){ var t = e.touches && e.touches[0]; if (t) { window.__mx = t.clientX; window.__my = t.clientY; } }, {passive: true, capture: true}); } catch (e) {}
function bildir(u){ try { yaz('__kavilo_akis__' + String(u)); } catch (e) {} }
function tur(u, ct, bas){ ct = String(ct || '').toLowerCase(); if (/mpegurl|dash\+xml|^video\/|^audio\//.test(ct)) { bildir(u); return; } if (bas && /^\s*#EXTM3U/.test(bas)) bildir(u); }
try {
  var f = window.fetch;
  if (f) window.fetch = function(){
    var a = arguments[0]; var u = (a && a.url) ? a.url : a;
    var p = f.apply(this, arguments);
    p.then(function(r){ try { var ct = r.headers.get('content-type') || '';
      if (/text\/plain|octet-stream|mpegurl|json|^\s*$/i.test(ct)) { r.clone().text().then(function(t){ tur(r.url || u, ct, String(t).slice(0, 64)); }, function(){}); }
      else tur(r.url || u, ct, ''); } catch (e) {} }, function(){});
    return p; };
  var ac = XMLHttpRequest.prototype.open;
  XMLHttpRequest.prototype.open = function(m, u){
    try { this.__kaviloAdres = u; this.addEventListener('load', function(){ try {
      var ct = this.getResponseHeader('content-type') || '';
      var t = (this.responseType === '' || this.responseType === 'text') ? String(this.responseText || '').slice(0, 64) : '';
      tur(this.responseURL || this.__kaviloAdres, ct, t); } catch (e) {} }); } catch (e) {}
    return ac.apply(this, arguments); };
} catch (e) {}
function ogeler(){ try { var l = document.querySelectorAll('video,audio,source'); for (var i = 0; i < l.length; i++) { var s = String(l[i].currentSrc || l[i].src || ''); if (s.indexOf('http') === 0) bildir(s); } } catch (e) {} }
document.addEventListener('play', ogeler, true);
document.addEventListener('loadedmetadata', ogeler, true);
})();)JS"_s;
}

TarayiciCerezleri &tarayiciCerezleri() {
  static auto *c = new TarayiciCerezleri(qApp);
  return *c;
}

QWebEngineProfile *tarayiciProfili() {
  static QWebEngineProfile *profil = [] {
    QWebEngineUrlScheme sema(kBosSema);
    sema.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    sema.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(sema);

    auto *p = new QWebEngineProfile(u"kavilo"_s, qApp);
    const QString destek = klasorler::destek();
    if (!destek.isEmpty()) {
      p->setPersistentStoragePath(destek + u"/tarayici"_s);
      p->setCachePath(destek + u"/tarayici/onbellek"_s);
    }
    // The profile does not take ownership of a handler, hence the parent.
    p->installUrlSchemeHandler(kBosSema, new BosYanit(p));
    QWebEngineSettings *a = p->settings();
    a->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    a->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    a->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    // A local page must not read the user's files or send them away.
    a->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    a->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    a->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    a->setAttribute(QWebEngineSettings::PluginsEnabled, false);

    QWebEngineScript kanca;
    kanca.setName(u"kavilo_kanca"_s);
    // The hook must replace fetch and XMLHttpRequest before page scripts run, and in their own
    // world: an isolated world would only wrap its own copies. Subframes are included because
    // players often sit in an iframe.
    kanca.setInjectionPoint(QWebEngineScript::DocumentCreation);
    kanca.setWorldId(QWebEngineScript::MainWorld);
    kanca.setRunsOnSubFrames(true);
    kanca.setSourceCode(kancaBetigi());
    p->scripts()->insert(kanca);

    QWebEngineCookieStore *depo = p->cookieStore();
    // Connected before loadAllCookies, which announces each stored cookie through cookieAdded; the
    // other order could lose some.
    QObject::connect(depo, &QWebEngineCookieStore::cookieAdded, &tarayiciCerezleri(), &TarayiciCerezleri::eklendi);
    QObject::connect(depo, &QWebEngineCookieStore::cookieRemoved, &tarayiciCerezleri(), &TarayiciCerezleri::silindi);
    depo->loadAllCookies();
    return p;
  }();
  return profil;
}

} // namespace kavilo
