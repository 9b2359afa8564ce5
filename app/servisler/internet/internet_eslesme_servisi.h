#pragma once

// The signalling client: the program's one session with the signalling server
// (`kavilo-sunucu`), kept for the whole life of the process.
//
// It registers this device (`kayit`) on a TLS WebSocket, keeps the session alive (a
// WebSocket ping every 20 s that must be answered, `nabiz` every 30 s, and a forced
// reconnect after more than 75 s without any frame), fails over along the server list
// and comes back to the primary, reconnects 5 s after every loss, and relays peer
// signals both ways (at most 30 queued while offline). Every frame the server sends goes
// through one dispatcher (mesajGeldi, internet_eslesme_mesajlari.cpp) onto the streams
// below, the reply slots or the state.
//
// `bagli()` is true only once `kayit` has gone out on the open socket: what is sent
// before that (relays, network-change notices) waits in the queue and follows the
// registration, the re-sent pairing requests and the notices, in that order.
//
// The session key is kept in the secret store (GizliDepo), the device it was issued for
// and the server list in the preferences. The primary URL is the preference
// `sinyal_birincil_url`, or KAVILO_SINYAL_URL; no host is built in: without one the
// service logs once and stays offline. KAVILO_SINYAL_CA names a PEM file whose
// certificates are trusted, beside the system's, for this service's connections only.
//
// All times and timers come from saat(). UI thread only; one instance lives in the
// process-wide `internetEslesme` for the rest of the process.

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QHostAddress;
class QWebSocket;
class QNetworkAccessManager;
class QSslConfiguration;

namespace kavilo {

class GizliDepo;
class TercihDeposu;
class Zamanlayici;
class TekSeferlikBitis;

// A one-shot answer that a request waits for: completed by the reply with its `tip` (or
// its waiter key), at most once.
class YanitYuvasi {
public:
  YanitYuvasi();
  ~YanitYuvasi();
  void tamamla(std::optional<QJsonObject> deger);
  bool yanitlandiMi() const { return yanitlandi_; }
  // Waits until it is completed or `sureMs` of saat() pass; the answer, or nothing (no
  // answer in time, or an answer of none).
  static QCoro::Task<std::optional<QJsonObject>> bekle(std::shared_ptr<YanitYuvasi> yuva, qint64 sureMs);

private:
  bool yanitlandi_ = false;
  std::optional<QJsonObject> deger_;
  std::shared_ptr<TekSeferlikBitis> bitis_;
};

// What the environment decides for the signalling client; tests set them directly.
struct InternetEslesmeSecenekleri {
  // The primary URL; nothing: KAVILO_SINYAL_URL, else the preference sinyal_birincil_url.
  std::optional<QString> birincilUrl;
  // Extra trusted certificates (PEM); nothing: KAVILO_SINYAL_CA.
  std::optional<QString> caDosyasi;
  // The WebSocket keep-alive ping; 0 turns it off (a test of the watchdog on a
  // stopped server, which the ping would end first).
  qint64 pingAraligiMs = 20'000;
  // The LAN IPv4 address of the registration; unset: AgBaglantiServisi::yerelIpv4.
  std::function<QCoro::Task<std::optional<QString>>()> yerelIpv4;
};
class InternetEslesmeServisi final : public QObject, public InternetSinyalYolu {
  Q_OBJECT
public:
  static constexpr qint64 kNabizMs = 30'000;
  static constexpr qint64 kSessizlikSiniriMs = 75'000;
  static constexpr qint64 kYenidenBaglanMs = 5'000;
  static constexpr qint64 kBirincilYoklamaMs = 120'000;
  static constexpr qint64 kBaglanmaSuresiMs = 10'000;
  static constexpr qint64 kYoklamaSuresiMs = 6'000;
  static constexpr qint64 kPingMs = 20'000;
  static constexpr int kKuyrukSiniri = 30;
  // Relayed signals leave at most this many a second, with bursts of this many (the
  // server lets each sender 50 a second and 200 at once).
  static constexpr double kSinyalHizi = 40;
  static constexpr int kSinyalPatlamasi = 150;
  static constexpr int kYerelPort = 34801;
  static constexpr qint64 kEnBuyukCerceve = 4 * 1024 * 1024;
  static constexpr qint64 kListeEnBuyuk = 64 * 1024;

  using Secenekler = InternetEslesmeSecenekleri;


  // The six identity fields in the order the start-up passes them; `tercihler` and
  // `gizli` outlive the service.
  InternetEslesmeServisi(QString cihazAdi, QString cihazId, QString cihazDonanimId, QString kullaniciAdi,
                         QString kullaniciId, QString platform, TercihDeposu &tercihler, GizliDepo &gizli,
                         Secenekler secenekler = {}, QObject *ebeveyn = nullptr);
  ~InternetEslesmeServisi() override;

  // Starts the service: the session key, the server list, the first connection attempt
  // (awaited, at most about 10 s), then the list's refresh (not awaited).
  QCoro::Task<void> baslat();
  // Stops it and closes the connection; an attempt still running leaves no socket open.
  QCoro::Task<void> durdur();
  // Drops the connection and connects again at once (the network changed).
  QCoro::Task<void> zorlaYenidenBagla();
  // Sends the local address fields again.
  QCoro::Task<void> yerelAdresBildir();
  // Renews the session key with the account password.
  QCoro::Task<bool> oturumYenile(QString sifre);

  // Registered on an open connection.
  bool bagli() const;
  bool bagliMi() const override { return bagli(); }
  // Waits for a connection: checks at once and then every 500 ms, 2 × saniye checks.
  QCoro::Task<bool> baglantiBekle(int saniye = 15);

  // Relays `veri` to `hedefCihazId`; queued (30 at most) without a connection.
  void webrtcSinyalGonder(const QString &hedefCihazId, const QJsonObject &veri) override;
  // Tells a paired device that this device's network changed; remembered without a
  // connection.
  void agDegistiBildir(const QString &hedefCihazId) override;
  // Replaces the account fields after setup.
  void kimlikAyarla(const QString &kullaniciAdi, const QString &kullaniciId, const QString &platform);
  // The setup's identity changes. The platform and the name go with the next requests
  // (no notice). A new id takes effect at once; when the open connection registered
  // another id it is made anew under the new one, since the server takes account requests
  // only for the id a connection registered. Completes once that attempt was made.
  void platformAyarla(const QString &platform) { platform_ = platform; }
  void cihazAdiAyarla(const QString &cihazAdi) { cihazAdi_ = cihazAdi; }
  QCoro::Task<void> cihazIdDegistir(QString cihazId);

  // Sends `istek` and waits up to `sureMs` for the reply of kind `yanitTipi`. Replies
  // carry no request id, so requests of one kind go one after another: a second one
  // waits until the first has its answer or its time-out. Nothing without a connection
  // or answer.
  QCoro::Task<std::optional<QJsonObject>> yanitliIstek(QString yanitTipi, QJsonObject istek, qint64 sureMs);

  // ---- Account operations (none raises; the failure results are "baglanti" and false,
  // none, or an empty list with limit 2). Those marked "15 s" first wait up to 15 s for
  // a connection; the others fail at once without one. Passwords travel only inside the
  // TLS connection and are never logged or stored here. ----
  // 15 s; a success makes the answer's user id and (lower-case) name the next registration's.
  QCoro::Task<HesapOlusturSonuc> hesapOlustur(QString eposta, QString kullaniciAdi, QString sifre, QString telefon);
  // 15 s; the same on success.
  QCoro::Task<HesapGirisSonuc> hesapGiris(QString kimlik, QString sifre, bool yeniCihaz = false);
  QCoro::Task<KisaSonuc> hesapSil(QString sifre);
  QCoro::Task<KisaSonuc> sifreDegistir(QString eskiSifre, QString yeniSifre);
  QCoro::Task<KisaSonuc> telefonDegistir(QString telefon);
  // Keeps the lower-case name for the next registration once the server took it.
  QCoro::Task<KisaSonuc> kullaniciAdiAyarla(QString kullaniciAdi);
  QCoro::Task<std::optional<QJsonObject>> hesapDurumSorgu();
  QCoro::Task<KisaSonuc> cihazSil(QString cihazId);            // 15 s
  QCoro::Task<CihazListesiSonuc> cihazlarimSorgu();           // 15 s
  // 15 s; the stored object, an empty one when nothing is stored, none without an answer.
  QCoro::Task<std::optional<QJsonObject>> eslesmeAyarSorgu();
  // The relay-server credentials (`url`, `username`, `credential`): the cached ones while
  // their expiry (the integer before the first ":" of `username`) is more than 600 s
  // ahead, else asked for (3 s); calls made while one asks share its answer.
  QCoro::Task<std::optional<QJsonObject>> turnKimlikAl();
  // Takes over `cihazId`: the id changes at once, the key is awaited (10 s), then the
  // connection is made anew under the adopted id.
  QCoro::Task<void> cihazBenimse(QString cihazId);
  // Notices (dropped without a connection; the name goes with the next registration).
  void sozlesmeKabulBildir();
  void adGuncelleBildir(const QString &cihazAdi);
  // Without a connection the newest name for each device (kBekleyenAdEnFazla devices at
  // most) is remembered and goes right after the next registration, so a rename while
  // the connection is being made anew still reaches the paired devices.
  void adBildir(const QString &hedefCihazId, const QString &yeniAd);
  static constexpr std::size_t kBekleyenAdEnFazla = 256;
  void profilBildir(const QString &hedefCihazId);
  // True when written on the open connection.
  bool eslesmeAyarYedekle(const QJsonObject &veri);
  // The small photo and, when the own full photo file holds 1 to 163,840 bytes, that one.
  void profilFotoYukle(const QByteArray &sdBayt);
  // The complaint {tip, hedefCihazId, hedefKullaniciId, sebep, ogeler}, in that key order;
  // true when it went out on the open connection (nothing is queued).
  bool sikayetGonder(const QString &hedefCihazId, const QString &hedefKullaniciId, const QJsonArray &ogeler,
                     const QString &sebep);
  void transferBildir(qint64 bayt, const QString &yon);
  // At most once per 45 s per target, the attempt without a connection counting too.
  void iletisimHaberGonder(const QString &hedefCihazId, const QString &tur);

  // ---- Sign-in with an ID token (15 s; 20 s). Without a connection or an answer: the
  // fixed answer with "baglanti" ----
  QCoro::Task<GoogleHesapSonuc> googleHesapSorgu(QString idToken);
  QCoro::Task<KisaSonuc> googleBagla(QString idToken);

  // ---- NAT test ----
  // The address of the server the open connection is connected to; nothing while not
  // registered.
  std::optional<QHostAddress> sunucuAdresi() const;
  // {"tip":"udp_endpoint_bildir", ip, port} on an open connection; nothing otherwise.
  void udpEndpointBildir(const UdpAdres &adres);
  // Asks `hedefCihazId` to test towards this device (the program never does; kavilo-ag
  // does); the server forwards it and answers nat_test_karsi_udp.
  void natTestIste(const QString &hedefCihazId);

  // ---- Pairing requests, invitation, people, presence ----
  // The password digest of a pairing request: SHA-256 of the 15-character domain
  // separator, the requesting device's id, ":" and the trimmed password, in lower-case
  // hex; none for a password that is empty after trimming.
  static std::optional<QString> sifreOzeti(const QString &cihazId, const QString &sifre);
  static constexpr const char *kSifreOzetiOnEki = "kavilo-eslesme:";
  void eslesmeIsteGonder(const QString &hedefCihazId, int kategori, const std::optional<QString> &sifre = {});
  void eslesmeIsteGonderKullanici(const QString &hedefKullaniciId, int kategori,
                                  const std::optional<QString> &sifre = {});
  void hesapKurtarmaEsleCihaz(const QString &hedefCihazId, int kategori);
  void hesapKurtarmaEsle(const QString &hedefKullaniciId, int kategori);
  // Answers an incoming request: waits up to 15 s for a connection, sends, and returns
  // the new trust token only when accepting and the answer went out.
  QCoro::Task<std::optional<QString>> eslesmeYanitVer(QString eslesmeId, bool kabul);
  void eslesmeIptal(const QString &hedefId);
  QCoro::Task<void> ilkIstekZamaniSil(QString hedefId);
  void bekleyenAdYaz(const QString &hedefId, const QString &ad);
  // The invitation text: "tip", "cihazId", "cihazAdi", then `ek` in its order (an entry
  // under one of the first three keys replaces that value in place).
  QString davetMetniUret(const QList<std::pair<QString, QJsonValue>> &ek = {}) const;
  // The invitation object (its `cihazId` as text), or none: not JSON, over 64 KiB,
  // another `tip`, or no `cihazId`.
  static std::optional<QJsonObject> davetiCoz(const QString &metin);
  void kullaniciAra(const QString &sorgu);
  QCoro::Task<std::optional<QJsonObject>> kullaniciBilgiSorgu(QString kullaniciId);
  QCoro::Task<std::optional<QJsonObject>> kullaniciBilgiSorguCihazdan(QString cihazId);
  void adresSorgula(const QString &hedefCihazId) override;
  void adresSorgulaToplu(const QStringList &hedefler) override;
  // Cache ages on the local clock: online at most 60 s, asleep 180 s, the whole record 6 s.
  std::optional<bool> sunucuCevrimiciMi(const QString &cihazId) const override;
  bool sunucuUyuyorMu(const QString &cihazId) const;
  std::optional<CevrimiciDurumu> tazeDurum(const QString &cihazId) const override;
  // The account server's address, before "/avatar/": KAVILO_API_URL, else the preference
  // hesap_api_url, else the primary's web address.
  QString hesapApiAdresi() const;
  // The TLS settings of this service's connections (KAVILO_SINYAL_CA's certificates beside
  // the system's), for requests to the account server's address.
  QSslConfiguration tlsAyari();
  // The waiter of a user-information answer under `anahtar` ("cihaz:" + device id, or a
  // user id), made anew.
  std::shared_ptr<YanitYuvasi> kullaniciBilgiBekleyeni(const QString &anahtar);
  // The reply slot of the relay-server credentials, made anew.
  std::shared_ptr<YanitYuvasi> turnKimlikYuvasi();

  // The socket's listener: the dispatcher of one text frame. Binary frames count only as
  // a sign of life (cerceveGeldi).
  void mesajGeldi(const QString &metin);

  // Pending outgoing pairing requests: the state the requests (and the dispatcher)
  // share. `kategori` 0 own device, 1 family, 2 friend.
  void bekleyenEkle(const QString &hedef, int kategori, const std::optional<QString> &sifreOzeti = std::nullopt);
  const std::vector<std::pair<QString, int>> &bekleyenKategoriler() const { return bekleyenKategoriler_; }
  const QHash<QString, QString> &sifreOzetleri() const { return sifreOzetleri_; }
  const Gozlenebilir<QList<BekleyenEslesme>> &bekleyenEslesmeler() const { return bekleyenEslesmeler_; }


  // The event streams (nothing is replayed).
  const Akis<std::monostate> &baglantiKuruldu() const { return baglantiKuruldu_; }
  const Akis<std::monostate> &yenidenBaglantilar() const { return yenidenBaglantilar_; }
  const Akis<WebrtcSinyal> &webrtcSinyalleri() const { return webrtcSinyalleri_; }
  const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const override { return cevrimiciDurumlari_; }
  const Akis<NatTestIstegi> &natTestIstekleri() const { return natTestIstekleri_; }
  const Akis<NatTestKarsiUdp> &natTestKarsiUdplari() const { return natTestKarsiUdp_; }
  const Akis<GelenEslesmeIstegi> &gelenIstekler() const { return gelenIstekler_; }
  const Akis<EslesmeSonucInternet> &eslesmeSonuclari() const { return eslesmeSonuclari_; }
  const Akis<QString> &eslesmeIptalleri() const { return eslesmeIptalleri_; }
  const Akis<AdBildirimi> &adBildirimleri() const { return adBildirimleri_; }
  const Akis<QString> &profilBildirimleri() const { return profilBildirimleri_; }
  const Akis<QString> &agDegistiBildirimleri() const { return agDegistiBildirimleri_; }
  const Akis<std::monostate> &kendiProfilFotoDegisti() const { return kendiProfilFotoDegisti_; }
  const Akis<QList<BulunanKullanici>> &kullaniciAramaSonuclari() const { return kullaniciAramaSonuclari_; }
  const Akis<SunucuMesaji> &sunucuMesajlari() const { return sunucuMesajlari_; }
  const Akis<YeniSurumBildirimi> &yeniSurumBildirimleri() const { return yeniSurumBildirimleri_; }
  const Gozlenebilir<bool> &oturumGecersiz() const { return oturumGecersiz_; }

  // Read-outs for tests and diagnostics.
  const QStringList &sunucular() const { return sunucular_; }
  std::optional<QString> aktifSunucu() const { return aktifSunucu_; }
  qint64 sonMesajZamaniMs() const { return sonMesajZamani_; }
  const QString &cihazId() const { return cihazId_; }
  const QString &kullaniciId() const { return kullaniciId_; }
  const QString &kullaniciAdi() const { return kullaniciAdi_; }
  const QString &cihazAdi() const { return cihazAdi_; }
  const QString &platform() const { return platform_; }
  const QString &cihazDonanimId() const { return cihazDonanimId_; }
  const QString &oturumCihazId() const { return oturumCihazId_; }
  bool oturumAnahtariVar() const { return !oturumAnahtari_.isEmpty(); }
  int kuyrukUzunlugu() const { return int(gonderimKuyrugu_.size()); }
  int sinyalSirasiUzunlugu() const { return int(sinyalSirasi_.size()); }

private:
  static QJsonObject adBildirIstegi(const QString &hedefCihazId, const QString &yeniAd);
  QCoro::Task<void> baglan();
  // Closes the connection, waits for the close, and connects again (a new key or id).
  QCoro::Task<void> yenidenKaydol();
  // Waits up to 15 s for a connection when `bekle`; then the request in its turn.
  QCoro::Task<std::optional<QJsonObject>> hesapIstegi(QString yanitTipi, QJsonObject istek, qint64 sureMs, bool bekle);
  QCoro::Task<KisaSonuc> kisaIstek(QString yanitTipi, QJsonObject istek, qint64 sureMs, bool bekle);
  void hesapAl(const QJsonObject &yanit);
  void eslesmeIstegiGonder(const QString &alan, const QString &hedef, int kategori, const std::optional<QString> &ozet,
                           bool kurtarma);
  QCoro::Task<std::optional<QJsonObject>> kullaniciBilgi(QString anahtar, QJsonObject istek);
  QCoro::Task<bool> soketAc(QWebSocket *soket, QString url, qint64 sureMs);
  QWebSocket *soketYap();
  QCoro::Task<std::optional<QJsonObject>> yerelAdresAlanlari();
  void kayip(QWebSocket *soket);
  void kanaliBirak(bool kapat);
  void yenidenBaglanmayiPlanla();
  void nabizZamani();
  void pingZamani();
  QCoro::Task<void> birincilYokla();
  QCoro::Task<void> sunucuListesiYenile();
  void sunucuListesiYukle();
  QCoro::Task<void> oturumAnahtariYukle();
  void oturumAl(const QJsonObject &m);
  bool gonder(const QJsonObject &m);
  bool metinGonder(const QString &metin);
  // Sends the paced relays that the bucket allows now and plans the next ones.
  void sinyalSirasiniGonder();
  void bekleyenYayinla();
  // Makes `hedef` pending with `kategori` (a new one at the end), without publishing.
  void bekleyeKoy(const QString &hedef, int kategori);
  void bekleyenKaldir(const QString &hedef);
  std::optional<int> bekleyenBul(const QString &hedef) const;

  // The dispatcher's handlers (internet_eslesme_mesajlari.cpp).
  void eslesmeSonucuIsle(const QJsonObject &m);
  void durumYayinla(const CevrimiciDurumu &d);
  void yanitYuvasiTamamla(const QString &tip, std::optional<QJsonObject> deger);
  void kullaniciBilgiSonucu(const QJsonObject &m);

  // Identity.
  QString cihazAdi_, cihazId_, cihazDonanimId_, kullaniciAdi_, kullaniciId_, platform_;
  TercihDeposu &tercihler_;
  GizliDepo &gizli_;
  Secenekler secenekler_;
  QString birincil_;
  std::unique_ptr<QSslConfiguration> tls_;

  // Connection state.
  QStringList sunucular_;
  int sunucuIndeks_ = 0;
  std::optional<QString> aktifSunucu_;
  std::unique_ptr<Zamanlayici> birincilYoklama_;
  qint64 sonMesajZamani_ = 0;
  QWebSocket *kanal_ = nullptr;
  bool kayitGitti_ = false;
  QWebSocket *deneme_ = nullptr; // the socket of an attempt that is still opening
  std::unique_ptr<Zamanlayici> nabizZamanlayici_;
  std::unique_ptr<Zamanlayici> pingZamanlayici_;
  bool pongBekleniyor_ = false;
  std::unique_ptr<Zamanlayici> yenidenBaglanZamanlayici_;
  bool durduruldu_ = true;
  bool baglaniyor_ = false;
  bool yoklaniyor_ = false;
  bool dahaOnceBaglandi_ = false;
  std::vector<QString> gonderimKuyrugu_;
  std::deque<QString> sinyalSirasi_; // paced relays while connected
  double sinyalJetonu_ = kSinyalPatlamasi;
  qint64 sonJetonMs_ = -1;
  std::unique_ptr<Zamanlayici> sinyalZamanlayici_;
  std::vector<QString> bekleyenAgDegisti_; // a set kept in insertion order
  std::vector<std::pair<QString, QString>> bekleyenAdBildirimleri_; // (device, newest name), insertion order
  QString oturumAnahtari_;
  QString oturumCihazId_;
  Gozlenebilir<bool> oturumGecersiz_{false};
  QNetworkAccessManager *ag_ = nullptr;

  // Pending pairing requests (insertion order), their names and password digests.
  std::vector<std::pair<QString, int>> bekleyenKategoriler_;
  QHash<QString, QString> bekleyenAdlar_;
  QHash<QString, QString> sifreOzetleri_;
  Gozlenebilir<QList<BekleyenEslesme>> bekleyenEslesmeler_;

  // Presence caches: (cevrimici, time, uyuyor) and the whole record with its time.
  struct SunucuDurumu {
    bool cevrimici = false;
    qint64 t = 0;
    bool uyuyor = false;
  };
  QHash<QString, SunucuDurumu> sunucuDurumlari_;
  QHash<QString, std::pair<CevrimiciDurumu, qint64>> tazeDurumlar_;

  // Reply slots by reply kind, user-information waiters by key.
  QHash<QString, std::shared_ptr<YanitYuvasi>> yanitYuvalari_;
  QHash<QString, std::shared_ptr<YanitYuvasi>> kullaniciBilgiBekleyenleri_;
  std::shared_ptr<YanitYuvasi> turnYuvasi_;
  std::shared_ptr<YanitYuvasi> benimseYuvasi_;
  // Requests of one reply kind, one after another.
  struct IstekSirasi {
    bool mesgul = false;
    std::vector<std::shared_ptr<TekSeferlikBitis>> bekleyenler;
  };
  QHash<QString, std::shared_ptr<IstekSirasi>> siralar_;
  // The relay-credential request in flight, whose answer parallel calls share.
  struct TurnIstegi {
    std::shared_ptr<TekSeferlikBitis> bitis;
    std::optional<QJsonObject> sonuc;
  };
  std::shared_ptr<TurnIstegi> turnIstegi_;
  std::optional<QJsonObject> turnOnbellek_;
  QHash<QString, qint64> sonHaberZamanlari_;

  Akis<std::monostate> baglantiKuruldu_, yenidenBaglantilar_, kendiProfilFotoDegisti_;
  Akis<WebrtcSinyal> webrtcSinyalleri_;
  Akis<CevrimiciDurumu> cevrimiciDurumlari_;
  Akis<NatTestIstegi> natTestIstekleri_;
  Akis<GelenEslesmeIstegi> gelenIstekler_;
  Akis<EslesmeSonucInternet> eslesmeSonuclari_;
  Akis<QString> eslesmeIptalleri_, profilBildirimleri_, agDegistiBildirimleri_;
  Akis<AdBildirimi> adBildirimleri_;
  Akis<QList<BulunanKullanici>> kullaniciAramaSonuclari_;
  Akis<SunucuMesaji> sunucuMesajlari_;
  Akis<YeniSurumBildirimi> yeniSurumBildirimleri_;
  Akis<NatTestKarsiUdp> natTestKarsiUdp_;
};

// The process's signalling client, set once by the start-up; null until then and in a
// build without it.
extern InternetEslesmeServisi *internetEslesme;

} // namespace kavilo
