/*
 * Keeps one WebSocket open to a signalling server, registers this device on it and carries pairing
 * requests, network notices and WebRTC signals over it. baslat loads the session key and the saved
 * server list, then baglan opens a socket, sends the registration and flushes what was queued
 * while offline. Two timers watch the live socket, and a loss leads through kanaliBirak and
 * yenidenBaglanmayiPlanla back to baglan. kanal_ and kayitGitti_ together decide whether anything
 * may be sent. The methods are coroutines on a QObject, so after a wait they check a QPointer
 * before they touch members again.
 */
#include "servisler/internet/internet_eslesme_servisi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "cekirdek/saat.h"
#include "cekirdek/tek_seferlik_bitis.h"
#include "l10n/app_l10n.h"
#include "platform/gizli_depo.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_baglanti_servisi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <cmath>

namespace kavilo {

// Set outside this code; the destructor clears it only when it still points to the instance being
// destroyed.
InternetEslesmeServisi *internetEslesme = nullptr;

namespace {

// The same key name serves both stores: the preferences may still hold the key in the clear, the
// secret store is where it is written now.
const QString kOturumAnahtari = QStringLiteral("oturum_anahtari");
const QString kOturumCihaz = QStringLiteral("oturum_cihaz");
const QString kSunucuListesi = QStringLiteral("sinyal_sunucu_listesi");

void _kaydet(const QString &metin) { qInfo().noquote() << QStringLiteral("InternetEslesme: ") + metin; }

QString _metin(const QJsonObject &m) { return QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)); }

// The primary from the environment or the preference; "" unless it is a wss:// URL.
QString _birincilBul(const InternetEslesmeServisi::Secenekler &s, const TercihDeposu &tercihler) {
  QString url;
  // The first source that is present wins, even if its value is empty. An environment variable set
  // to an empty string therefore hides the preference and leaves the service offline.
  if (s.birincilUrl)
    url = *s.birincilUrl;
  else if (qEnvironmentVariableIsSet("KAVILO_SINYAL_URL"))
    url = qEnvironmentVariable("KAVILO_SINYAL_URL");
  else
    url = tercihler.metin(QStringLiteral("sinyal_birincil_url")).value_or(QString());
  url = url.trimmed();
  // The prefix test is case-sensitive. A refused address gives an empty primary, which baslat
  // treats as having no server at all.
  if (!url.isEmpty() && !url.startsWith(QLatin1String("wss://"))) {
    _kaydet(QStringLiteral("birincil sunucu adresi wss:// değil, kullanılmıyor: ") + url);
    return {};
  }
  return url;
}

// The system's trusted certificates and, for these connections only, those of `caDosyasi`.
QSslConfiguration _tlsYapilandirmasi(const InternetEslesmeServisi::Secenekler &s) {
  QSslConfiguration c = QSslConfiguration::defaultConfiguration();
  c.setPeerVerifyMode(QSslSocket::VerifyPeer);
  // A caDosyasi that is set but empty switches the extra certificates off, because the environment
  // is then not asked.
  const QString ca = s.caDosyasi ? *s.caDosyasi : qEnvironmentVariable("KAVILO_SINYAL_CA");
  if (!ca.isEmpty()) {
    const QList<QSslCertificate> ek = QSslCertificate::fromPath(ca, QSsl::Pem);
    if (ek.isEmpty())
      _kaydet(QStringLiteral("güvenilecek sertifika okunamadı: ") + ca);
    else
      c.addCaCertificates(ek);
  }
  return c;
}

} // namespace

// ---- YanitYuvasi ---------------------------------------------------------------------

YanitYuvasi::YanitYuvasi() : bitis_(std::make_shared<TekSeferlikBitis>()) {}
YanitYuvasi::~YanitYuvasi() = default;

// The first answer wins; a later call changes nothing. An answer of nullopt also counts as an
// answer.
void YanitYuvasi::tamamla(std::optional<QJsonObject> deger) {
  if (std::exchange(yanitlandi_, true))
    return;
  // The value is in place before the wait is ended, so a reader that resumes at once already finds
  // it.
  deger_ = std::move(deger);
  bitis_->tamamla();
}

// Waits for the answer or for sureMs, whichever comes first. Both end the same bitis_, so
// yanitlandi_ is what tells them apart afterwards. The slot is taken by value: the coroutine keeps
// it alive even if the service drops its own pointer during the wait. A nullopt result can mean a
// timeout or an answer without a value.
QCoro::Task<std::optional<QJsonObject>> YanitYuvasi::bekle(std::shared_ptr<YanitYuvasi> yuva, qint64 sureMs) {
  std::shared_ptr<TekSeferlikBitis> bitis = yuva->bitis_;
  auto sure = saat().zamanlayiciYap();
  sure->baslat(sureMs, false, [bitis] { bitis->tamamla(); });
  auto bekleme = bitis->bekle();
  co_await bekleme;
  if (!yuva->yanitlandi_)
    co_return std::nullopt;
  const std::optional<QJsonObject> &deger = yuva->deger_; // a copy: the slot may have other readers
  co_return deger;
}

// ---- Construction --------------------------------------------------------------------

InternetEslesmeServisi::InternetEslesmeServisi(QString cihazAdi, QString cihazId, QString cihazDonanimId,
                                               QString kullaniciAdi, QString kullaniciId, QString platform,
                                               TercihDeposu &tercihler, GizliDepo &gizli, Secenekler secenekler,
                                               QObject *ebeveyn)
    : QObject(ebeveyn), cihazAdi_(std::move(cihazAdi)), cihazId_(std::move(cihazId)),
      cihazDonanimId_(std::move(cihazDonanimId)), kullaniciAdi_(std::move(kullaniciAdi)),
      kullaniciId_(std::move(kullaniciId)), platform_(std::move(platform)), tercihler_(tercihler), gizli_(gizli),
      secenekler_(std::move(secenekler)) {
  // Without a usable primary, sunucular_ stays empty and baglan returns at once.
  birincil_ = _birincilBul(secenekler_, tercihler_);
  if (!birincil_.isEmpty())
    sunucular_ = {birincil_};
  sonMesajZamani_ = saat().simdiMs();
}

InternetEslesmeServisi::~InternetEslesmeServisi() {
  if (internetEslesme == this)
    internetEslesme = nullptr;
}

void InternetEslesmeServisi::kimlikAyarla(const QString &kullaniciAdi, const QString &kullaniciId,
                                          const QString &platform) {
  kullaniciAdi_ = kullaniciAdi;
  kullaniciId_ = kullaniciId;
  platform_ = platform;
}

// Nothing is sent for an unchanged id. The id is part of the registration message, so a device
// that has already registered must register again for the server to learn the new one.
QCoro::Task<void> InternetEslesmeServisi::cihazIdDegistir(QString cihazId) {
  if (cihazId == cihazId_)
    co_return;
  cihazId_ = std::move(cihazId);
  // A registration still being prepared reads the new id when it goes out.
  if (!kanal_ || !kayitGitti_ || durduruldu_)
    co_return;
  _kaydet(QStringLiteral("cihaz kimliği değişti → yeniden kayıt."));
  auto yeniden = yenidenKaydol();
  co_await yeniden;
}

// Built on first use and then kept, so later changes to the certificate file or its environment
// variable have no effect on this instance.
QSslConfiguration InternetEslesmeServisi::tlsAyari() {
  if (!tls_)
    tls_ = std::make_unique<QSslConfiguration>(_tlsYapilandirmasi(secenekler_));
  return *tls_;
}

// An open socket is not enough: until the registration has gone out this stays false, which keeps
// gonder and metinGonder from putting a message ahead of it.
bool InternetEslesmeServisi::bagli() const {
  return kanal_ && kayitGitti_ && kanal_->state() == QAbstractSocket::ConnectedState;
}

std::optional<QHostAddress> InternetEslesmeServisi::sunucuAdresi() const {
  if (!bagli())
    return std::nullopt;
  const QHostAddress a = kanal_->peerAddress();
  return a.isNull() ? std::nullopt : std::optional<QHostAddress>(a);
}

// ---- Start and stop ------------------------------------------------------------------

QCoro::Task<void> InternetEslesmeServisi::baslat() {
  // Clearing the flag first lets the service start again after durdur; baglan refuses to run while
  // it is set.
  durduruldu_ = false;
  if (birincil_.isEmpty()) {
    birKezYaz(QStringLiteral("InternetEslesme/adres"),
              QStringLiteral("InternetEslesme: sinyal sunucusu adresi yok (sinyal_birincil_url, KAVILO_SINYAL_URL) → "
                             "çevrimdışı."));
    co_return;
  }
  // soketYap and sunucuListesiYenile dereference tls_ without a check, so it must exist before
  // either runs.
  if (!tls_)
    tls_ = std::make_unique<QSslConfiguration>(_tlsYapilandirmasi(secenekler_));
  QPointer<InternetEslesmeServisi> ben(this);
  // The key is loaded before the first connection because baglan puts it into the registration.
  // The saved list comes next so that the first attempt can already fall back to other servers.
  auto anahtar = oturumAnahtariYukle();
  co_await anahtar;
  if (!ben)
    co_return;
  sunucuListesiYukle();
  auto ilk = baglan();
  co_await ilk;
  if (!ben || durduruldu_)
    co_return;
  // The list is refreshed in the background, after the first attempt has ended, whether or not
  // that attempt succeeded.
  arkaPlandaBaslat(sunucuListesiYenile(), QStringLiteral("InternetEslesme"));
}

QCoro::Task<void> InternetEslesmeServisi::durdur() {
  // Set before anything is torn down: an attempt or probe that resumes later sees it and does not
  // reconnect.
  durduruldu_ = true;
  nabizZamanlayici_.reset();
  pingZamanlayici_.reset();
  yenidenBaglanZamanlayici_.reset();
  birincilYoklama_.reset();
  if (deneme_)
    deneme_->abort(); // the attempt sees the stop and leaves nothing open
  // The member is emptied before the wait below, so other code sees the service as disconnected
  // while the old socket is still closing.
  QWebSocket *s = std::exchange(kanal_, nullptr);
  aktifSunucu_.reset();
  kayitGitti_ = false;
  if (!s)
    co_return;
  // Detached first, otherwise the disconnected signal of this deliberate close would reach kayip.
  s->disconnect(this);
  // Gives the close handshake up to kYenidenBaglanMs; abort then ends whatever is still open. A
  // socket that is already unconnected might emit no further signal, so it is not waited for.
  if (s->state() != QAbstractSocket::UnconnectedState) {
    auto bitis = std::make_shared<TekSeferlikBitis>();
    connect(s, &QWebSocket::disconnected, bitis.get(), [bitis] { bitis->tamamla(); });
    auto sure = saat().zamanlayiciYap();
    sure->baslat(kYenidenBaglanMs, false, [bitis] { bitis->tamamla(); });
    s->close();
    auto bekleme = bitis->bekle();
    co_await bekleme;
    s->abort();
  }
  s->deleteLater();
}

// ---- Session key ---------------------------------------------------------------------

QCoro::Task<void> InternetEslesmeServisi::oturumAnahtariYukle() {
  QPointer<InternetEslesmeServisi> ben(this);
  // The device id stored with the key shows whose key it is; baglan offers the key only when that
  // id equals the current one.
  oturumCihazId_ = tercihler_.metin(kOturumCihaz).value_or(QString());
  const std::optional<QString> duz = tercihler_.metin(kOturumAnahtari);
  if (duz && !duz->isEmpty()) {
    // A key of an older version, in the clear: it moves into the secret store.
    oturumAnahtari_ = *duz;
    auto yaz = gizli_.yaz(kOturumAnahtari, *duz);
    const bool tasindi = co_await yaz;
    if (!ben)
      co_return;
    // The clear copy is deleted only after the secret store reported success. If the write fails,
    // the key remains in the preferences, is used for this run, and the move is tried again at the
    // next load.
    if (tasindi) {
      auto sil = tercihler_.sil(kOturumAnahtari);
      co_await sil;
      _kaydet(QStringLiteral("düz metin oturum anahtarı gizli depoya taşındı."));
    }
    co_return;
  }
  auto oku = gizli_.oku(kOturumAnahtari);
  const std::optional<QString> anahtar = co_await oku;
  if (!ben)
    co_return;
  // A key that oturumAl received while the store was being read is newer and must not be
  // overwritten.
  if (oturumAnahtari_.isEmpty())
    oturumAnahtari_ = anahtar.value_or(QString());
}

// Takes over a session key from a server message; a missing, non-string or empty key leaves the
// present one untouched.
void InternetEslesmeServisi::oturumAl(const QJsonObject &m) {
  const QJsonValue a = m.value(QStringLiteral("oturumAnahtari"));
  if (!a.isString() || a.toString().isEmpty())
    return;
  // The owner of the key is looked up in three steps: oturumCihazId, then cihazId from the
  // message, then our own id. A message with only cihazId "A" stores the key for "A".
  QString cihaz = m.value(QStringLiteral("oturumCihazId")).toString();
  if (cihaz.isEmpty())
    cihaz = m.value(QStringLiteral("cihazId")).toString();
  if (cihaz.isEmpty())
    cihaz = cihazId_;
  oturumAnahtari_ = a.toString();
  oturumCihazId_ = cihaz;
  // Stored without waiting; a failure only costs a new key at the next start.
  arkaPlandaBaslat(
      [](QPointer<InternetEslesmeServisi> ben, GizliDepo &gizli, TercihDeposu &tercihler, QString anahtar,
         QString cihaz) -> QCoro::Task<void> {
        // The lambda captures nothing and receives its data as parameters. Parameters live in the
        // coroutine frame, whereas captures would vanish with the temporary lambda at the first
        // suspension.
        auto yaz = gizli.yaz(kOturumAnahtari, anahtar);
        co_await yaz;
        if (!ben)
          co_return;
        auto cihazYaz = tercihler.metinYaz(kOturumCihaz, cihaz);
        co_await cihazYaz;
      }(this, gizli_, tercihler_, oturumAnahtari_, oturumCihazId_),
      QStringLiteral("InternetEslesme"));
}

// ---- Server list ---------------------------------------------------------------------

void InternetEslesmeServisi::sunucuListesiYukle() {
  const std::optional<QStringList> kayitli = tercihler_.metinListesi(kSunucuListesi);
  if (!kayitli || kayitli->isEmpty())
    return;
  QStringList yeni{birincil_};
  for (const QString &s : *kayitli)
    if (s.startsWith(QLatin1String("wss://")) && s != birincil_)
      yeni << s;
  sunucular_ = yeni;
}

QCoro::Task<void> InternetEslesmeServisi::sunucuListesiYenile() {
  QUrl adres(birincil_);
  adres.setScheme(QStringLiteral("https"));
  adres.setPath(adres.path().endsWith(u'/') ? adres.path() + QStringLiteral("sunucular")
                                            : adres.path() + QStringLiteral("/sunucular"));
  if (!ag_)
    ag_ = new QNetworkAccessManager(this);
  QNetworkRequest istek(adres);
  istek.setSslConfiguration(*tls_);
  istek.setTransferTimeout(int(kYoklamaSuresiMs));
  // Redirects are not followed; such a reply has a status other than 200 and is dropped below.
  istek.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The reply belongs to ag_, which is a child of this service, so it can disappear during the
  // wait. The QPointer turns null in that case.
  QPointer<QNetworkReply> yanit = ag_->get(istek);
  auto bitis = std::make_shared<TekSeferlikBitis>();
  auto basliklar = std::make_shared<bool>(false);
  connect(yanit, &QNetworkReply::finished, bitis.get(), [bitis] { bitis->tamamla(); });
  // A reply destroyed unfinished (its manager went with this service) ends the wait too.
  connect(yanit, &QObject::destroyed, bitis.get(), [bitis] { bitis->tamamla(); });
  connect(yanit, &QNetworkReply::metaDataChanged, bitis.get(), [basliklar] { *basliklar = true; });
  // Stops an oversized download while it is still running; the abort sets an error, and the reply
  // is then discarded.
  connect(yanit, &QNetworkReply::downloadProgress, bitis.get(), [yanit](qint64 alinan, qint64) {
    if (alinan > kListeEnBuyuk && yanit)
      yanit->abort();
  });
  // The headers must come within 6 s; after them a stall of 6 s ends the reply.
  auto sure = saat().zamanlayiciYap();
  sure->baslat(kYoklamaSuresiMs, false, [yanit, basliklar] {
    if (yanit && !*basliklar)
      yanit->abort();
  });
  QPointer<InternetEslesmeServisi> ben(this);
  auto bekleme = bitis->bekle();
  co_await bekleme;
  if (!yanit)
    co_return;
  yanit->deleteLater();
  if (!ben || yanit->error() != QNetworkReply::NoError ||
      yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
    co_return;
  // Reads one byte beyond the limit, so a body that is too long can be told from one that fits
  // exactly.
  const QByteArray govde = yanit->read(kListeEnBuyuk + 1);
  if (govde.size() > kListeEnBuyuk)
    co_return;
  QJsonParseError hata{};
  const QJsonDocument belge = QJsonDocument::fromJson(govde, &hata);
  if (hata.error != QJsonParseError::NoError || !belge.isObject())
    co_return;
  const QJsonValue liste = belge.object().value(QStringLiteral("sunucular"));
  if (!liste.isArray() && !liste.isNull() && !liste.isUndefined())
    co_return;
  const QJsonArray dizi = liste.toArray();
  if (dizi.isEmpty())
    co_return;
  // The primary keeps index 0. baglan relies on this when it resets sunucuIndeks_ to 0 to start
  // with the primary again.
  QStringList yeni{birincil_};
  for (const QJsonValue &d : dizi) {
    if (!d.isString())
      co_return;
    if (d.toString().startsWith(QLatin1String("wss://")) && d.toString() != birincil_)
      yeni << d.toString();
  }
  // Order matters in this comparison: the same servers in another order count as a new list and
  // are saved.
  if (yeni.join(u'|') == sunucular_.join(u'|'))
    co_return;
  sunucular_ = yeni;
  _kaydet(QStringLiteral("sunucu listesi güncellendi → ") + yeni.join(QStringLiteral(", ")));
  auto yaz = tercihler_.metinListesiYaz(kSunucuListesi, yeni);
  co_await yaz;
}

// ---- Connecting ----------------------------------------------------------------------

QWebSocket *InternetEslesmeServisi::soketYap() {
  // The socket is a child of the service, which frees it at the latest with itself; callers
  // release it earlier with deleteLater. The size limits apply to both directions, so a peer
  // cannot make us buffer a larger message.
  auto *s = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  s->setSslConfiguration(*tls_);
  s->setMaxAllowedIncomingFrameSize(quint64(kEnBuyukCerceve));
  s->setMaxAllowedIncomingMessageSize(quint64(kEnBuyukCerceve));
  s->setOutgoingFrameSize(quint64(kEnBuyukCerceve));
  return s;
}

// Opens the socket and reports whether it connected within sureMs. On failure or timeout the
// socket is left as it is: the caller must abort and delete it.
QCoro::Task<bool> InternetEslesmeServisi::soketAc(QWebSocket *soket, QString url, qint64 sureMs) {
  auto bitis = std::make_shared<TekSeferlikBitis>();
  auto sonuc = std::make_shared<int>(0); // 1 open, 2 failed
  // Only the first outcome is recorded. A disconnect that follows a successful connect, before the
  // coroutine resumes, does not turn 1 into 2.
  auto bitir = [bitis, sonuc](int s) {
    if (*sonuc == 0)
      *sonuc = s;
    bitis->tamamla();
  };
  connect(soket, &QWebSocket::connected, bitis.get(), [bitir] { bitir(1); });
  connect(soket, &QWebSocket::disconnected, bitis.get(), [bitir] { bitir(2); });
  connect(soket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), bitis.get(), [bitir](QAbstractSocket::SocketError) { bitir(2); });
  // The errors are only written to the log. ignoreSslErrors is not called, so Qt still refuses the
  // connection and the attempt ends as failed.
  connect(soket, &QWebSocket::sslErrors, bitis.get(), [url](const QList<QSslError> &hatalar) {
    QStringList metinler;
    for (const QSslError &h : hatalar)
      metinler << h.errorString();
    birKezYaz(QStringLiteral("InternetEslesme/tls/") + url,
              QStringLiteral("InternetEslesme: ") + url + QStringLiteral(" TLS hatası: ") + metinler.join(QStringLiteral("; ")));
  });
  auto sure = saat().zamanlayiciYap();
  sure->baslat(sureMs, false, [bitir] { bitir(2); });
  soket->open(QUrl(url));
  auto bekleme = bitis->bekle();
  co_await bekleme;
  co_return *sonuc == 1;
}

// Describes this device's address in the local network for the registration and for
// yerelAdresBildir. An exception, an empty result or text without a dot gives nullopt, and the
// registration then goes out without these fields.
QCoro::Task<std::optional<QJsonObject>> InternetEslesmeServisi::yerelAdresAlanlari() {
  std::optional<QString> ip;
  try {
    auto gorev = secenekler_.yerelIpv4 ? secenekler_.yerelIpv4() : AgBaglantiServisi::yerelIpv4();
    ip = co_await gorev;
  } catch (...) {
    co_return std::nullopt;
  }
  if (!ip || ip->isEmpty() || !ip->contains(u'.'))
    co_return std::nullopt;
  co_return QJsonObject{{QStringLiteral("yerelIp"), *ip},
                        {QStringLiteral("yerelPort"), kYerelPort},
                        {QStringLiteral("altAg"), ip->left(ip->lastIndexOf(u'.'))}};
}

// Makes one attempt on the server at sunucuIndeks_ and, on success, registers and flushes the
// queues. On failure it moves the index on and plans the next attempt, so the servers are tried in
// a circle.
QCoro::Task<void> InternetEslesmeServisi::baglan() {
  // baglaniyor_ is held from here until the registration is out or the attempt is given up, so
  // calls from timers, zorlaYenidenBagla and yenidenKaydol cannot open a second socket in
  // parallel.
  if (baglaniyor_ || durduruldu_ || kanal_ || sunucular_.isEmpty())
    co_return;
  baglaniyor_ = true;
  QPointer<InternetEslesmeServisi> ben(this);
  const int n = int(sunucular_.size());
  // The list may have become shorter since the index was set; the remainder keeps the access in
  // range.
  const QString url = sunucular_.at(sunucuIndeks_ % n);
  QWebSocket *soket = soketYap();
  // Gives durdur a handle on a socket that is still opening and is not yet in kanal_.
  deneme_ = soket;
  auto ac = soketAc(soket, url, kBaglanmaSuresiMs);
  const bool acildi = co_await ac;
  if (!ben)
    co_return;
  deneme_ = nullptr;
  if (durduruldu_) {
    // Stopped while the socket opened: nothing stays open.
    soket->abort();
    soket->deleteLater();
    baglaniyor_ = false;
    co_return;
  }
  if (!acildi) {
    soket->abort();
    soket->deleteLater();
    // With three servers the index runs 1, 2, 0; with a single one it stays 0 and the same server
    // is tried again.
    sunucuIndeks_ = (sunucuIndeks_ + 1) % n;
    if (n == 1)
      _kaydet(url + QStringLiteral(" bağlanamadı → yeniden denenecek."));
    else
      _kaydet(url + QStringLiteral(" bağlanamadı → sıradaki (") + sunucular_.at(sunucuIndeks_ % n) + QStringLiteral(")."));
    baglaniyor_ = false;
    yenidenBaglanmayiPlanla();
    co_return;
  }
  soket->disconnect(this);
  kanal_ = soket;
  kayitGitti_ = false;
  aktifSunucu_ = url;
  // The next attempt after a loss starts with the primary again, whichever server is in use now.
  sunucuIndeks_ = 0;
  sonMesajZamani_ = saat().simdiMs();
  birincilYoklama_.reset();
  // Only a connection to a fallback server needs the repeated probe that leads back to the
  // primary.
  if (url != birincil_ && n >= 2) {
    birincilYoklama_ = saat().zamanlayiciYap();
    birincilYoklama_->baslat(kBirincilYoklamaMs, true,
                             [this] { arkaPlandaBaslat(birincilYokla(), QStringLiteral("InternetEslesme")); });
  }
  // The handlers are attached before the next wait, so a loss while the local address is read
  // reaches kayip, which empties kanal_. The check after the wait depends on that.
  connect(soket, &QWebSocket::textMessageReceived, this, &InternetEslesmeServisi::mesajGeldi);
  connect(soket, &QWebSocket::binaryMessageReceived, this,
          [this](const QByteArray &) { sonMesajZamani_ = saat().simdiMs(); });
  // A pong clears the ping flag but does not touch sonMesajZamani_. A server that still answers
  // pings but sends no messages is therefore noticed by nabizZamani.
  connect(soket, &QWebSocket::pong, this, [this](quint64, const QByteArray &) { pongBekleniyor_ = false; });
  connect(soket, &QWebSocket::disconnected, this, [this, soket] { kayip(soket); });
  connect(soket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, soket](QAbstractSocket::SocketError) { kayip(soket); });

  auto alanlarGorevi = yerelAdresAlanlari();
  const std::optional<QJsonObject> alanlar = co_await alanlarGorevi;
  if (!ben)
    co_return;
  if (kanal_ != soket || durduruldu_) {
    // Lost (or stopped) while the address was read: the loss handler has done the rest.
    baglaniyor_ = false;
    co_return;
  }
  QJsonObject kayit{{QStringLiteral("tip"), QStringLiteral("kayit")},
                    {QStringLiteral("cihazId"), cihazId_},
                    {QStringLiteral("oturumDestek"), true}};
  // A key that was issued for another device id is left out, for example after cihazIdDegistir.
  if (oturumCihazId_ == cihazId_ && !oturumAnahtari_.isEmpty())
    kayit.insert(QStringLiteral("oturumAnahtari"), oturumAnahtari_);
  kayit.insert(QStringLiteral("kullaniciId"), kullaniciId_.isEmpty() ? cihazId_ : kullaniciId_);
  kayit.insert(QStringLiteral("kullaniciAdi"), kullaniciAdi_);
  kayit.insert(QStringLiteral("cihazAdi"), cihazAdi_);
  kayit.insert(QStringLiteral("platform"), platform_);
  kayit.insert(QStringLiteral("dil"), AppL10n::mevcutDil().kod);
  kayit.insert(QStringLiteral("cihazDonanimId"), cihazDonanimId_);
  if (alanlar)
    for (auto it = alanlar->begin(); it != alanlar->end(); ++it)
      kayit.insert(it.key(), it.value());
  // Sent straight on the socket: gonder would refuse it, because bagli is false until kayitGitti_
  // is set on the next line.
  soket->sendTextMessage(_metin(kayit));
  kayitGitti_ = true;

  // After the registration: the pending pairing requests, the network-change notices,
  // then the queued relays, each in its order.
  static const char *const kKategoriler[] = {"kendim", "aile", "arkadas"};
  // These requests are not taken out of the list; they are repeated after each registration until
  // bekleyenKaldir removes them. A category outside 0 to 2 is sent as kendim.
  for (const auto &[hedef, kategori] : bekleyenKategoriler_) {
    QJsonObject istek{{QStringLiteral("tip"), QStringLiteral("eslesme_istegi")},
                      {QStringLiteral("hedefCihazId"), hedef},
                      {QStringLiteral("kategori"),
                       QString::fromLatin1(kategori >= 0 && kategori <= 2 ? kKategoriler[kategori] : "kendim")},
                      {QStringLiteral("cihazAdi"), cihazAdi_}};
    if (sifreOzetleri_.contains(hedef))
      istek.insert(QStringLiteral("sifreOzet"), sifreOzetleri_.value(hedef));
    soket->sendTextMessage(_metin(istek));
  }
  // The exchange empties the list before the first send, so each notice goes out once and is not
  // repeated at the next reconnect. The two loops below work the same way.
  for (const QString &hedef : std::exchange(bekleyenAgDegisti_, {}))
    soket->sendTextMessage(
        _metin({{QStringLiteral("tip"), QStringLiteral("ag_degisti_bildir")}, {QStringLiteral("hedefCihazId"), hedef}}));
  for (const auto &[hedef, ad] : std::exchange(bekleyenAdBildirimleri_, {}))
    soket->sendTextMessage(_metin(adBildirIstegi(hedef, ad)));
  for (const QString &zarf : std::exchange(gonderimKuyrugu_, {}))
    soket->sendTextMessage(zarf);

  // The first connection is not announced as a reconnection; baglantiKuruldu_ fires for both.
  if (dahaOnceBaglandi_)
    yenidenBaglantilar_.yayinla(std::monostate{});
  dahaOnceBaglandi_ = true;
  baglantiKuruldu_.yayinla(std::monostate{});

  // The silence is counted anew from here, so the time spent connecting does not count against the
  // server.
  sonMesajZamani_ = saat().simdiMs();
  nabizZamanlayici_ = saat().zamanlayiciYap();
  nabizZamanlayici_->baslat(kNabizMs, true, [this] { nabizZamani(); });
  pongBekleniyor_ = false;
  pingZamanlayici_.reset();
  // An interval of zero or less switches the pings off; the heartbeat timer still runs.
  if (secenekler_.pingAraligiMs > 0) {
    pingZamanlayici_ = saat().zamanlayiciYap();
    pingZamanlayici_->baslat(secenekler_.pingAraligiMs, true, [this] { pingZamani(); });
  }
  baglaniyor_ = false;
}

void InternetEslesmeServisi::yenidenBaglanmayiPlanla() {
  if (durduruldu_)
    return;
  // Assigning a new timer replaces one that is still waiting, so two planned attempts do not pile
  // up.
  yenidenBaglanZamanlayici_ = saat().zamanlayiciYap();
  yenidenBaglanZamanlayici_->baslat(kYenidenBaglanMs, false,
                                    [this] { arkaPlandaBaslat(baglan(), QStringLiteral("InternetEslesme")); });
}

// Puts the service into the disconnected state and lets go of the socket without waiting. It plans
// no reconnect; that is up to the caller.
void InternetEslesmeServisi::kanaliBirak(bool kapat) {
  QWebSocket *s = std::exchange(kanal_, nullptr);
  aktifSunucu_.reset();
  kayitGitti_ = false;
  nabizZamanlayici_.reset();
  pingZamanlayici_.reset();
  if (!s)
    return;
  s->disconnect(this);
  // A socket that is ending already (its own signal brought us here) is only let go;
  // the close handshake of a live one runs on after it was detached.
  if (kapat)
    s->close();
  s->deleteLater();
}

// A failing socket can report both error and disconnected. The first report empties kanal_, so the
// second no longer matches and plans nothing; the same goes for a socket that was already
// replaced.
void InternetEslesmeServisi::kayip(QWebSocket *soket) {
  if (soket != kanal_)
    return;
  kanaliBirak(false);
  yenidenBaglanmayiPlanla();
}

// ---- Heartbeat, keep-alive, probe ----------------------------------------------------

void InternetEslesmeServisi::nabizZamani() {
  const qint64 sessizlik = saat().simdiMs() - sonMesajZamani_;
  // This catches a connection that looks open but delivers nothing. Received text or binary
  // messages reset the time, our own sending does not.
  if (sessizlik > kSessizlikSiniriMs) {
    _kaydet(QString::number(sessizlik / 1000) +
            QStringLiteral(" sn'dir sunucudan mesaj gelmiyor (tek yönlü ölü bağlantı) — zorla yeniden bağlanılıyor."));
    arkaPlandaBaslat(zorlaYenidenBagla(), QStringLiteral("InternetEslesme"));
    return;
  }
  if (bagli())
    gonder({{QStringLiteral("tip"), QStringLiteral("nabiz")}});
}

void InternetEslesmeServisi::pingZamani() {
  if (!kanal_)
    return;
  // The flag is still set from the previous round, so the server had one full ping interval to
  // answer.
  if (pongBekleniyor_) {
    // The last ping got no answer in time: the connection counts as closed.
    QWebSocket *s = kanal_;
    // Detached before abort, so the signals of the abort do not reach kayip and the reconnect is
    // planned once, here. The local pointer stays valid, because deleteLater frees the socket only
    // when control is back in the event loop.
    kanaliBirak(false);
    s->abort();
    yenidenBaglanmayiPlanla();
    return;
  }
  pongBekleniyor_ = true;
  kanal_->ping();
}

// Runs while a fallback server is in use and tests with a socket of its own whether the primary
// can be reached. The working connection is given up only after that test succeeded.
QCoro::Task<void> InternetEslesmeServisi::birincilYokla() {
  if (durduruldu_ || !aktifSunucu_ || *aktifSunucu_ == birincil_) {
    birincilYoklama_.reset();
    co_return;
  }
  // A tick that arrives while an earlier probe is still waiting does nothing.
  if (std::exchange(yoklaniyor_, true))
    co_return;
  QPointer<InternetEslesmeServisi> ben(this);
  QWebSocket *deneme = soketYap();
  auto ac = soketAc(deneme, birincil_, kYoklamaSuresiMs);
  const bool acildi = co_await ac;
  if (!ben)
    co_return;
  yoklaniyor_ = false;
  // The test socket is thrown away even on success; the real connection is made by baglan, which
  // also registers and attaches the handlers.
  deneme->abort();
  deneme->deleteLater();
  // If the connection was lost during the probe, a reconnect is already under way and there is
  // nothing to switch.
  if (!acildi || durduruldu_ || !kanal_)
    co_return;
  _kaydet(QStringLiteral("birincil sunucu geri geldi → geçiliyor."));
  birincilYoklama_.reset();
  sunucuIndeks_ = 0;
  // From here until baglan has registered again bagli is false, so signals given to
  // webrtcSinyalGonder in between are queued rather than lost.
  QWebSocket *eski = std::exchange(kanal_, nullptr);
  aktifSunucu_.reset();
  kayitGitti_ = false;
  nabizZamanlayici_.reset();
  pingZamanlayici_.reset();
  eski->disconnect(this);
  if (eski->state() != QAbstractSocket::UnconnectedState) {
    auto bitis = std::make_shared<TekSeferlikBitis>();
    connect(eski, &QWebSocket::disconnected, bitis.get(), [bitis] { bitis->tamamla(); });
    auto sure = saat().zamanlayiciYap();
    sure->baslat(kYenidenBaglanMs, false, [bitis] { bitis->tamamla(); });
    eski->close();
    auto bekleme = bitis->bekle();
    co_await bekleme;
    if (!ben)
      co_return;
  }
  eski->abort();
  eski->deleteLater();
  // baglan runs after the usual delay and, with the index at 0, tries the primary first.
  yenidenBaglanmayiPlanla();
}

QCoro::Task<void> InternetEslesmeServisi::zorlaYenidenBagla() {
  if (durduruldu_)
    co_return;
  _kaydet(QStringLiteral("ağ değişti — sinyalleşme soketi zorla yeniden bağlanıyor (bağlıydı=") +
          (kanal_ ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")."));
  // Drops a planned attempt, since one is started right now. If an attempt is already running, the
  // guard in baglan makes the call below harmless.
  yenidenBaglanZamanlayici_.reset();
  if (!kanal_) {
    arkaPlandaBaslat(baglan(), QStringLiteral("InternetEslesme"));
    co_return;
  }
  // The old socket finishes its close handshake on its own; waiting for it could take long on a
  // network that is gone.
  kanaliBirak(true);
  auto yeniden = baglan();
  co_await yeniden;
}

// ---- Sending -------------------------------------------------------------------------

bool InternetEslesmeServisi::metinGonder(const QString &metin) {
  // False means that nothing was sent, either because there is no registered connection or because
  // the text is too large. Nothing is queued here.
  if (!bagli())
    return false;
  // A UTF-16 unit takes at most three bytes in UTF-8, so the costly conversion runs only when the
  // limit could be exceeded. A text of 1,000,000 units needs at most 3,000,000 bytes and passes a
  // 4 MiB limit without it.
  if (metin.size() * 3 > kEnBuyukCerceve && metin.toUtf8().size() > kEnBuyukCerceve) {
    _kaydet(QStringLiteral("4 MiB üstü mesaj gönderilmedi."));
    return false;
  }
  kanal_->sendTextMessage(metin);
  return true;
}

bool InternetEslesmeServisi::gonder(const QJsonObject &m) { return metinGonder(_metin(m)); }

// Unlike gonder, this does not lose a signal when offline: it waits in gonderimKuyrugu_ until
// baglan has registered.
void InternetEslesmeServisi::webrtcSinyalGonder(const QString &hedefCihazId, const QJsonObject &veri) {
  const QString zarf = _metin({{QStringLiteral("tip"), QStringLiteral("webrtc_sinyal")},
                               {QStringLiteral("hedefCihazId"), hedefCihazId},
                               {QStringLiteral("veri"), veri}});
  if (bagli()) {
    // Paced, in order: the server drops what goes over its bucket for each sender.
    sinyalSirasi_.push_back(zarf);
    sinyalSirasiniGonder();
    return;
  }
  if (zarf.toUtf8().size() > kEnBuyukCerceve) {
    _kaydet(QStringLiteral("4 MiB üstü sinyal kuyruğa alınmadı."));
    return;
  }
  // A full queue gives up its oldest entry, so the newest signals survive a long outage.
  if (int(gonderimKuyrugu_.size()) >= kKuyrukSiniri)
    gonderimKuyrugu_.erase(gonderimKuyrugu_.begin());
  gonderimKuyrugu_.push_back(zarf);
}

void InternetEslesmeServisi::sinyalSirasiniGonder() {
  // The monotonic clock is used so that a change of the system time neither grants nor takes
  // tokens.
  const qint64 simdi = saat().monotonMs();
  // A negative value marks the first call, which adds no tokens for the time before it.
  if (sonJetonMs_ < 0)
    sonJetonMs_ = simdi;
  sinyalJetonu_ = std::min<double>(kSinyalPatlamasi, sinyalJetonu_ + double(simdi - sonJetonMs_) * kSinyalHizi / 1000.0);
  sonJetonMs_ = simdi;
  while (!sinyalSirasi_.empty() && sinyalJetonu_ >= 1.0) {
    if (!bagli()) {
      // The connection went meanwhile: what is left waits like any signal sent offline.
      for (QString &z : sinyalSirasi_) {
        if (int(gonderimKuyrugu_.size()) >= kKuyrukSiniri)
          gonderimKuyrugu_.erase(gonderimKuyrugu_.begin());
        gonderimKuyrugu_.push_back(std::move(z));
      }
      sinyalSirasi_.clear();
      break;
    }
    // The result is not needed: a signal that is too large is logged there, then leaves the queue
    // like the others, so it cannot block those behind it.
    metinGonder(sinyalSirasi_.front());
    sinyalSirasi_.pop_front();
    sinyalJetonu_ -= 1.0;
  }
  if (sinyalSirasi_.empty())
    return;
  if (!sinyalZamanlayici_)
    sinyalZamanlayici_ = saat().zamanlayiciYap();
  // The wait is the time one whole token takes, rounded up: 100 ms at 10 per second. A timer
  // already running is left alone, otherwise a steady flow of new signals would keep pushing it
  // back.
  if (!sinyalZamanlayici_->aktifMi())
    sinyalZamanlayici_->baslat(qint64(std::ceil(1000.0 / kSinyalHizi)), false, [this] { sinyalSirasiniGonder(); });
}

void InternetEslesmeServisi::agDegistiBildir(const QString &hedefCihazId) {
  if (bagli()) {
    gonder({{QStringLiteral("tip"), QStringLiteral("ag_degisti_bildir")}, {QStringLiteral("hedefCihazId"), hedefCihazId}});
    return;
  }
  // Several changes while offline lead to one notice per target, sent by baglan after the
  // registration.
  if (std::find(bekleyenAgDegisti_.begin(), bekleyenAgDegisti_.end(), hedefCihazId) == bekleyenAgDegisti_.end())
    bekleyenAgDegisti_.push_back(hedefCihazId);
}

QCoro::Task<void> InternetEslesmeServisi::yerelAdresBildir() {
  if (!bagli())
    co_return;
  QPointer<InternetEslesmeServisi> ben(this);
  auto alanlarGorevi = yerelAdresAlanlari();
  const std::optional<QJsonObject> alanlar = co_await alanlarGorevi;
  if (!ben || !alanlar)
    co_return;
  QJsonObject m = *alanlar;
  m.insert(QStringLiteral("tip"), QStringLiteral("yerel_adres_bildir"));
  // The connection may have gone while the address was read; gonder checks again and then drops
  // the message. Nothing is lost by that, as the next registration carries the address too.
  gonder(m);
}

// Polls twice a second: 5 seconds mean ten rounds of 500 ms and a last check at the end. With 0
// there is no wait, just that last check.
QCoro::Task<bool> InternetEslesmeServisi::baglantiBekle(int saniye) {
  QPointer<InternetEslesmeServisi> ben(this);
  for (int i = 0; i < 2 * saniye; ++i) {
    if (!ben)
      co_return false;
    if (bagli())
      co_return true;
    auto bir = bekle(500);
    co_await bir;
  }
  co_return ben && bagli();
}

std::shared_ptr<YanitYuvasi> InternetEslesmeServisi::kullaniciBilgiBekleyeni(const QString &anahtar) {
  auto y = std::make_shared<YanitYuvasi>();
  kullaniciBilgiBekleyenleri_.insert(anahtar, y);
  return y;
}

std::shared_ptr<YanitYuvasi> InternetEslesmeServisi::turnKimlikYuvasi() {
  // A new call replaces the stored slot. A waiter on the earlier one still holds it through its
  // own shared_ptr, so its wait can run to its timeout.
  turnYuvasi_ = std::make_shared<YanitYuvasi>();
  return turnYuvasi_;
}

// Asks the server to renew the session with a password, after waiting up to about 5 s for a
// connection. True means that the server accepted it; the reconnect that follows may still be
// failing over or retrying.
QCoro::Task<bool> InternetEslesmeServisi::oturumYenile(QString sifre) {
  QPointer<InternetEslesmeServisi> ben(this);
  if (!bagli()) {
    auto bekleme = baglantiBekle(5);
    const bool geldi = co_await bekleme;
    if (!ben || !geldi)
      co_return false;
  }
  auto istek = yanitliIstek(QStringLiteral("oturum_yenile_sonuc"),
                            {{QStringLiteral("tip"), QStringLiteral("oturum_yenile")},
                             {QStringLiteral("cihazId"), cihazId_},
                             {QStringLiteral("sifre"), sifre}},
                            15'000);
  const std::optional<QJsonObject> yanit = co_await istek;
  // Only a real true counts: a missing ok field or a value such as 1 or "true" is a refusal.
  if (!ben || !yanit || yanit->value(QStringLiteral("ok")) != QJsonValue(true))
    co_return false;
  oturumGecersiz_.ayarla(false);
  auto yeniden = yenidenKaydol();
  co_await yeniden;
  co_return true;
}

// The registration is sent only by baglan on a fresh socket, so registering again means closing
// the present one first. The wait for the close is limited to kYenidenBaglanMs. Without an open
// channel it goes straight to baglan.
QCoro::Task<void> InternetEslesmeServisi::yenidenKaydol() {
  QPointer<InternetEslesmeServisi> ben(this);
  if (QWebSocket *s = std::exchange(kanal_, nullptr)) {
    aktifSunucu_.reset();
    kayitGitti_ = false;
    nabizZamanlayici_.reset();
    pingZamanlayici_.reset();
    s->disconnect(this);
    auto bitis = std::make_shared<TekSeferlikBitis>();
    connect(s, &QWebSocket::disconnected, bitis.get(), [bitis] { bitis->tamamla(); });
    auto sure = saat().zamanlayiciYap();
    sure->baslat(kYenidenBaglanMs, false, [bitis] { bitis->tamamla(); });
    s->close();
    auto kapanis = bitis->bekle();
    co_await kapanis;
    s->deleteLater();
    if (!ben)
      co_return;
  }
  auto yeniden = baglan();
  co_await yeniden;
}

// ---- Pending pairing requests --------------------------------------------------------

void InternetEslesmeServisi::bekleyeKoy(const QString &hedef, int kategori) {
  // A known target keeps its place and only gets the new category, so the order in which baglan
  // repeats the requests stays the order of first entry.
  auto it = std::find_if(bekleyenKategoriler_.begin(), bekleyenKategoriler_.end(),
                         [&](const auto &e) { return e.first == hedef; });
  if (it != bekleyenKategoriler_.end())
    it->second = kategori;
  else
    bekleyenKategoriler_.emplace_back(hedef, kategori);
}

void InternetEslesmeServisi::bekleyenEkle(const QString &hedef, int kategori, const std::optional<QString> &sifreOzeti) {
  bekleyeKoy(hedef, kategori);
  // A request without a digest also removes one left from an earlier request to the same target;
  // otherwise baglan would send the old one along.
  if (sifreOzeti)
    sifreOzetleri_.insert(hedef, *sifreOzeti);
  else
    sifreOzetleri_.remove(hedef);
  bekleyenYayinla();
}

std::optional<int> InternetEslesmeServisi::bekleyenBul(const QString &hedef) const {
  for (const auto &[h, k] : bekleyenKategoriler_)
    if (h == hedef)
      return k;
  return std::nullopt;
}

// Does not publish, unlike bekleyenEkle: observers see the removal with the next bekleyenYayinla.
// An unknown target changes nothing.
void InternetEslesmeServisi::bekleyenKaldir(const QString &hedef) {
  std::erase_if(bekleyenKategoriler_, [&](const auto &e) { return e.first == hedef; });
  bekleyenAdlar_.remove(hedef);
}

// Builds the visible list afresh from the pending entries, in their order; a target whose name is
// not known gets an empty one.
void InternetEslesmeServisi::bekleyenYayinla() {
  QList<BekleyenEslesme> liste;
  for (const auto &[hedef, kategori] : bekleyenKategoriler_)
    liste.append({hedef, bekleyenAdlar_.value(hedef)});
  bekleyenEslesmeler_.ayarla(liste);
}

} // namespace kavilo
