#pragma once

// The internet sync's sessions: WebRTC peer connections to paired devices negotiated
// through relayed signals, kept healthy, and the online-state questions the screens and
// the reachability check ask. Between two devices there may be two sessions at once: the
// one this device opened (its client session: it offers, opens the channels and asks)
// and the one the peer opened (its server session: it answers and serves). The channels
// inside them are istemci_kanallari (asking) and sunucu_kanallari (serving).
//
// Who may do what: relayed signals pass, and mark their sender online, only from
// device rows; offers are served only from rows with a trust token and an unbroken
// pairing (others are logged once a minute); a server session takes at most 8 channels.
// Session signals go out only while the signalling connection is up: while it is down a
// new session fails at once and candidates are dropped, never queued. Candidates that
// come before any session are kept only from device rows, at most 64 per sender for
// 60 s; the lists of candidates still to add are bounded the same way. No ICE restart:
// a network change closes the client sessions (the next borrow builds new ones).
//
// The health pass (every 20 s) closes failed or closed sessions and probes each client
// session idle for 20 s with a senkron_auth on a free approved channel; no answer in
// 5 s closes it. Server sessions end by ICE (libnice's keepalive-conncheck on).
//
// The relayed kinds `senkron_tetikle`, `oge_sil` and `klasor_eslesme_kaldir` reach the
// handler installed for them (sinyalIsleyicisiEkle) only from a row with a trust token and
// an unbroken pairing; the handlers keep their own rules (layers). Start-up installs the
// one of `klasor_eslesme_kaldir`; a kind without a handler is logged once. The request
// kinds (index, listings, thumbnails, files, streams) come later: until then
// `indexYenileYeniOgeler` logs that nothing is new.
//
// UI thread; times and timers from saat().

#include "cekirdek/akis.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/sunucu_kanallari.h"
#include "servisler/internet_erisim.h"
#include "servisler/internet_yollari.h"
#include "veritabani/kayitlar.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class InternetEslesmeServisi;
class WebrtcBaglantisi;
class WebrtcFabrikasi;
class Zamanlayici;
struct WebrtcAday;
struct WebrtcAyarlari;

// What the sessions use of the signalling client.
class SenkronSinyalYolu {
public:
  virtual ~SenkronSinyalYolu() = default;
  virtual bool bagliMi() const = 0;
  virtual void webrtcSinyalGonder(const QString &hedefCihazId, const QJsonObject &veri) = 0;
  virtual const Akis<WebrtcSinyal> &webrtcSinyalleri() const = 0;
  virtual const Akis<CevrimiciDurumu> &cevrimiciDurumlari() const = 0;
  virtual void adresSorgula(const QString &cihazId) = 0;
  virtual bool sunucuUyuyorMu(const QString &cihazId) const = 0;
  // {url, username, credential} of the server's TURN, or none.
  virtual QCoro::Task<std::optional<QJsonObject>> turnKimlikAl() = 0;
};

class InternetSenkronServisi final : public QObject, public InternetSenkronYolu, public InternetErisimKaynagi {
public:
  struct Bagimliliklar {
    SenkronSinyalYolu *sinyal = nullptr;
    WebrtcFabrikasi *fabrika = nullptr;
    std::function<QCoro::Task<std::optional<Cihaz>>(QString)> cihazGetir;
    QStringList stunAdresleri; // the preference stun_sunuculari (KAVILO_STUN); empty by default
  };

  explicit InternetSenkronServisi(Bagimliliklar b, QObject *ebeveyn = nullptr);
  ~InternetSenkronServisi() override;

  bool basizMod = false;

  void baslat();
  QCoro::Task<void> durdur();

  // InternetSenkronYolu
  void katmanBildir(const QString &cihazId, qint64 katman) override;
  void katmanIstegiGonder(const QString &cihazId, qint64 katman) override;
  void katmanYanitGonder(const QString &cihazId, qint64 katman, bool onay) override;
  void tekrarEslesmeIstegiGonder(const QString &cihazId, const QString &kendiAd) override;
  void tekrarEslesmeYanitGonder(const QString &cihazId, bool onay, const std::optional<QString> &token) override;
  void eslesmeDurumYanitGonder(const QString &cihazId, bool eslesmeVar) override;
  void eslesmeKoptuBildir(const QString &cihazId) override;
  QCoro::Task<bool> erisilebilirMi(QString cihazId) override;
  QCoro::Task<void> indexYenileYeniOgeler(QString cihazId, QString guvenToken) override;
  bool cihazWebrtcBagliMi(const QString &cihazId) override;
  bool cihazSunucudaUyuyorMu(const QString &cihazId) const override;
  bool cihazKirmiziGosterilsinMi(const QString &cihazId) const override;
  const Gozlenebilir<qint64> &baglantiSurumu() const override { return surum_; }
  void baglantiSurumunuArttir() override;

  QCoro::Task<bool> cevrimiciMi(QString peer);
  QCoro::Task<void> agDegistiIceYenile();
  int sunucuOturumSayisi() const { return int(sunucuOturumlari_.size()); }
  bool istemciOturumuVar(const QString &peer) const { return istemciOturumlari_.count(peer) > 0; }

  // The handler of a relayed kind that needs an intact pairing (senkron_tetikle, oge_sil,
  // klasor_eslesme_kaldir): the sender and the signal; started, never waited for.
  using SinyalIsleyici = std::function<void(const QString &gonderen, const QJsonObject &veri)>;
  void sinyalIsleyicisiEkle(const QString &asama, SinyalIsleyici isleyici);

  IstemciKanallari &istemciKanallari() { return *istemci_; }
  SunucuKanallari &sunucuKanallari() { return *sunucu_; }

  // Runs the health pass now (tests; the timer runs it every 20 s).
  QCoro::Task<void> saglikDenetle();

private:
  struct Oturum {
    std::unique_ptr<WebrtcBaglantisi> pc;
    qint64 baslangicMs = 0;
    bool istatistikYazildi = false;
    int kanalSayisi = 0;
  };
  struct Aday {
    QJsonObject nesne;
    qint64 zamanMs = 0;
  };

  QCoro::Task<void> sinyalAlindi(WebrtcSinyal s);
  QCoro::Task<void> teklifGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> teklifGeldiGercek(QString gonderen, QJsonObject veri);
  QCoro::Task<void> yanitGeldi(QString gonderen, QJsonObject veri);
  QCoro::Task<void> adayGeldi(QString gonderen, QJsonObject veri);
  void durumRaporu(const CevrimiciDurumu &d);
  void durumGuncelle(const QString &peer, bool cevrimici);

  QCoro::Task<bool> yeniOturumKur(QString peer);
  QCoro::Task<bool> yeniOturumKurGercek(QString peer);
  QCoro::Task<WebrtcVeriKanali *> kanalEkle(QString peer, int numara, bool ilk);
  QCoro::Task<void> istemciOturumuKapat(QString peer);
  void sunucuOturumuKapat(const QString &peer);
  void emekliyeAyir(std::unique_ptr<WebrtcBaglantisi> pc);
  void kanalAcilisBekleyenleriniBitir();

  QCoro::Task<WebrtcAyarlari> iceSunuculariAl(bool sunucu);
  void oturumIsleyicileri(const QString &peer, WebrtcBaglantisi *pc, bool istemci);
  QCoro::Task<void> istatistikleriYaz(QString peer, WebrtcBaglantisi *pc, bool istemci, qint64 baslangic);
  QCoro::Task<void> adaylariEkle(WebrtcBaglantisi *pc, std::vector<Aday> adaylar);
  void kirmiziGecikmesiPlanla(const QString &peer);
  void oturumSinyali(const QString &peer, const QJsonObject &veri);
  void gonder(const QString &peer, const QJsonObject &veri);

  Bagimliliklar b_;
  std::unique_ptr<IstemciKanallari> istemci_;
  std::unique_ptr<SunucuKanallari> sunucu_;
  Gozlenebilir<qint64> surum_{0};

  std::map<QString, Oturum> istemciOturumlari_;
  std::map<QString, Oturum> sunucuOturumlari_;
  std::map<QString, std::vector<Aday>> erkenAdaylar_;
  std::map<QString, std::vector<Aday>> istemciBekleyenAdaylari_;
  std::map<QString, std::vector<Aday>> sunucuBekleyenAdaylari_;
  std::map<QString, std::shared_ptr<TekSeferlikBitis>> pcZinciri_;
  std::map<QString, std::shared_ptr<TekSeferlikBitis>> teklifZinciri_;
  std::map<QString, qint64> sonTeklifZamanlari_;
  std::map<QString, TekSeferlikYanitPtr<bool>> kanalAcilisBekleyenleri_;
  std::map<QString, std::pair<bool, qint64>> cevrimiciOnbellegi_;
  std::map<QString, bool> uyuyorDurumlari_;
  std::map<QString, qint64> sonBagliGorulme_;
  std::map<QString, std::unique_ptr<Zamanlayici>> kirmiziZamanlayicilari_;
  std::map<QString, qint64> reddedilenTeklifYazimi_;
  std::map<QString, SinyalIsleyici> sinyalIsleyicileri_;
  std::map<WebrtcVeriKanali *, WebrtcBaglantisi *> sunucuKanalSahipleri_; // serving channel → its session
  std::deque<std::unique_ptr<WebrtcBaglantisi>> emekliler_;

  Abonelik sinyalAboneligi_;
  Abonelik durumAboneligi_;
  std::unique_ptr<Zamanlayici> saglikZamanlayici_;
  std::unique_ptr<Zamanlayici> ilkSurumZamanlayici_;
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

// The signalling client as the sessions use it (not owned; it must outlive the result).
std::unique_ptr<SenkronSinyalYolu> eslesmeSinyalYolu(InternetEslesmeServisi &eslesme);

// The process's internet sync (start-up step 17), or nullptr.
extern InternetSenkronServisi *internetSenkron;

// Starts the process's internet sync once (the gated start and the end of setup) and
// installs it as the internet road of the pairing handlers, the reachability check and
// the connection state. Without it: one log line.
void internetSenkronuBaslat();

} // namespace kavilo
