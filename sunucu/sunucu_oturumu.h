#pragma once

// One WebSocket connection of the signalling server, from its TLS handshake to its
// close. Frames are handled one at a time in arrival order (a registration that waits
// for the store holds back the frames behind it, so a relay sent right after `kayit`
// is not lost). Server event loop only.
//
// Before a valid `kayit` every other frame is dropped; without one in the registration
// time the connection is closed. A `kayit` for an id whose key is bound and that does
// not present that key is answered `oturumGecersiz: true`: such a connection may not
// relay, receives no relays, is not online and displaces no one; it may only sign in,
// create an account or renew its key with the account's password.
//
// The connection's account is the one the store's device row names (made so only by
// account creation, sign-in and adoption), never what `kayit` claims. After a sign-in
// that could not add the device (the account is full) the account is still the
// connection's for listing, removing and adopting its devices.
//
// The handlers of the account requests are in hesap_islemleri.cpp, those of pairing,
// search and presence in eslesme_islemleri.cpp.

#include "sunucu/cevrimici_harita.h"
#include "sunucu/kimlik_belirteci.h"
#include "sunucu/sunucu_kurallari.h"
#include "sunucu/websocket_baglantisi.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <optional>

namespace kavilo {
class Zamanlayici;
} // namespace kavilo

namespace kavilo::sunucu {

class PushGonderici;
class PushHafizasi;

class SunucuDeposu;
class SifreHavuzu;
class StunHafizasi;
class NatCiftSiniri;
class KimlikSaglayici;
struct CihazKaydi;
struct HesapKaydi;
struct IstekKaydi;
struct DenemeYeri;

struct OturumAyarlari {
  qint64 kayitSuresiMs = 10'000;
  bool hizSiniri = true;
  // The relay's bucket per sender: a burst of this many, refilled at this rate per second.
  double hizKapasitesi = 200;
  double hizSaniyede = 50;
  // Relay-server credentials: the URL and the shared secret; without both, refused.
  QString turnUrl;
  QByteArray turnGizli;
  qint64 turnSureSaniye = 24 * 3600;
};

// What every connection shares; outlives them.
struct SunucuBaglami {
  SunucuDeposu &depo;
  CevrimiciHarita &harita;
  SifreHavuzu &sifreler;
  OturumAyarlari ayarlar;
  // The NAT test's memories (nat_kayitlari.h); without them udp_endpoint_bildir and
  // nat_test_iste are dropped.
  StunHafizasi *stun = nullptr;
  NatCiftSiniri *natCiftleri = nullptr;
  // The identity provider of sign-in with an ID token; none: google_* answer "google_yok".
  KimlikSaglayici *kimlikSaglayici = nullptr;
  // Wake-ups of offline targets of relayed signals; null: none.
  PushGonderici *push = nullptr;
  PushHafizasi *pushHafizasi = nullptr;
};

class SunucuOturumu final : public QObject, public Teslimci, private MetinAlicisi {
  Q_OBJECT
public:
  // Devices an account may have.
  static constexpr int kCihazLimiti = 2;
  // Password attempts in the window: per account (or typed identity) and address, and
  // per address, before "limit"; past kBasarisizlikSiniri on the account from anywhere,
  // an address that has failed on it waits kIlkGecikmeMs, doubling with each failure up
  // to kEnUzunGecikmeMs, before its check.
  static constexpr int kBasarisizlikSiniri = 5;
  static constexpr int kAdresBasarisizlikSiniri = 30;
  static constexpr qint64 kBasarisizlikPenceresiMs = 15 * 60'000;
  static constexpr qint64 kIlkGecikmeMs = 500;
  static constexpr qint64 kEnUzunGecikmeMs = 30'000;
  // Searches and user-information questions per connection and minute.
  static constexpr double kAramaDakikada = 20;
  static constexpr int kAramaSonucSiniri = 20;
  static constexpr int kTopluSorguSiniri = 500;
  static constexpr qsizetype kKucukFotoSiniri = 512 * 1024;
  static constexpr qsizetype kTamFotoSiniri = 163'840;
  static constexpr qsizetype kAyarYedekSiniri = 1024 * 1024;
  static constexpr int kBekleyenIstekSiniri = 200;
  static constexpr int kBildirimSiniri = 200;

  // Serves the open WebSocket `baglanti` (which closes and deletes itself).
  SunucuOturumu(WebSocketBaglantisi *baglanti, SunucuBaglami &baglam, QObject *ebeveyn);
  ~SunucuOturumu() override;

  void cerceveGonder(const QString &cerceve) override;
  void parcaliGonder(std::initializer_list<QByteArrayView> utf8) override;
  void yerindenEdildi() override;
  void hesapKapandi() override;
  QString genelAdres() const override { return genelIp_; }

private:
  void metinGeldi(const QByteArray &metin) override;
  std::optional<QJsonObject> coz(const QByteArray &metin);
  // Handles a frame that needs no store; false for one that does.
  bool hemenIsle(const QJsonObject &m);
  // Handles `ilk` and then the frames that queued behind it, in order.
  QCoro::Task<void> isle(QJsonObject ilk);
  QCoro::Task<void> depoluIsle(QString tip, QJsonObject m);
  QCoro::Task<void> kayitIsle(QJsonObject m);
  // After a proven registration: the kept notices, the waiting requests, and the
  // presence of this device to the online devices that may see it.
  QCoro::Task<void> baglandiktan();
  void aktar(const QString &tip, const QJsonObject &m);
  // A signal in the plain form, forwarded as it came (the same checks and bytes as aktar).
  void duzAktar(const DuzSinyal &s);
  QCoro::Task<void> yerelAdresIsle(QJsonObject m);
  // A relayed signal that found `hedef` offline: a wake-up push when the rules allow.
  QCoro::Task<void> uyandir(QString gonderen, QString hedef);
  void kapat(const QString &neden);
  void kapandi();
  void birKezBildir(int bit, const QString &metin);
  void yanitla(const QString &tip, bool ok, const QString &hata = {});
  // Hands `cerceve` to `hedef` now, or keeps it for its next connection.
  QCoro::Task<void> ulastir(QString hedef, QString cerceve);
  // The account this connection acts for: its device's, else the one it signed in to.
  QString hesap() const { return hesapId_.isEmpty() ? girisHesabi_ : hesapId_; }

  // The wait before a password check that `y` allows (hesap_islemleri.cpp).
  static qint64 denemeGecikmesiMs(const DenemeYeri &y);
  // The signed-in account `hesapId` once `sifre` proved it; otherwise the refusal (over
  // the limit, no account, wrong password) is answered as `tip` and nothing comes back.
  QCoro::Task<std::optional<HesapKaydi>> sifreyleHesap(QString tip, QString hesapId, QString sifre);
  // Whether `sifre` is the password of `h`; no account reads as a wrong password, so
  // that it costs a guess too. The attempt takes its place under `kimlik` and this
  // address first and stays there when wrong; nothing when over a limit or when the
  // password workers refuse the check.
  QCoro::Task<std::optional<bool>> sifreSina(std::optional<HesapKaydi> h, QString sifre, QString kimlik);
  // The key this connection may hold for `cihazId` once a password proved the account
  // `hesapId`: "" when it holds one already, a fresh one when none was bound or the
  // device is the account's, nothing when the id is another's.
  QCoro::Task<std::optional<QString>> anahtarKanitla(QString hesapId);
  QJsonObject hesapCihaziJson(const CihazKaydi &c, const QString &donanim) const;

  QCoro::Task<void> hesapOlustur(QJsonObject m);
  QCoro::Task<void> hesapGiris(QJsonObject m);
  QCoro::Task<void> oturumYenile(QJsonObject m);
  QCoro::Task<void> hesapSil(QJsonObject m);
  QCoro::Task<void> sifreDegistir(QJsonObject m);
  QCoro::Task<void> hesapAlaniDegistir(QString tip, QJsonObject m);
  QCoro::Task<void> hesapDurum();
  QCoro::Task<void> cihazSil(QJsonObject m);
  QCoro::Task<void> cihazlarim();
  QCoro::Task<void> eslesmeAyarYedekle(QJsonObject m);
  QCoro::Task<void> eslesmeAyarSorgu();
  void turnKimlik();
  QCoro::Task<void> cihazBenimse(QJsonObject m);
  QCoro::Task<void> profilFotoYukle(QJsonObject m);
  QCoro::Task<void> kucukBildirim(QString tip, QJsonObject m);

  // The NAT test (nat_islemleri.cpp).
  static constexpr qint64 kStunPenceresiMs = 2 * 60'000;
  static constexpr qint64 kNatCiftPenceresiMs = 30'000;
  QCoro::Task<void> udpUcNoktasiBildir(QJsonObject m);
  QCoro::Task<void> natTestIste(QJsonObject m);
  // Sign-in with an ID token (google_islemleri.cpp).
  QCoro::Task<void> googleHesapSorgu(QJsonObject m);
  QCoro::Task<void> googleBagla(QJsonObject m);
  // The claims of `belirtec` once the provider accepted it, with the attempt counted as
  // sign-in counts passwords; otherwise the refusal is answered as `tip` and nothing
  // comes back.
  QCoro::Task<std::optional<KimlikIddialari>> belirtecDenetle(QString tip, QString belirtec);

  // Pairing, search, presence (eslesme_islemleri.cpp).
  QCoro::Task<void> eslesmeIstegi(QJsonObject m);
  QCoro::Task<void> eslesmeYaniti(QJsonObject m);
  QCoro::Task<void> eslesmeIptal(QJsonObject m);
  QCoro::Task<void> kullaniciAra(QJsonObject m);
  QCoro::Task<void> kullaniciBilgi(QJsonObject m);
  QCoro::Task<void> adresSorgu(QStringList hedefler);
  // The frame of `istek` for its target `alici` (of account `aliciHesap`).
  QCoro::Task<std::optional<QString>> istekCercevesi(IstekKaydi istek, QString aliciHesap);
  // The devices a request to `hedef` goes to: the device, or the devices of the account.
  QCoro::Task<QStringList> istekAlicilari(IstekKaydi istek);

  QPointer<WebSocketBaglantisi> baglanti_;
  SunucuBaglami &baglam_;
  SunucuDeposu &depo_;
  CevrimiciHarita &harita_;
  OturumAyarlari ayarlar_;
  HizSiniri kova_;
  HizSiniri aramaKovasi_;
  HizSiniri bilgiKovasi_;
  std::unique_ptr<Zamanlayici> kayitZamanlayici_;
  std::deque<QByteArray> gelenler_;
  bool isleniyor_ = false;
  bool kayitli_ = false; // a valid kayit was answered (proven or not)
  bool kanitli_ = false; // on the online map: may relay and receive relays
  bool kapali_ = false;
  QString cihazId_;
  QString hesapId_;     // the device's account (from its row)
  QString girisHesabi_; // the account of a sign-in that did not add the device
  // The device a sign-in on this connection added to its account; it leaves the account
  // again when the connection takes over another device of it instead.
  QString girisleEklenen_;
  QString genelIp_;
  QString uzak_;        // the peer's address, for log lines
  QString sinyalOnEki_; // aktarmaOnEki() of this device's signals, once registered
  // The same in UTF-8, for the signals forwarded as they came.
  QByteArray sinyalOnEkiUtf8_;
  // The target of the last signal forwarded as it came, as it came and as text: the
  // signals of a connection mostly go to one peer.
  QByteArray sonHedefHam_;
  QString sonHedef_;
  int bildirilenler_ = 0;
};

} // namespace kavilo::sunucu
