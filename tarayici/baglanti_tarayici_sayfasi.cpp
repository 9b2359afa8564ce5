/*
 * Drives the web engine for one browser screen and collects the streams its pages use. Addresses
 * come from intercepted requests, from the hook's console messages and from a scan after each
 * load; they meet in akisBulundu, which extends akislar_ and starts listeyiIncele to read a
 * playlist and hide its variants. yuklemeBasladi empties this state for the next page. The
 * coroutines that go on using the screen after a wait hold a QPointer to it and check that first,
 * because the screen can be destroyed meanwhile.
 */
#include "baglanti_tarayici_sayfasi.h"

#include "baglanti_tarayici_ekrani.h"
#include "baglanti_tarayici_profili.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "l10n/app_l10n.h"
#include "platform/tercih_deposu.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/baglantilar/baglanti_servisi.h"
#include "veritabani/baglanti_sorgulari.h"
#include "veritabani/veritabani.h"
#include "widgets/baglantilar/baglanti_kaldir_oner.h"
#include "widgets/tek_seferlik_sonuc.h"

#include <QAuthenticator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineView>

#include <qcoro/qcorosignal.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The inspection's client keeps no cookies.
class BosKavanoz final : public QNetworkCookieJar {
public:
  using QNetworkCookieJar::QNetworkCookieJar;
  bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
  // With no cookies from the jar, a request carries only the Cookie header that listeyiIncele sets
  // by hand.
  QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

bool _sHttp(const QUrl &u) {
  const QString s = u.scheme().toLower();
  return s == u"http" || s == u"https";
}

// The element's id makes a second run in the same document do nothing. The style lives in the
// document, so yuklemeBitti applies it again after each load.
const char *kReklamStili =
    "(function(){try{if(document.getElementById('__kavilo_reklam'))return;var s=document.createElement('style');"
    "s.id='__kavilo_reklam';s.textContent='ins.adsbygoogle,[id^=\"google_ads\"],[id*=\"AdContainer\"],"
    "iframe[src*=\"doubleclick\"],.adsbygoogle,.ad-banner,.ads-banner{display:none!important}';"
    "(document.head||document.documentElement).appendChild(s);}catch(e){}})()";

// Collects the sources of media elements, then the loaded resources whose address has a media
// ending before a query, a fragment or the end: a.m3u8?x=1 matches, a.m3u8x does not. The result
// is JSON text because betik hands back a string, and it stops at 500 entries.
const char *kTarama =
    "(function(){var r=[];try{var l=document.querySelectorAll('video,audio,source');for(var i=0;i<l.length;i++)"
    "{var s=l[i].currentSrc||l[i].src;if(s)r.push(String(s));}}catch(e){}"
    "try{var re=/\\.(m3u8|mpd|mp4|webm|mp3|aac|m4a|ogg|opus|flac)(\\?|#|$)/i;"
    "var e=performance.getEntriesByType('resource');for(var j=0;j<e.length;j++){if(re.test(e[j].name))"
    "r.push(e[j].name);}}catch(x){}return JSON.stringify(r.slice(0,500));})()";

} // namespace

// ---- Interceptor and page ----

TarayiciYakalayici::TarayiciYakalayici(BaglantiTarayiciEkrani *ekran, QObject *ust)
    : QWebEngineUrlRequestInterceptor(ust), ekran_(ekran) {}

void TarayiciYakalayici::interceptRequest(QWebEngineUrlRequestInfo &bilgi) {
  if (!ekran_)
    return;
  bool engelle = false;
  ekran_->istekGeldi(bilgi.requestUrl(), bilgi.firstPartyUrl(), bilgi.initiator(), engelle);
  // Redirected to the empty answer instead of blocked, so the page sees a load that finishes and
  // not a network error.
  if (engelle)
    bilgi.redirect(QUrl(QString::fromLatin1(kBosSema) + u":/bos"_s));
}

TarayiciSayfasi::TarayiciSayfasi(QWebEngineProfile *profil, BaglantiTarayiciEkrani *ekran)
    : QWebEnginePage(profil, ekran), ekran_(ekran) {
  // No dialog for permissions or logins in this browser: refused, one line each.
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl &koken, Feature f) {
    birKezYaz(u"Tarayici: sayfa izni reddedildi."_s);
    setFeaturePermission(koken, f, PermissionDeniedByUser);
  });
  connect(this, &QWebEnginePage::authenticationRequired, this, [](const QUrl &, QAuthenticator *a) {
    birKezYaz(u"Tarayici: HTTP kimlik doğrulaması istenmedi, iptal edildi."_s);
    *a = QAuthenticator();
  });
  connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
          [](const QUrl &, QAuthenticator *a, const QString &) { *a = QAuthenticator(); });
  // The address is copied now because the request object does not outlive the signal. No page is
  // given to the request, so the engine opens no window itself.
  connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &istek) {
    // A load started inside the engine's own call is dropped: the tab opens after it.
    QMetaObject::invokeMethod(
        this,
        [e = ekran_, adres = istek.requestedUrl()] {
          if (e)
            e->yeniPencere(adres);
        },
        Qt::QueuedConnection);
  });
}

bool TarayiciSayfasi::acceptNavigationRequest(const QUrl &adres, NavigationType, bool anaCerceve) {
  // Only the path is tested: /a.PDF?x=1 goes to pdfAc, /get?f=a.pdf stays with the engine.
  // Returning false stops the engine's own load of the same address.
  if (anaCerceve && ekran_ && _sHttp(adres) && adres.path().toLower().endsWith(u".pdf"_s)) {
    arkaPlandaBaslat(ekran_->pdfAc(adres.toString(QUrl::FullyEncoded)), QStringLiteral("Tarayici"));
    return false;
  }
  return true;
}

void TarayiciSayfasi::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &ileti, int,
                                               const QString &) {
  static const QString onek = QString::fromLatin1(kKancaOneki);
  if (!ekran_ || !ileti.startsWith(onek))
    return;
  // The rest after the prefix is the address. An overlong one is dropped whole, since a cut
  // address would name something else. It is passed as certain because the hook goes by a media
  // type, playlist text or a media element, not by the look of the address.
  const QString adres = ileti.mid(onek.size());
  if (adres.size() <= tarayici::kRaporSiniri)
    ekran_->akisBulundu(adres, true);
}

// ---- The page engine ----

QWebEngineView *BaglantiTarayiciEkrani::web() {
  // Creates the view on the first call and returns the same one afterwards. sekmeler_ must already
  // hold a tab at index aktif, because its address is loaded at the end without a check.
  if (gorunum_)
    return gorunum_;
  QWebEngineProfile *profil = tarayiciProfili();
  // The profile is shared between screens, so the signal is connected once per process; with a
  // connection per screen, two screens would handle one download twice.
  static bool indirmeBagli = false;
  if (!indirmeBagli) {
    indirmeBagli = true;
    QObject::connect(profil, &QWebEngineProfile::downloadRequested, profil, [](QWebEngineDownloadRequest *d) {
      // The screen is found as the page's parent, so TarayiciSayfasi must keep being created with
      // the screen as its parent.
      auto *ekran = d->page() ? qobject_cast<BaglantiTarayiciEkrani *>(d->page()->parent()) : nullptr;
      const QUrl adres = d->url();
      const QString mime = d->mimeType();
      const QString ad = d->suggestedFileName();
      // The engine's own download never runs: the browser's flow follows.
      d->cancel();
      if (ekran)
        ekran->indirmeIstendi(adres, mime, ad);
    });
  }
  gorunum_ = new QWebEngineView(sayfaAlani_);
  gorunum_->setObjectName(u"sayfa"_s);
  sayfa_ = new TarayiciSayfasi(profil, this);
  yakalayici_ = new TarayiciYakalayici(this, sayfa_);
  // Set on the page and not on the shared profile, so a screen hears only its own page's requests.
  sayfa_->setUrlRequestInterceptor(yakalayici_);
  gorunum_->setPage(sayfa_);
  gorunum_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(gorunum_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &konum) { arkaPlandaBaslat(uzunBas(konum, true), QStringLiteral("Tarayici")); });
  // The old page's lists are emptied before the new address is stored. requestedUrl is used
  // because url() can still name the previous page at this point.
  connect(sayfa_, &QWebEnginePage::loadStarted, this, [this] {
    yuklemeBasladi();
    if (sayfa_->requestedUrl().isValid())
      adresDegisti(sayfa_->requestedUrl());
  });
  connect(sayfa_, &QWebEnginePage::loadFinished, this,
          [this](bool tamam) { arkaPlandaBaslat(yuklemeBitti(tamam, 0), QStringLiteral("Tarayici")); });
  // The page errors: a missing page (404, 410) or a failed load of the main frame.
  connect(sayfa_, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &b) {
    if (b.status() != QWebEngineLoadingInfo::LoadFailedStatus)
      return;
    // A load another one replaced (a new tab, a typed address) is no page of ours.
    if (b.url() != sayfa_->url() || b.errorCode() == -3)
      return;
    // The same field holds an HTTP status or a network error, depending on the domain. HTTP 404 is
    // reported and HTTP 500 is not, while outside the HTTP domain any other nonzero code counts.
    const bool http = b.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    if ((http && (b.errorCode() == 404 || b.errorCode() == 410)) || (!http && b.errorCode() != 0))
      arkaPlandaBaslat(sayfaHatasi(b.url().toString(QUrl::FullyEncoded)), QStringLiteral("Tarayici"));
  });
  connect(sayfa_, &QWebEnginePage::loadProgress, this, [this](int p) { ilerlemeGeldi(p); });
  connect(sayfa_, &QWebEnginePage::urlChanged, this, [this](const QUrl &u) {
    // Address changes without a load (the page's own history and fragments).
    const QString yeni = u.toString(QUrl::FullyEncoded);
    if (yeni.isEmpty() || !yeni.startsWith(u"http"_s) || mevcutAdres_.isEmpty())
      return;
    // Compared without the fragment: going from /p#x to /p#y is the same page, from /p to /q is a
    // new one. An address that loadStarted has already stored also ends here.
    if (yeni.section(u'#', 0, 0) == mevcutAdres_.section(u'#', 0, 0))
      return;
    mevcutAdres_ = yeni;
    // Only the shown list is emptied; incelenenler_ stays, so a playlist already inspected since
    // the last load is not fetched again.
    akislar_.ayarla({});
    arkaPlandaBaslat(navDurumu(), QStringLiteral("Tarayici"));
  });
  connect(sayfa_, &QWebEnginePage::scrollPositionChanged, this, [this](const QPointF &k) { kaydirildi(int(k.y())); });
  connect(sayfa_, &QWebEnginePage::titleChanged, this, [this](const QString &t) { mevcutBaslik_ = t; });
  // The long press: a left press starts the timer, and release or movement stops it, so it fires
  // only after half a second held still.
  basiliTut_ = new QTimer(this);
  basiliTut_->setSingleShot(true);
  basiliTut_->setInterval(500);
  connect(basiliTut_, &QTimer::timeout, this,
          [this] { arkaPlandaBaslat(uzunBas(basmaYeri_, false), QStringLiteral("Tarayici")); });
  // The cast is unchecked: sayfaAlani_ must have been given a QVBoxLayout before web() is called.
  static_cast<QVBoxLayout *>(sayfaAlani_->layout())->addWidget(gorunum_);
  // The page's input goes to the view's render widget, made (and made again after a
  // renderer crash) as a child of the view.
  gorunum_->installEventFilter(this);
  // Covers the children that exist already; later ones are caught by ChildAdded in eventFilter.
  for (QObject *c : gorunum_->children())
    c->installEventFilter(this);
  // Loaded last, when the connections and filters above are in place to see the first load.
  gorunum_->load(QUrl(sekmeler_.sekmeler[std::size_t(sekmeler_.aktif)].adres));
  return gorunum_;
}

bool BaglantiTarayiciEkrani::eventFilter(QObject *nesne, QEvent *olay) {
  if (gorunum_ && nesne == gorunum_ && olay->type() == QEvent::ChildAdded) {
    // A child may still be under construction when this event arrives, so its type is not tested
    // here but in the branch below, with each event it receives.
    if (QObject *c = static_cast<QChildEvent *>(olay)->child())
      c->installEventFilter(this);
  } else if (gorunum_ && nesne->parent() == gorunum_ && nesne->isWidgetType()) {
    switch (olay->type()) {
    case QEvent::MouseButtonPress: {
      auto *m = static_cast<QMouseEvent *>(olay);
      if (m->button() == Qt::LeftButton) {
        basmaYeri_ = m->position().toPoint();
        basiliTut_->start();
      } else if (m->button() == Qt::BackButton) {
        // The back button first goes to geriYakala; only when that returns false is the screen
        // left. Returning true keeps the event from the engine, which could otherwise go back as
        // well.
        if (!geriYakala())
          arkaPlandaBaslat(cikis(), QStringLiteral("Tarayici"));
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      // The distance is the sum of both axes: a move of 5 and 3 makes 8 and keeps the press, 5 and
      // 4 makes 9 and ends it.
      if ((static_cast<QMouseEvent *>(olay)->position().toPoint() - basmaYeri_).manhattanLength() > 8)
        basiliTut_->stop();
      break;
    case QEvent::MouseButtonRelease:
      basiliTut_->stop();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(nesne, olay);
}

void BaglantiTarayiciEkrani::istekGeldi(QUrl adres, QUrl ilkTaraf, QUrl baslatan, bool &engelle) {
  // The host is read once: the advert check, the cache's key and the candidate check.
  // Most hosts are settled by their last label here, inline, without leaving this code.
  QString host;
  if (reklamEngel_) {
    // With ad blocking off the host stays null, and istekleriIsle takes that as the sign to read
    // it itself.
    host = adres.host();
    if (tarayici::reklamSonEtiketiOlabilir(host) && tarayici::reklamMi(adres, host)) {
      engelle = true;
      // A blocked request never enters the waiting list, so it leaves no header guess and no
      // stream candidate.
      return;
    }
  }
  // The engine waits for this answer: the rest waits for istekleriIsle, where a batch
  // runs through the same code and data while they are in the cache.
  bekleyenIstekler_.push_back({std::move(adres), std::move(ilkTaraf), std::move(baslatan), std::move(host)});
  // A burst can outrun the timer (the engine's tasks keep the loop from it): at 1024 the
  // batch is worked through on the loop's next turn, outside the engine's call (working
  // through a thousand requests here held that one request up for most of a
  // millisecond); only a list of 16384 that nothing has worked through is done here.
  const std::size_t n = bekleyenIstekler_.size();
  // Exact comparisons make each trigger fire once per batch: the first request starts the timer,
  // requests 2 to 1023 only join the list, and the 1024th posts a single queued call. Each batch
  // empties the list, so counting starts again at 1.
  if (n == 1)
    istekZamanlayici_->start();
  else if (n == 1024)
    QMetaObject::invokeMethod(this, &BaglantiTarayiciEkrani::istekleriIsle, Qt::QueuedConnection);
  else if (n >= 16384)
    istekleriIsle();
}

void BaglantiTarayiciEkrani::istekleriIsle() {
  if (bekleyenIstekler_.empty())
    return;
  // Stopped because the batch may also be started by a queued call, by a new load or by
  // akisBasliklariHazirla; a timer left running would fire for work already done.
  istekZamanlayici_->stop();
  std::vector<BekleyenIstek> istekler;
  // Swapped out before the loop, so a request that arrives during the work lands in the member
  // list and does not disturb the iteration.
  istekler.swap(bekleyenIstekler_);
  for (const BekleyenIstek &i : istekler) {
    // Without ad blocking the host was not read yet (an address without one reads null).
    const QString host = i.host.isNull() ? i.adres.host() : i.host;
    // The headers are worked out only for a host a stream is later fetched from.
    onbellek_.saklaTahmin(host, i.ilkTaraf, i.baslatan);
    // Most requests (images, scripts) are settled without building the address's text.
    if (!tarayici::akisOlabilir(i.adres, host))
      continue;
    const QString metin = i.adres.toString(QUrl::FullyEncoded);
    const bool akisMi = tarayici::akisDesenineUyar(metin);
    if (akisMi)
      onbellek_.sakla(metin, baslikTahmini_(i.ilkTaraf, i.baslatan));
    // At 4000 entries the set stops growing, which bounds the memory of a page that keeps
    // requesting; entries already there remain.
    if ((akisMi || tarayici::incelenirMi(metin)) && istenenler_.size() < 4000)
      istenenler_.insert(metin);
    // Queued because istekGeldi can run this loop inside the engine's call, and akisBulundu
    // changes the list and may start a fetch. The address is passed as not certain, since only its
    // form was tested.
    if (akisMi)
      QMetaObject::invokeMethod(
          this, [this, metin] { akisBulundu(metin, false); }, Qt::QueuedConnection);
  }
  // The list's room is kept for the next batch.
  istekler.clear();
  // Handed back only while the member list is still empty; otherwise the swap would throw away
  // requests that came in meanwhile.
  if (bekleyenIstekler_.empty())
    bekleyenIstekler_.swap(istekler);
}

void BaglantiTarayiciEkrani::akisBulundu(const QString &adres, bool kesin) {
  // akisAdayi gets the current list and the hidden variants to decide with; without a result
  // nothing changes. Its returned value, not the address passed in, is what is stored and
  // inspected.
  const auto a = tarayici::akisAdayi(adres, kesin, akislar_.deger(), gizliAkislar_);
  if (!a)
    return;
  QStringList yeni = akislar_.deger();
  yeni.append(*a);
  akislar_.ayarla(std::move(yeni));
  arkaPlandaBaslat(listeyiIncele(*a), QStringLiteral("Tarayici"));
}

QCoro::Task<QString> BaglantiTarayiciEkrani::betik(QString kod) {
  if (!sayfa_)
    co_return QString();
  auto sonuc = yeniSonuc();
  // The application world has its own script globals, so a page that has replaced built-in
  // functions does not affect this code.
  sayfa_->runJavaScript(kod, QWebEngineScript::ApplicationWorld,
                        [sonuc](const QVariant &v) { sonuc->tamamla(v.toString()); });
  // The holder is shared with the callback, so a page that never answers ends the wait after 5
  // seconds with an empty result.
  QTimer::singleShot(5000, sonuc.get(), [sonuc] { sonuc->tamamla({}); });
  co_return co_await sonucuBekle(sonuc);
}

QCoro::Task<void> BaglantiTarayiciEkrani::jsIleTara() {
  if (!sayfa_ || !gosteriliyor() || window()->isMinimized())
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  const QString json = co_await betik(QString::fromLatin1(kTarama));
  if (!p)
    co_return;
  const QJsonDocument d = QJsonDocument::fromJson(json.toUtf8());
  // The empty text of a missing page or a timeout is no JSON array, so it ends here too.
  if (!d.isArray())
    co_return;
  for (const QJsonValue &v : d.array())
    if (v.isString())
      akisBulundu(v.toString(), false);
}

// The address is taken by value because the coroutine outlives the caller's string once it waits.
QCoro::Task<void> BaglantiTarayiciEkrani::listeyiIncele(QString adres) {
  if (!tarayici::incelenirMi(adres) || incelenenler_.contains(adres))
    co_return;
  // Marked before the first wait, so a second report of the same address during the fetch does not
  // start another one. A failed inspection stays marked until the next load.
  incelenenler_.insert(adres);
  // A private host reported by a public page is not fetched.
  if (BaglantiServisi::ozelAgMi(adres) && !BaglantiServisi::ozelAgMi(mevcutAdres_))
    co_return;
  QPointer<BaglantiTarayiciEkrani> p(this);
  tarayici::Basliklar basliklar;
  if (istendiMi(adres)) {
    basliklar = co_await akisBasliklariHazirla(adres);
  } else {
    // Only the hook named it: neither cookies nor what the page sent elsewhere.
    const QString ajan = co_await betik(u"navigator.userAgent"_s);
    if (!ajan.isEmpty())
      basliklar.append({u"User-Agent"_s, ajan});
  }
  if (!p)
    co_return;
  if (!inceleme_) {
    inceleme_ = new QNetworkAccessManager(this);
    inceleme_->setCookieJar(new BosKavanoz(inceleme_));
    // Redirects are followed by hand below, so that each new address is tested and the cookie rule
    // applies to each hop.
    inceleme_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  }
  QUrl hedef(adres);
  const QString ilkHost = hedef.host();
  // At most six requests, which is the first address and five redirects; a sixth redirect ends the
  // loop with nothing stored.
  for (int yonlendirme = 0; yonlendirme <= 5; ++yonlendirme) {
    if (!tarayici::sayfaAdresiKabul(hedef.toString(QUrl::FullyEncoded)))
      co_return;
    QNetworkRequest istek(hedef);
    istek.setTransferTimeout(8000);
    for (const auto &[ad, deger] : basliklar) {
      // Cookies never follow a redirect to another host.
      if (ad.compare(u"cookie", Qt::CaseInsensitive) == 0 && hedef.host() != ilkHost)
        continue;
      istek.setRawHeader(ad.toUtf8(), deger.toUtf8());
    }
    QNetworkReply *yanit = inceleme_->get(istek);
    QPointer<QNetworkReply> y(yanit);
    // An upper limit besides the transfer timeout, which only notices silence: a server sending a
    // few bytes at a time would keep that one alive. Arriving headers restart it, giving the body
    // 8 seconds of its own.
    auto *sinir = new QTimer(yanit);
    sinir->setSingleShot(true);
    connect(sinir, &QTimer::timeout, yanit, &QNetworkReply::abort);
    sinir->start(8000);
    connect(yanit, &QNetworkReply::metaDataChanged, sinir, [sinir] { sinir->start(8000); });
    connect(yanit, &QNetworkReply::downloadProgress, yanit, [yanit](qint64 alinan, qint64 toplam) {
      // Tests both the bytes received and the announced length, so a body announced as too large
      // is refused early; an unknown length is reported as -1 and leaves the decision to the
      // count.
      if (alinan > tarayici::kListeGovdeSiniri || toplam > tarayici::kListeGovdeSiniri)
        yanit->abort();
    });
    // A reply that has already finished will not emit the signal again, and waiting for it would
    // last until the timeout.
    if (!yanit->isFinished())
      co_await qCoro(yanit, &QNetworkReply::finished, std::chrono::seconds(20));
    // The reply belongs to the manager and the manager to the screen, so either may be gone after
    // the wait.
    if (!p || !y) {
      if (y)
        y->deleteLater();
      co_return;
    }
    // Deletion waits for the event loop, so the reply stays readable below as long as no co_await
    // is put before the read.
    yanit->deleteLater();
    const int kod = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (kod >= 300 && kod < 400) {
      const QUrl konum = yanit->header(QNetworkRequest::LocationHeader).toUrl();
      if (!konum.isValid())
        co_return;
      // A relative target is resolved against the current hop: b/c.m3u8 seen from /x/a.m3u8
      // becomes /x/b/c.m3u8.
      hedef = hedef.resolved(konum);
      continue;
    }
    if (yanit->error() != QNetworkReply::NoError || kod != 200)
      co_return;
    const auto sonuc = tarayici::masterAyristir(yanit->read(tarayici::kListeGovdeSiniri + 1), QUrl(adres));
    if (!sonuc || !gosteriliyor())
      co_return;
    AkisBilgiHaritasi harita = TvMenusuKaynagi::bilgi().deger();
    harita[adres] = sonuc->bilgi;
    TvMenusuKaynagi::bilgi().ayarla(std::move(harita));
    if (sonuc->altAdresler.isEmpty())
      co_return;
    // The addresses inside a master playlist are its variants: a list of master, v1 and v2 shrinks
    // to master. They stay in gizliAkislar_, which akisBulundu passes on when one of them is
    // reported later.
    for (const QString &a : sonuc->altAdresler)
      gizliAkislar_.insert(a);
    QStringList kalan = akislar_.deger();
    kalan.removeIf([&](const QString &a) { return gizliAkislar_.contains(a); });
    if (kalan.size() != akislar_.deger().size())
      akislar_.ayarla(std::move(kalan));
    co_return;
  }
}

void BaglantiTarayiciEkrani::yuklemeBasladi() {
  // The requests made before this load belong to the page before.
  istekleriIsle();
  // Emptied after the batch above, so what it added to istenenler_ goes too.
  akislar_.ayarla({});
  gizliAkislar_.clear();
  incelenenler_.clear();
  istenenler_.clear();
  TvMenusuKaynagi::bilgi().ayarla({});
  if (listeSayfasi_) {
    listeSayfasi_ = false;
    cubuklariGuncelle();
  }
}

void BaglantiTarayiciEkrani::adresDegisti(const QUrl &u) {
  const QString a = u.toString(QUrl::FullyEncoded);
  // A QCoro task starts running at once, so adresListeSor begins while mevcutAdres_ still holds
  // the previous address.
  arkaPlandaBaslat(adresListeSor(a), QStringLiteral("Tarayici"));
  mevcutAdres_ = a;
  adresAlani_->setText(a);
}

QCoro::Task<void> BaglantiTarayiciEkrani::yuklemeBitti(bool, int) {
  if (!sayfa_)
    co_return;
  ++yuklemeSayaci_;
  QPointer<BaglantiTarayiciEkrani> p(this);
  mevcutAdres_ = sayfa_->url().toString(QUrl::FullyEncoded);
  mevcutBaslik_ = sayfa_->title();
  // An address the user is typing is not overwritten when a load ends.
  if (!adresAlani_->hasFocus())
    adresAlani_->setText(mevcutAdres_);
  // Only web addresses are saved to the tab; a blank or internal page leaves its last address in
  // place.
  if (!sekmeler_.sekmeler.empty() && mevcutAdres_.startsWith(u"http"_s)) {
    auto &a = sekmeler_.sekmeler[std::size_t(sekmeler_.aktif)];
    a.adres = mevcutAdres_;
    a.baslik = mevcutBaslik_;
    sekmeSeridiniKur();
    sekmeKaydet();
  }
  // Started without waiting, so the history write does not delay the steps below. Those run one
  // after another, and sayfaBitti is emitted only when the screen has lived through them.
  arkaPlandaBaslat(BaglantiServisi::gecmiseEkle(mevcutAdres_, mevcutBaslik_), QStringLiteral("Tarayici"));
  co_await navDurumu();
  if (!p)
    co_return;
  co_await jsIleTara();
  if (!p)
    co_return;
  co_await listeSayfasiMi();
  if (!p)
    co_return;
  if (reklamEngel_)
    reklamStiliUygula();
  cubuklariGuncelle();
  emit sayfaBitti();
}

void BaglantiTarayiciEkrani::ilerlemeGeldi(int yuzde) {
  if (const auto v = tarayici::ilerlemeDegeri(ilerleme_, yuzde)) {
    ilerleme_ = *v;
    cubuklariGuncelle();
  }
}

QCoro::Task<void> BaglantiTarayiciEkrani::navDurumu() {
  if (!sayfa_)
    co_return;
  geriOlur_ = sayfa_->history()->canGoBack();
  ileriOlur_ = sayfa_->history()->canGoForward();
  cubuklariGuncelle();
}

QCoro::Task<void> BaglantiTarayiciEkrani::sayfaHatasi(QString adres) {
  if (bildirilenHatalar_.contains(adres))
    co_return;
  // Stored before the query, so a repeated failure meanwhile asks nothing. yuklemeBasladi leaves
  // this set alone, so reloading the same broken page does not bring the question back.
  bildirilenHatalar_.insert(adres);
  QPointer<BaglantiTarayiciEkrani> p(this);
  std::optional<Baglanti> b;
  try {
    b = co_await db_.baglantilar().sayfaBaglantisi(adres);
  } catch (const std::exception &) {
    co_return;
  }
  // An empty result means no link was found for the address, so there is nothing to offer for
  // removal.
  if (!p || !b || !gosteriliyor())
    co_return;
  co_await baglantiKaldirOner(QPointer<QWidget>(this), db_, *b);
}

void BaglantiTarayiciEkrani::kaydirildi(int y) {
  if (tarayici::kaydirildi(kaydirma_, y, kullaniciGizledi_, QDateTime::currentMSecsSinceEpoch()))
    cubuklariGuncelle();
}

// ---- Ad blocking ----

void BaglantiTarayiciEkrani::reklamStiliUygula() {
  if (sayfa_)
    sayfa_->runJavaScript(QString::fromLatin1(kReklamStili), QWebEngineScript::ApplicationWorld);
}

QCoro::Task<void> BaglantiTarayiciEkrani::reklamDegistir() {
  // Switched before the setting is written, so istekGeldi follows the new choice from the next
  // request on.
  reklamEngel_ = !reklamEngel_;
  cubuklariGuncelle();
  QPointer<BaglantiTarayiciEkrani> p(this);
  if (ayarlar)
    co_await ayarlar->depo().mantiksalYaz(u"baglanti_reklam_engel"_s, reklamEngel_);
  if (!p)
    co_return;
  // The style is only added here; after switching off, a page that has it keeps it until another
  // document is loaded.
  if (reklamEngel_)
    reklamStiliUygula();
  ipucu(AppL10n::t(reklamEngel_ ? u"baglanti_reklam_acik"_s : u"baglanti_reklam_kapali"_s));
}

// ---- Headers ----

QCoro::Task<tarayici::Basliklar> BaglantiTarayiciEkrani::akisBasliklariHazirla(QString adres) {
  QPointer<BaglantiTarayiciEkrani> p(this);
  const QString ajan = co_await betik(u"navigator.userAgent"_s);
  if (!p)
    co_return tarayici::Basliklar{};
  // The stream's own request may still be in the waiting list; working through it first puts its
  // headers into onbellek_ before they are read.
  istekleriIsle();
  co_return tarayici::akisBasliklari(onbellek_, adres, mevcutAdres_, ajan, tarayiciCerezleri().metin(QUrl(adres)));
}

} // namespace kavilo
