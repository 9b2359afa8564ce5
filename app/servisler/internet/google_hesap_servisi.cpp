/*
 * Signs a person in through an OpenID Connect provider with the authorization code flow and PKCE,
 * and fetches the account's photo. `girisYap` reads the provider's discovery document, opens a
 * loopback listener, sends the browser to the provider and suspends on a one-shot completion. The
 * browser's return arrives on the listener's own thread, which parks the connection and posts the
 * request to the UI thread. There the code is exchanged for an ID token, the parked request gets
 * its page and the completion fires. A timeout or a later sign-in that closes the listener also
 * ends the wait.
 */
#include "servisler/internet/google_hesap_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/indirme_adresi.h"
#include "cekirdek/kripto.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "platform/tercih_deposu.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/internet/profil_foto_servisi.h"

#include <QBuffer>
#include <QDebug>
#include <QDesktopServices>
#include <QImageReader>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <unistd.h>
#include <vector>

namespace kavilo {

namespace {

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("GoogleHesap: ") + metin; }

constexpr qint64 kEnBuyukBelge = 1024 * 1024;
constexpr qint64 kAgSuresiMs = 15'000;

// The callback run when a sign-in's wait ends. It is empty until set, so the caller tests it
// first.
std::function<void()> &_oneGetir() {
  static std::function<void()> f;
  return f;
}

// The environment variable wins over the stored setting, and one holding only spaces counts as
// unset. Empty when neither gives a text.
QString _ayarMetni(const char *ortam, const char *anahtar) {
  const QString o = qEnvironmentVariable(ortam).trimmed();
  if (!o.isEmpty())
    return o;
  if (ayarlar)
    return ayarlar->depo().metin(QString::fromLatin1(anahtar)).value_or(QString()).trimmed();
  return {};
}

QByteArray _b64url(const QByteArray &b) {
  return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// One GET or POST of a small JSON document: https, or http to this machine; no redirect.
QCoro::Task<std::optional<QJsonObject>> _jsonIstegi(QUrl adres, std::optional<QByteArray> form) {
  if (!indirmeAdresiIzinli(adres)) {
    _kaydet(QStringLiteral("izin verilmeyen adres: ") + adres.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
    co_return std::nullopt;
  }
  auto ag = std::make_unique<QNetworkAccessManager>();
  // A redirect ends here as a status other than 200, so a form with the code or the client secret
  // is not sent on to an address that was not checked above.
  ag->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  QNetworkRequest istek(adres);
  istek.setTransferTimeout(int(kAgSuresiMs));
  istek.setRawHeader("Accept", "application/json");
  QNetworkReply *r = nullptr;
  if (form) {
    istek.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    r = ag->post(istek, *form);
  } else {
    r = ag->get(istek);
  }
  // Stops a large body early, by its announced or its received size. The abort is queued so that
  // the reply does not finish from inside its own signal.
  QObject::connect(r, &QNetworkReply::downloadProgress, r, [r](qint64 alinan, qint64 toplam) {
    if (alinan > kEnBuyukBelge || toplam > kEnBuyukBelge)
      QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
  });
  // A reply that has already finished does not emit the signal again, and waiting for it would
  // never end.
  if (!r->isFinished()) {
    auto bitis = qCoro(r, &QNetworkReply::finished);
    co_await std::move(bitis);
  }
  const int durum = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // One byte over the limit is enough to tell an oversized body from one of exactly 1 MiB.
  const QByteArray govde = r->read(kEnBuyukBelge + 1);
  const QString hata = r->error() == QNetworkReply::NoError ? QString() : r->errorString();
  // This code may be running inside the reply's own finished signal, so neither the reply nor its
  // manager may be deleted on the spot.
  r->deleteLater();
  ag.release()->deleteLater();
  // Without an HTTP status the request itself failed. An answer such as 400 also sets the reply's
  // error, but it belongs to the status check below.
  if (!hata.isEmpty() && durum == 0) {
    _kaydet(QStringLiteral("%1: %2").arg(adres.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo), hata));
    co_return std::nullopt;
  }
  if (durum != 200 || govde.size() > kEnBuyukBelge) {
    _kaydet(QStringLiteral("%1: HTTP %2").arg(adres.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)).arg(durum));
    co_return std::nullopt;
  }
  const QJsonDocument d = QJsonDocument::fromJson(govde);
  if (!d.isObject())
    co_return std::nullopt;
  co_return d.object();
}

// ---- The loopback listener -------------------------------------------------------------

// One request to /google, held (suspended) until the UI thread has its answer.
struct Istek {
  MHD_Connection *baglanti = nullptr;
  // Copied out of the connection before the request is posted and not written afterwards, so the
  // UI thread reads them without the lock.
  QByteArray kod, durum, hata;
  bool tr = false;
  // Guards the three answer fields below: the UI thread fills them and the daemon's thread reads
  // them.
  std::mutex m;
  bool hazir = false;
  unsigned httpDurumu = MHD_HTTP_NOT_FOUND;
  QByteArray govde;
};

// Queues one whole response and has the connection closed after it. The library copies the body,
// so the caller's buffer may go at once. An empty body, as with a 404, gets no page headers.
MHD_Result _yanitVer(MHD_Connection *c, unsigned durum, const QByteArray &govde) {
  MHD_Response *y = MHD_create_response_from_buffer(std::size_t(govde.size()), const_cast<char *>(govde.constData()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!y)
    return MHD_NO;
  if (!govde.isEmpty()) {
    MHD_add_response_header(y, MHD_HTTP_HEADER_CONTENT_TYPE, "text/html; charset=utf-8");
    MHD_add_response_header(y, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(y, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(y, "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  }
  MHD_add_response_header(y, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result r = MHD_queue_response(c, durum, y);
  // Drops only this function's reference; the connection keeps the queued response until it is
  // sent.
  MHD_destroy_response(y);
  return r;
}

// The HTTP listener of one sign-in. `erisim` runs on the daemon's thread, `yanitla` and `kapat` on
// the UI thread. `m_` guards the held requests and the closing flag; where a request's own mutex
// is needed too, `m_` is taken first.
class GirisDinleyicisi final : public QObject {
public:
  // The request of /google, on the UI thread.
  std::function<void(std::shared_ptr<Istek>)> istekGeldi;

  ~GirisDinleyicisi() override { kapat(); }

  bool ac() {
    sockaddr_in adres{};
    adres.sin_family = AF_INET;
    // Port 0 lets the system choose a free port, which is read back below because the redirect
    // address must name it.
    adres.sin_port = 0;
    adres.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    d_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME, 0, &GirisDinleyicisi::kabul,
                          nullptr, &GirisDinleyicisi::erisim, this, MHD_OPTION_SOCK_ADDR, &adres,
                          MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_CONNECTION_LIMIT, 16u,
                          MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(16 * 1024), MHD_OPTION_NOTIFY_COMPLETED,
                          &GirisDinleyicisi::bitti, this, MHD_OPTION_END);
    if (!d_)
      return false;
    const MHD_DaemonInfo *b = MHD_get_daemon_info(d_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = b ? b->port : 0;
    return port_ != 0;
  }

  // Answers the held request (from the UI thread); nothing once the listener closed.
  void yanitla(const std::shared_ptr<Istek> &i, unsigned durum, QByteArray govde) {
    std::lock_guard kilit(m_);
    // Being on the list means still suspended. Whoever takes a request off it, here or in `kapat`,
    // resumes it, so no connection is resumed twice.
    auto it = std::find(askidakiler_.begin(), askidakiler_.end(), i);
    if (it == askidakiler_.end() || !d_)
      return;
    askidakiler_.erase(it);
    {
      std::lock_guard k(i->m);
      i->hazir = true;
      i->httpDurumu = durum;
      i->govde = std::move(govde);
    }
    // Comes after the answer is filled in: the resume makes the daemon call `erisim` again, which
    // sends nothing until `hazir` is set.
    MHD_resume_connection(i->baglanti);
  }

  void kapat() {
    if (!d_)
      return;
    {
      // Every held request is let go (closed without a page) before the daemon stops.
      std::lock_guard kilit(m_);
      kapaniyor_ = true;
      for (const std::shared_ptr<Istek> &i : askidakiler_) {
        {
          std::lock_guard k(i->m);
          i->hazir = true;
          i->httpDurumu = MHD_HTTP_SERVICE_UNAVAILABLE;
        }
        MHD_resume_connection(i->baglanti);
      }
      askidakiler_.clear();
    }
    // Outside the lock, because stopping waits for the daemon's thread, which may itself be
    // waiting for `m_` in `erisim`. That call then sees `kapaniyor_` and answers 503 instead of
    // suspending.
    MHD_stop_daemon(d_);
    d_ = nullptr;
  }

  quint16 port() const { return port_; }

private:
  static MHD_Result kabul(void *, const sockaddr *adres, socklen_t) {
    if (adres && adres->sa_family == AF_INET)
      return ntohl(reinterpret_cast<const sockaddr_in *>(adres)->sin_addr.s_addr) == INADDR_LOOPBACK ? MHD_YES : MHD_NO;
    return MHD_NO;
  }

  static void bitti(void *, MHD_Connection *, void **durum, MHD_RequestTerminationCode) {
    // Frees the shared pointer that `erisim` allocated, however the request ended; the UI thread
    // may still hold its own reference. For a request that was never held the pointer is null and
    // the delete does nothing.
    delete static_cast<std::shared_ptr<Istek> *>(*durum);
    *durum = nullptr;
  }

  static QByteArray deger(MHD_Connection *c, MHD_ValueKind tur, const char *ad) {
    const char *d = MHD_lookup_connection_value(c, tur, ad);
    return d ? QByteArray(d) : QByteArray();
  }

  // On the daemon's thread.
  static MHD_Result erisim(void *cls, MHD_Connection *c, const char *url, const char *yontem, const char *,
                           const char *, size_t *yuklenen, void **durum) {
    auto *ben = static_cast<GirisDinleyicisi *>(cls);
    // Set on a request held earlier: this call follows the resume and sends the prepared answer.
    if (auto *tutulan = static_cast<std::shared_ptr<Istek> *>(*durum)) {
      Istek &i = **tutulan;
      std::lock_guard k(i.m);
      if (!i.hazir)
        return MHD_YES;
      return _yanitVer(c, i.httpDurumu, i.govde);
    }
    // Other requests, such as a browser's for /favicon.ico, get a 404 here and do not touch the
    // sign-in.
    if (*yuklenen != 0 || std::strcmp(yontem, MHD_HTTP_METHOD_GET) != 0 || std::strcmp(url, "/google") != 0)
      return _yanitVer(c, MHD_HTTP_NOT_FOUND, {});
    auto istek = std::make_shared<Istek>();
    istek->baglanti = c;
    istek->kod = deger(c, MHD_GET_ARGUMENT_KIND, "code");
    istek->durum = deger(c, MHD_GET_ARGUMENT_KIND, "state");
    istek->hata = deger(c, MHD_GET_ARGUMENT_KIND, "error");
    istek->tr = deger(c, MHD_HEADER_KIND, "Accept-Language").trimmed().toLower().startsWith("tr");
    // Held from the closing check to the end. `kapat` either finds this request in the list or has
    // set the flag before, so no connection is left suspended when the daemon stops. It also keeps
    // `yanitla` from resuming the connection before it is suspended.
    std::lock_guard kilit(ben->m_);
    if (ben->kapaniyor_)
      return _yanitVer(c, MHD_HTTP_SERVICE_UNAVAILABLE, {});
    *durum = new std::shared_ptr<Istek>(istek);
    MHD_suspend_connection(c);
    ben->askidakiler_.push_back(istek);
    // The posted call runs on the thread that owns the listener. Its copy of the shared pointer
    // keeps the request's data alive even if the connection ends first.
    QPointer<GirisDinleyicisi> hedef(ben);
    QMetaObject::invokeMethod(
        ben,
        [hedef, istek] {
          if (hedef && hedef->istekGeldi)
            hedef->istekGeldi(istek);
        },
        Qt::QueuedConnection);
    return MHD_YES;
  }

  MHD_Daemon *d_ = nullptr;
  quint16 port_ = 0;
  std::mutex m_;
  bool kapaniyor_ = false;
  std::vector<std::shared_ptr<Istek>> askidakiler_;
};

// The listener of the current sign-in, or null. It clears itself when the listener is deleted, and
// through it a new sign-in finds the one to replace.
QPointer<GirisDinleyicisi> &_aktif() {
  static QPointer<GirisDinleyicisi> d;
  return d;
}

// What one sign-in waits for.
struct GirisDurumu {
  // Completed by the decision, the timeout or the listener's destruction; whichever comes first
  // ends the wait in `girisYap`.
  std::shared_ptr<TekSeferlikBitis> bitis = std::make_shared<TekSeferlikBitis>();
  std::optional<GoogleGirisSonucu> sonuc;
  bool karar = false;  // the first request to /google has decided
  bool suruyor = false; // its exchange runs
  // An index for `sonucSayfasi`: 0 signed in, 1 not completed, 2 verification failed.
  int sayfa = 2;       // the page the decision showed
};

// Decides the sign-in from a returned request, with the code exchange in between. The parameters
// are values because the coroutine outlives the call that started it. A failure is a decision too:
// it ends the wait, and the person starts again from the program.
QCoro::Task<void> _istegiIsle(QPointer<GirisDinleyicisi> dinleyici, std::shared_ptr<GirisDurumu> durum,
                              std::shared_ptr<Istek> istek, QString beklenenDurum, QString nonce, QUrl jetonAdresi,
                              QString yonlendirme, QByteArray dogrulayici, GoogleSaglayiciAyari ayar) {
  const auto cevapla = [&](int sayfa) {
    if (dinleyici)
      dinleyici->yanitla(istek, MHD_HTTP_OK, GoogleHesapServisi::sonucSayfasi(istek->tr, sayfa));
  };
  // A second request changes nothing; it sees the page of the decision (or, while the
  // exchange runs, a failure it can retry from the program).
  if (durum->karar || durum->suruyor) {
    cevapla(durum->karar ? durum->sayfa : 2);
    co_return;
  }
  // The wait is completed last, when the decision and, on success, `sonuc` are in place for
  // `girisYap` to read.
  const auto karar = [&](int sayfa) {
    durum->karar = true;
    durum->sayfa = sayfa;
    cevapla(sayfa);
    durum->bitis->tamamla();
  };
  // The state must be the random value sent with this sign-in, which ties the returned request to
  // it. It is checked before the code is used.
  if (!kripto::sabitZamanliEsit(istek->durum, beklenenDurum.toLatin1())) {
    _kaydet(QStringLiteral("giriş başarısız: state eşleşmedi"));
    karar(2);
    co_return;
  }
  // The provider sends the browser back without a code when, for instance, the person declines. At
  // most 64 bytes of the error go into the log.
  if (istek->kod.isEmpty()) {
    _kaydet(istek->hata.isEmpty() ? QStringLiteral("giriş tamamlanmadı: kod yok")
                                  : QStringLiteral("giriş tamamlanmadı: ") + QString::fromLatin1(istek->hata.left(64)));
    karar(1);
    co_return;
  }
  // The UI thread goes on handling events during the exchange, and this flag keeps a second
  // request from starting another one.
  durum->suruyor = true;
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
  form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(istek->kod));
  // Must equal the address in the authorization request, port included, or the provider refuses
  // the exchange.
  form.addQueryItem(QStringLiteral("redirect_uri"), yonlendirme);
  form.addQueryItem(QStringLiteral("client_id"), ayar.istemci);
  // The provider hashes this and compares it with the challenge it got earlier, which shows that
  // both requests come from the same program.
  form.addQueryItem(QStringLiteral("code_verifier"), QString::fromLatin1(dogrulayici));
  if (!ayar.istemciSirri.isEmpty())
    form.addQueryItem(QStringLiteral("client_secret"), ayar.istemciSirri);
  QByteArray govde = form.query(QUrl::FullyEncoded).toLatin1();
  // The form's "+" of a Base64 value would read as a space; its "%2B" does not.
  govde.replace('+', "%2B");
  auto degis = _jsonIstegi(jetonAdresi, govde);
  const std::optional<QJsonObject> yanit = co_await degis;
  durum->suruyor = false;
  const QString belirtec = yanit ? yanit->value(QStringLiteral("id_token")).toString() : QString();
  const std::optional<QJsonObject> yuk = GoogleHesapServisi::jwtYuku(belirtec);
  // The nonce inside the token must be the one sent with this sign-in, so a token issued for
  // another one is refused.
  if (!yuk || !kripto::sabitZamanliEsit(yuk->value(QStringLiteral("nonce")).toString().toUtf8(), nonce.toUtf8())) {
    _kaydet(yanit ? QStringLiteral("giriş başarısız: kimlik belirteci geçersiz ya da nonce farklı")
                  : QStringLiteral("giriş başarısız: kod değiştirilemedi"));
    karar(2);
    co_return;
  }
  GoogleGirisSonucu s;
  s.idToken = belirtec;
  s.email = yuk->value(QStringLiteral("email")).toString();
  if (yuk->value(QStringLiteral("picture")).isString())
    s.picture = yuk->value(QStringLiteral("picture")).toString();
  durum->sonuc = std::move(s);
  karar(0);
}

// The pointer is guarded because a new sign-in may close and delete the listener during this
// delay.
QCoro::Task<void> _kapanisla(QPointer<GirisDinleyicisi> d) {
  auto g = bekle(GoogleHesapServisi::kKapanisMs);
  co_await g;
  if (d) {
    d->kapat();
    d->deleteLater();
  }
}

} // namespace

// Read anew at each call, so a changed setting counts from the next sign-in on. The secret has no
// environment variable.
GoogleSaglayiciAyari GoogleHesapServisi::ayar() {
  GoogleSaglayiciAyari a;
  a.saglayici = _ayarMetni("KAVILO_OIDC_SAGLAYICI", "oidc_saglayici");
  a.istemci = _ayarMetni("KAVILO_OIDC_ISTEMCI", "oidc_istemci");
  if (ayarlar)
    a.istemciSirri = ayarlar->depo().metin(QStringLiteral("oidc_istemci_sirri")).value_or(QString());
  return a;
}

bool GoogleHesapServisi::kullanilabilirMi() { return ayar().tamMi(); }

void GoogleHesapServisi::oneGetirAyarla(std::function<void()> oneGetir) { _oneGetir() = std::move(oneGetir); }

quint16 GoogleHesapServisi::dinleyiciPortu() { return _aktif() ? _aktif()->port() : quint16(0); }

// Keeps only a-z, 0-9, dot and underscore of the lower-cased part before the first "@", then cuts
// it to 20 characters: "Test-User.7" gives "testuser.7". The result is empty when nothing remains.
QString GoogleHesapServisi::kullaniciAdiOnerisi(const QString &eposta) {
  const QString yerel = eposta.section(u'@', 0, 0).toLower();
  QString s;
  for (const QChar c : yerel)
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_')
      s += c;
  return s.left(20);
}

// An ending such as "=s96-c" or "=s96" becomes "=s512-c", which asks for a larger picture. An
// address without such an ending stays as it is.
QString GoogleHesapServisi::fotoAdresiBuyut(const QString &url) {
  static const QRegularExpression sonEk(QStringLiteral("=s\\d+(-c)?$"));
  QString s = url;
  s.replace(sonEk, QStringLiteral("=s512-c"));
  return s;
}

// Reads the claims from the middle one of exactly three dot-separated parts. Anything malformed on
// the way gives none.
std::optional<QJsonObject> GoogleHesapServisi::jwtYuku(const QString &belirtec) {
  const QStringList p = belirtec.split(u'.');
  if (p.size() != 3 || p[1].isEmpty())
    return std::nullopt;
  QByteArray orta = p[1].toLatin1();
  // Tokens leave the padding out, so it is put back: 10 characters get two "=" and become 12.
  while (orta.size() % 4 != 0)
    orta += '=';
  // By default Qt skips characters outside the alphabet; with the abort flag damaged text fails
  // instead of decoding to other bytes.
  auto c = QByteArray::fromBase64Encoding(orta, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!c)
    return std::nullopt;
  QJsonParseError h{};
  const QJsonDocument d = QJsonDocument::fromJson(*c, &h);
  if (h.error != QJsonParseError::NoError || !d.isObject())
    return std::nullopt;
  return d.object();
}

// The hash is taken over the verifier's Base64url text, not over the random bytes behind it, since
// the text is what the exchange sends.
QString GoogleHesapServisi::pkceMeydanOkumasi(const QByteArray &dogrulayici) {
  return QString::fromLatin1(_b64url(kripto::sha256(dogrulayici)));
}

// Only fixed texts go into the page, nothing from the request, so there is nothing to escape. A
// number out of range is clamped: 7 shows page 2.
QByteArray GoogleHesapServisi::sonucSayfasi(bool tr, int durum) {
  struct Metin {
    const char *baslik, *ayrinti;
  };
  static const Metin kTr[] = {
      {"Giriş tamamlandı", "KAVILO uygulamasına dönebilirsin. Bu sekmeyi kapatabilirsin."},
      {"Google girişi tamamlanamadı", "Bu sekmeyi kapatıp KAVILO uygulamasında tekrar deneyebilirsin."},
      {"Doğrulama başarısız", "KAVILO uygulamasında tekrar dene."}};
  static const Metin kEn[] = {{"Sign-in complete", "You can return to the KAVILO app. You can close this tab."},
                              {"Google sign-in was not completed", "You can close this tab and try again in KAVILO."},
                              {"Verification failed", "Please try again in KAVILO."}};
  const int i = std::clamp(durum, 0, 2);
  const Metin &m = tr ? kTr[i] : kEn[i];
  // The inline styles take effect because the Content-Security-Policy of `_yanitVer` allows them.
  const char *renk = i == 0 ? "#1e8e3e" : "#d93025";
  return QByteArray("<!DOCTYPE html><html lang=\"") + (tr ? "tr" : "en") +
         "\"><head><meta charset=\"utf-8\"><title>KAVILO</title>"
         "<style>body{font-family:sans-serif;text-align:center;margin-top:15vh;color:#202124}"
         "h1{letter-spacing:.1em}</style></head><body><h1>KAVILO</h1><p style=\"color:" +
         renk + ";font-size:1.3em;font-weight:bold\">" + m.baslik + "</p><p>" + m.ayrinti + "</p></body></html>";
}

QCoro::Task<std::optional<GoogleGirisSonucu>> GoogleHesapServisi::girisYap() {
  const GoogleSaglayiciAyari a = ayar();
  if (!a.tamMi()) {
    birKezYaz(QStringLiteral("GoogleHesap/ayar"), QStringLiteral("GoogleHesap: kimlik sağlayıcı ayarlanmamış."));
    co_return std::nullopt;
  }
  // Fresh for each sign-in: the nonce comes back inside the token, the state in the redirect, and
  // the verifier leaves the program only at the exchange. Its 32 random bytes make 43 characters,
  // the shortest verifier PKCE permits.
  const QString nonce = kripto::rastgeleHex(16);
  const QString durumMetni = kripto::rastgeleHex(16);
  const QByteArray dogrulayici = _b64url(kripto::rastgeleBaytlar(32));
  // An earlier sign-in still waiting loses its listener (its wait then ends with none).
  if (_aktif()) {
    _aktif()->kapat();
    // The deletion emits `destroyed`, and that signal completes the earlier wait; closing alone
    // does not.
    _aktif()->deleteLater();
    _aktif() = nullptr;
  }
  // Slashes are cut only to build the discovery address. The document's issuer must equal the
  // setting as written, slash included.
  QString kok = a.saglayici;
  while (kok.endsWith(u'/'))
    kok.chop(1);
  auto kesif = _jsonIstegi(QUrl(kok + QStringLiteral("/.well-known/openid-configuration")), std::nullopt);
  const std::optional<QJsonObject> belge = co_await kesif;
  if (!belge || belge->value(QStringLiteral("issuer")).toString() != a.saglayici) {
    _kaydet(QStringLiteral("giriş başarısız: sağlayıcının keşif belgesi alınamadı ya da issuer farklı"));
    co_return std::nullopt;
  }
  const QUrl yetkiAdresi(belge->value(QStringLiteral("authorization_endpoint")).toString());
  const QUrl jetonAdresi(belge->value(QStringLiteral("token_endpoint")).toString());
  // Both addresses come from the document, so they are checked before the browser or the exchange
  // uses them.
  if (!indirmeAdresiIzinli(yetkiAdresi) || !indirmeAdresiIzinli(jetonAdresi)) {
    _kaydet(QStringLiteral("giriş başarısız: sağlayıcının uç noktaları https değil"));
    co_return std::nullopt;
  }

  auto *dinleyici = new GirisDinleyicisi;
  if (!dinleyici->ac()) {
    _kaydet(QStringLiteral("yerel port açılamadı: ") + QString::fromLocal8Bit(std::strerror(errno)));
    delete dinleyici;
    co_return std::nullopt;
  }
  _aktif() = dinleyici;
  // Another sign-in may delete the listener during the wait, so after it only this guarded pointer
  // is used.
  QPointer<GirisDinleyicisi> d(dinleyici);
  const QString yonlendirme = QStringLiteral("http://127.0.0.1:%1/google").arg(dinleyici->port());
  auto durum = std::make_shared<GirisDurumu>();
  // Each request gets its own task over the one shared `durum`, which is how a second request
  // learns of the decision. This is set before the browser opens.
  dinleyici->istekGeldi = [=](std::shared_ptr<Istek> istek) {
    arkaPlandaBaslat(_istegiIsle(d, durum, std::move(istek), durumMetni, nonce, jetonAdresi, yonlendirme,
                                 dogrulayici, a),
                     QStringLiteral("GoogleHesap"));
  };
  // Closed by another sign-in: this one ends with none.
  QObject::connect(dinleyici, &QObject::destroyed, durum->bitis.get(), [b = durum->bitis] { b->tamamla(); });

  QUrl yetki = yetkiAdresi;
  // Starting from the endpoint's own query keeps the parameters the provider put there.
  QUrlQuery q(yetki);
  q.addQueryItem(QStringLiteral("client_id"), a.istemci);
  q.addQueryItem(QStringLiteral("redirect_uri"), yonlendirme);
  q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  q.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid email profile"));
  q.addQueryItem(QStringLiteral("nonce"), nonce);
  q.addQueryItem(QStringLiteral("state"), durumMetni);
  q.addQueryItem(QStringLiteral("code_challenge"), pkceMeydanOkumasi(dogrulayici));
  q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  // Has the provider offer the choice of account even when the browser is already signed in.
  q.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
  yetki.setQuery(q);

  const QString tarayici = qEnvironmentVariable("KAVILO_TARAYICI");
  const bool acildi = tarayici.isEmpty() ? QDesktopServices::openUrl(yetki)
                                         : QProcess::startDetached(tarayici, {yetki.toString(QUrl::FullyEncoded)});
  std::optional<GoogleGirisSonucu> sonuc;
  if (!acildi) {
    _kaydet(QStringLiteral("giriş başarısız: tarayıcı açılamadı"));
  } else {
    // At most 240 s for the browser.
    auto zaman = saat().zamanlayiciYap();
    // The timeout fires the same completion as a decision; `karar` tells them apart afterwards.
    zaman->baslat(kBeklemeMs, false, [b = durum->bitis] { b->tamamla(); });
    auto g = durum->bitis->bekle();
    co_await g;
    zaman->durdur();
    // Runs however the wait ended, a timeout included.
    if (_oneGetir())
      _oneGetir()();
    sonuc = durum->sonuc;
    if (!durum->karar)
      _kaydet(QStringLiteral("giriş %1 sn içinde tamamlanmadı ya da yerini başka bir girişe bıraktı").arg(kBeklemeMs / 1000));
  }
  // The page's answer goes out first (a request meanwhile sees the decision's page); then
  // the listener closes.
  if (d)
    arkaPlandaBaslat(_kapanisla(d), QStringLiteral("GoogleHesap"));
  // `_aktif` may by now name the listener of a later sign-in, which must stay registered.
  if (_aktif() == d)
    _aktif() = nullptr;
  co_return sonuc;
}

// Stores the enlarged photo in the private cache under one fixed name, so each new photo replaces
// the last, and gives its path.
QCoro::Task<std::optional<QString>> GoogleHesapServisi::fotoIndir(QString url) {
  if (url.trimmed().isEmpty())
    co_return std::nullopt;
  auto indirme = ProfilFotoServisi::indir(QUrl(fotoAdresiBuyut(url.trimmed()), QUrl::StrictMode));
  const std::optional<QByteArray> govde = co_await indirme;
  if (!govde || govde->isEmpty() || govde->size() > ProfilFotoServisi::kIndirmeSiniri)
    co_return std::nullopt;
  QBuffer tampon;
  tampon.setData(*govde);
  tampon.open(QIODevice::ReadOnly);
  QImageReader okuyucu(&tampon);
  // Decoded only as a check: the bytes are stored as they came, so the content may be in another
  // format than the .jpg name says.
  if (okuyucu.read().isNull()) {
    _kaydet(QStringLiteral("profil fotoğrafı bir resim değil"));
    co_return std::nullopt;
  }
  const std::optional<QString> klasor = klasorler::ozelOnbellek(QStringLiteral("google"));
  if (!klasor) {
    _kaydet(QStringLiteral("özel önbellek klasörü yok"));
    co_return std::nullopt;
  }
  const QString yol = *klasor + QStringLiteral("/google_profil.jpg");
  const QByteArray yerel = QFile::encodeName(yol);
  ::unlink(yerel.constData()); // an earlier photo, or whatever stands there (never followed)
  // O_EXCL makes the open fail if something has appeared at the path since the unlink, and mode
  // 0600 leaves the file to this user alone.
  const int fd = ::open(yerel.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    _kaydet(QStringLiteral("profil fotoğrafı yazılamadı: ") + QString::fromLocal8Bit(std::strerror(errno)));
    co_return std::nullopt;
  }
  qsizetype yazilan = 0;
  // A write may take fewer bytes than asked for, so the loop continues from where it stopped.
  while (yazilan < govde->size()) {
    const ssize_t n = ::write(fd, govde->constData() + yazilan, std::size_t(govde->size() - yazilan));
    if (n <= 0)
      break;
    yazilan += n;
  }
  // Closing can report a late write error, so it counts towards success. After a short write `&&`
  // skips it and the branch below closes instead, so the descriptor is closed exactly once.
  const bool tamam = yazilan == govde->size() && ::close(fd) == 0;
  if (!tamam) {
    if (yazilan != govde->size())
      ::close(fd);
    ::unlink(yerel.constData());
    _kaydet(QStringLiteral("profil fotoğrafı yazılamadı"));
    co_return std::nullopt;
  }
  co_return yol;
}

} // namespace kavilo
