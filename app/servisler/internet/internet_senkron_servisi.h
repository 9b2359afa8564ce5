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
// The relayed kinds `senkron_tetikle`, `oge_sil` and `klasor_eslesme_kaldir` reach their
// handlers only from a row with a trust token and an unbroken pairing; the handlers keep
// their own rules (layers). The service's own handlers of `senkron_tetikle` and
// `oge_sil` are installed when it is made (with a database); start-up installs the one
// of `klasor_eslesme_kaldir` (sinyalIsleyicisiEkle); a kind without a handler is logged
// once.
//
// Serving (internet_senkron_sunucusu.cpp): on an approved channel of a server session,
// the index, the backup list, the synced items, the existence check, the folder list,
// the link list and the remote folder setting, through the serving core shared with the
// LAN (senkron_sunucu_cekirdegi.h), each within the rights of the asker's row read
// afresh: a row gone mid-session gets no answer. The index is built on the database
// worker and a worker, at most one answer per asker at a time (a third asked meanwhile
// is dropped), and sent in frames under the 1 MiB back-pressure. Thumbnails, medium
// images, files and video get no answer in this build (logged once); the link export is
// refused ("red") as on the LAN.
//
// Pulling (internet_senkron_cekme.cpp): the index pull and the client operations, the
// per-device queue (cihaz_cekme_sirasi.h), the automatic sync of own devices (8 s after
// start, then every 2700 s; on coming online at most once per 60 s; none in basizMod).
// The merge is the LAN pull's (indeks_birlestirme.h). A reply without `tam` is whole only
// when the whole index was asked for.
//
// UI thread; times and timers from saat().

#include "cekirdek/akis.h"
#include "cekirdek/sirali_json.h"
#include "servisler/internet/cihaz_cekme_sirasi.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "servisler/internet/istemci_kanallari.h"
#include "servisler/internet/sunucu_kanallari.h"
#include "servisler/internet/video_akis_bicim.h"
#include "servisler/internet_erisim.h"
#include "servisler/internet_yollari.h"
#include "servisler/senkron/senkron_sunucu_cekirdegi.h"
#include "veritabani/kayitlar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kavilo {

class AkisOkuyucusu;
class AyarlarServisi;
class BuyuyenAkisKaynagi;
class InternetEslesmeServisi;
class TekSeferlikBitis;
class Veritabani;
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

// How InternetSenkronServisi::dosyaIndir runs.
struct InternetDosyaIndirSecenekleri {
  std::function<void(qint64 alinan, qint64 toplam)> ilerleme;
  bool sessizIlerleme = false; // the full-size progress indicator stays untouched
  bool yedek = false;          // the request is a backup
  // The idle limit once the transfer began (120 s when none; before dosya_meta the
  // limit is always 120 s from the request).
  std::optional<qint64> zamanAsimiMs;
  // The content signature the file must have (the peer row's); empty: not checked.
  QString icerikImzasi;
  // The modification time the file gets; none: as written.
  std::optional<QDateTime> tarih;
  // Asked every second: true cancels the download.
  std::function<bool()> iptalMi;
  // The folder is not synced after the rename (the file itself always is, before it):
  // the caller syncs it (klasoruEsitle) before anything relies on the new name, such as
  // the file's row. The backup pass syncs the folders of a batch of files once.
  bool klasorEsitlemeErtele = false;
};
// One live encoding of a video's low-resolution copy as the sender takes it: `sonraki`
// gives the next block, an empty one at the end and none on a failure; `iptal` stops
// the encoder.
struct CanliVideoAkisi {
  std::function<QCoro::Task<std::optional<QByteArray>>()> sonraki;
  std::function<void()> iptal;
};
// What the serving side uses of this device's videos: the low-resolution copies (the
// video proxy) and a probed length. An unset member counts as none. A service whose
// hooks are all unset takes those start-up installs (videoKancalariniKur).
struct VideoProxyKancalari {
  // A video's length in ms by probing its file (0: none).
  std::function<QCoro::Task<qint64>(QString yol)> sureAl;
  // The finished copy of the item (more than 1,024 bytes), or none.
  std::function<std::optional<QString>(QString uuid)> onbellekte;
  // A live encoding of the item's file, or none.
  std::function<QCoro::Task<std::optional<CanliVideoAkisi>>(QString uuid, QString yol)> canliBaslat;
  // The copy, built now when missing (`sure`: the length in ms, 0 unknown), or none.
  std::function<QCoro::Task<std::optional<QString>>(QString uuid, QString yol, qint64 sure)> olustur;
  bool bosMu() const { return !sureAl && !onbellekte && !canliBaslat && !olustur; }
};
// The hooks of every service that has none of its own (UI thread).
void videoKancalariniKur(VideoProxyKancalari k);
// One chunk request this device runs against a peer (parcaIstemiBaslat): `iptal` tells
// the owner to stop and completes it as not whole; later calls do nothing.
class InternetParcaIstemi {
public:
  void iptal();
  bool bittiMi() const { return bitti_; }

private:
  friend class InternetSenkronServisi;
  std::function<void(const QByteArray &)> veri_;
  std::function<void(bool)> bitis_;
  std::function<void()> iptalEt_;
  std::function<void(qint64)> onayla_;
  qint64 bas_ = 0, son_ = 0; // the range asked for
  qint64 toplam_ = 0;        // the source's length the owner must report
  QString uuid_;             // the item
  qint64 alinan_ = 0, onaylanan_ = 0;
  bool iptal_ = false, bitti_ = false;
  void veriGeldi(QByteArrayView v);
  void sonlandi(bool normal);
};
struct InternetYedekSecenekleri {
  std::function<void(qint64 tamam, qint64 toplam)> ilerleme;
  std::function<bool()> iptalMi;
};
class InternetSenkronServisi final : public QObject, public InternetSenkronYolu, public InternetErisimKaynagi {
public:
  struct Bagimliliklar {
    SenkronSinyalYolu *sinyal = nullptr;
    WebrtcFabrikasi *fabrika = nullptr;
    std::function<QCoro::Task<std::optional<Cihaz>>(QString)> cihazGetir;
    QStringList stunAdresleri; // the preference stun_sunuculari (KAVILO_STUN); empty by default

    // ---- the index and listings (without a database nothing is served or merged)
    Veritabani *db = nullptr;
    // The settings: this device's name (cihaz_adi) and the pairing root; null: the
    // process's `ayarlar`.
    AyarlarServisi *ayarlar = nullptr;
    // The access log, the transfer queue, deletions and accepted backup folders.
    LanSunucuKancalari kancalar;
    // The indexer scans now (an index answer then asks to be asked later); unset: never.
    std::function<bool()> taraniyorMu;
    // The device is reachable on the LAN now; unset: LanAgServisi::cihazLanUzerindeMi.
    std::function<bool(const QString &)> lanUzerindeMi;
    // Tells every paired device that this one's network changed (8 s after start);
    // unset: nothing.
    std::function<void()> agDegistiBildir;

    // ---- files, thumbnails and medium images
    // The medium image of an item (KucukResimServisi::ortaUret: the file's path and key to
    // the image's path, "" when none); unset: medium images are not served.
    std::function<QCoro::Task<QString>(QString, QString)> ortaUret;
    // Traffic told to the signalling server (bytes, "gonderilen"/"alinan"); unset: none.
    std::function<void(qint64, QString)> transferBildir;
    // A quick scan with the backup trigger off, after a pull brought files; unset: none.
    std::function<void()> yedekSonrasiTara;

    // ---- video (internet_senkron_video_sunumu.cpp); all unset: start-up's
    VideoProxyKancalari proxy;
  };

  using DosyaIndirSecenekleri = InternetDosyaIndirSecenekleri;
  using YedekSecenekleri = InternetYedekSecenekleri;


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
  QCoro::Task<bool> cevrimiciMi(QString peer) override;
  // The server's own presence answer for `peer` (its peer connection not consulted);
  // none when the server is not reached or does not answer within 3 s.
  QCoro::Task<std::optional<bool>> sunucudanCevrimiciSor(QString peer);
  // The presence question asked afresh, the remembered answer forgotten first.
  QCoro::Task<bool> cevrimiciYenidenSor(QString peer) {
    cevrimiciOnbellegi_.erase(peer);
    return cevrimiciMi(std::move(peer));
  }
  QCoro::Task<void> indexYenileYeniOgeler(QString cihazId, QString guvenToken) override;
  QCoro::Task<std::vector<Oge>> yeniOgeleriCek(QString cihazId, QString guvenToken, bool tamZorla) override;
  QCoro::Task<bool> indexYenile(QString cihazId, QString guvenToken) override;
  QCoro::Task<std::optional<QSet<QString>>> yedekListesiAl(QString cihazId, QString guvenToken) override;
  QCoro::Task<std::optional<QSet<QString>>> yedekEksikleriSorgula(QString cihazId, QString guvenToken,
                                                                  QStringList uuidler) override;
  QCoro::Task<QList<QJsonObject>> esitlenenOgeleriGetir(QString cihazId, QString guvenToken) override;
  QCoro::Task<QJsonArray> klasorListesiAl(QString cihazId, QString guvenToken) override;
  void karsiKlasorYonAyarla(QString cihazId, QString guvenToken, QString klasorAdi, std::optional<bool> otomatikYedek,
                            std::optional<bool> sadeceWifi, std::optional<SenkronTuru> yon) override;
  void senkronTetikleGonder(QString cihazId) override;
  void ogeSilBildir(QString cihazId, QString uuid) override;
  void tumEslesmisleriOtomatikSenkronla() override;
  bool cihazWebrtcBagliMi(const QString &cihazId) override;
  bool cihazSunucudaUyuyorMu(const QString &cihazId) const override;
  bool cihazKirmiziGosterilsinMi(const QString &cihazId) const override;
  const Gozlenebilir<qint64> &baglantiSurumu() const override { return surum_; }
  void baglantiSurumunuArttir() override;

  QCoro::Task<void> agDegistiIceYenile();

  // ---- files, thumbnails and medium images (internet_senkron_dosya_alimi.cpp)

  // Downloads the item `uuid` of the device into `hedefYol`: the bytes go to the hidden
  // temporary beside it as they come; a file of exactly the announced length (0
  // included), with the signature asked for, is synced and renamed without replacing
  // anything (the next free name when the name is taken). The path written, or none
  // (the temporary gone, nothing else touched).
  QCoro::Task<std::optional<QString>> dosyaIndirYol(QString cihazId, QString guvenToken, QString uuid,
                                                    QString hedefYol, DosyaIndirSecenekleri s = {});
  // True when a complete file was written (at `hedefYol` or a free name beside it).
  QCoro::Task<bool> dosyaIndir(QString cihazId, QString guvenToken, QString uuid, QString hedefYol,
                               DosyaIndirSecenekleri s = {});
  // A thumbnail of the device's item into the remote-thumbnail folder and its row.
  QCoro::Task<bool> thumbnailIndir(QString cihazId, QString guvenToken, QString uuid) override;
  // Up to 200 thumbnails in one archive; the number stored.
  QCoro::Task<qint64> thumbnailleriTopluIndir(QString cihazId, QString guvenToken, QStringList uuidler) override;
  QCoro::Task<std::optional<QString>> dosyaIndirHedefe(QString cihazId, QString guvenToken, QString uuid,
                                                       QString hedefYol, std::optional<qint64> zamanAsimiMs,
                                                       std::function<void(qint64, qint64)> ilerleme) override {
    DosyaIndirSecenekleri s;
    s.zamanAsimiMs = zamanAsimiMs;
    s.ilerleme = std::move(ilerleme);
    return dosyaIndirYol(std::move(cihazId), std::move(guvenToken), std::move(uuid), std::move(hedefYol), s);
  }
  // The medium image of the item into `hedefYol`.
  QCoro::Task<bool> ortaIndir(QString cihazId, QString guvenToken, QString uuid, QString hedefYol);
  // The backup pull from the device into `hedefKok` (the pairing folder): the number of
  // files backed up.
  QCoro::Task<qint64> cihazdanYedekle(QString cihazId, QString guvenToken, QString cihazAdi, QString hedefKok,
                                      YedekSecenekleri s = {});

  // ---- streaming a video of a peer (internet_senkron_video_alimi.cpp)

  // The owner's offer of its item for the chunked way: "proxy" or "orijinal" with its
  // size above 0 and its duration (ms, 0 unknown); none when the owner offers "canli",
  // "yok", anything else, or gives no answer within 6 s (the caller falls back). A
  // duration the owner knows is stored in the item's row when it has none.
  struct VideoKaynagi {
    QString kaynak;
    qint64 boyut = 0;
    qint64 sureMs = 0;
  };
  QCoro::Task<std::optional<VideoKaynagi>> videoBilgiAl(QString cihazId, QString guvenToken, QString uuid, bool hd);
  // Asks the owner for the bytes [bas, son) of the item's source `kaynak` as tagged
  // pieces: `veri` gets them in order, acknowledged every 256 KiB; `bitis` is called
  // once (true only when exactly son − bas bytes came and the owner ended normally;
  // bytes past the range are dropped; an owner reporting a length other than `toplam`,
  // the file having changed, ends it as not whole). At
  // most one request per item runs: starting the next cancels the one before; starts of
  // one item run one after another. None when the request could not be sent (no
  // channel in 15 s, refused authentication, a failed send).
  QCoro::Task<std::shared_ptr<InternetParcaIstemi>> parcaIstemiBaslat(QString cihazId, QString guvenToken,
                                                                      QString uuid, QString kaynak, qint64 toplam,
                                                                      qint64 bas, qint64 son,
                                                                      std::function<void(const QByteArray &)> veri,
                                                                      std::function<void(bool)> bitis);
  // Cancels the running chunk requests of the device's items and closes their lanes
  // until the next parcaIstemiBaslat of the item.
  void parcaIstemleriniKapat(const QString &cihazId);
  int parcaIstemiSayisi() const { return int(parcaIstemleri_.size()); }
  // The item keys whose owner reported another length for a chunk request: its file
  // changed, and a cache of the old one must be made afresh.
  const Akis<QString> &degisenDosyalar() const { return degisenDosyalar_; }

  // ---- whole streams (internet_senkron_akis_alimi.cpp)

  // Starts one whole stream of the device's item into a new cache file at `yol` (made
  // afresh, 0600; the folder must exist): the file itself (dosya_istek) or its
  // low-resolution copy (video_proxy_istek). True once the request went. A stream of the
  // item still running is ended first. The stream ends at dosya_eof (whole only with
  // exactly the announced bytes, any for an open length), dosya_yok, a cancel, the channel
  // closing, or 120 s without data (the owner is told to stop, its channel kept out of
  // the pool until that end). `halaIsteniyor`, when set, is asked once the channel came.
  QCoro::Task<bool> dosyaAkisBaslat(QString cihazId, QString guvenToken, QString uuid, QString yol);
  QCoro::Task<bool> videoProxyAkisBaslat(QString cihazId, QString guvenToken, QString uuid, QString yol,
                                         std::function<bool()> halaIsteniyor = {});
  // The item's stream as a growing file the loopback server can serve: set from the
  // request on, kept after the end until the next stream of the item or akisUnut.
  std::shared_ptr<BuyuyenAkisKaynagi> akisKaynagi(const QString &uuid) const;
  // The item's cache file path (or none).
  std::optional<QString> akisDosyasi(const QString &uuid) const;
  // The live reader of a running stream from its first byte, once; none after that or
  // without a running stream (later listeners follow akisKaynagi's file).
  std::unique_ptr<AkisOkuyucusu> akisAl(const QString &uuid);
  bool akisSuruyorMu(const QString &uuid) const;
  // The announced length of the item's running stream (below 0: open), waiting at most
  // 30 s; none on time-out, without a running stream, or when it ended without one.
  QCoro::Task<std::optional<qint64>> akisBoyutuBekle(QString uuid);
  // Ends the item's running stream as failed (the owner told to stop) and forgets its
  // file (the caller deletes it).
  void akisUnut(const QString &uuid);
  // Closes every chunked request of the device (parcaIstemleriniKapat) and ends every
  // whole stream of it.
  void medyaAkisIptalEtTumu(const QString &cihazId);
  int akisSayisi() const { return int(akislar_.size()); }

  static constexpr qint64 kThumbSiniri = 4LL * 1024 * 1024;
  static constexpr qint64 kOrtaSiniri = 32LL * 1024 * 1024;
  static constexpr int kTopluAnahtarSiniri = 200;

  // ---- the pull (internet_senkron_cekme.cpp)

  // The index pull in the device's queue (`icinde`: the turn of a call made inside one
  // of the device's running operations): the peer's live rows whose keys were new,
  // newest first; empty when it failed or brought nothing new.
  QCoro::Task<std::vector<Oge>> indexYenileYeniOgeler(QString cihazId, QString guvenToken, bool tamZorla,
                                                      std::optional<CihazCekmeSirasi::Sira> icinde);
  // The link export of the device, decoded; none when refused, too large or on failure.
  QCoro::Task<std::optional<QJsonObject>> baglantilariAl(QString cihazId, QString guvenToken, bool bildir);
  // The automatic sync of one own device (LAN first, online, then its pull).
  QCoro::Task<void> otomatikSenkron(Cihaz cihaz);
  CihazCekmeSirasi &cekmeSirasi() { return sira_; }
  // Pulls that went to the peer (an index request sent), for the tests and the harness.
  qint64 gidenIndeksIstekleri() const { return gidenIndeksIstekleri_; }

  // A literal index answer: the next index request of any peer gets `metin` as it is,
  // the request's istekId added as its last member when it has none (the test harness's
  // scripted peer; empty: none).
  void siradakiIndeksYanitiAyarla(QByteArray metin) { hazirIndeksYaniti_ = std::move(metin); }
  // A scripted answer to the next dosya_istek for `uuid` (the harness's peer, tests):
  // "fazla" announces one byte less than it sends, "kisa" one byte more, "dur" sends the
  // first piece and then nothing, "sessiz" does not answer, "yavas" sends a byte every
  // 10 s for 200 s, "kisalan" is the real sender with one byte more announced than the
  // file holds (a file that shrank after its length went out: its read ends short).
  void siradakiDosyaYanitiAyarla(QString uuid, QString kip) { hazirDosyaYanitlari_[uuid] = std::move(kip); }
  int sunucuOturumSayisi() const { return int(sunucuOturumlari_.size()); }
  bool istemciOturumuVar(const QString &peer) const { return istemciOturumlari_.count(peer) > 0; }
  // Whether the signalling connection is up (presence questions and offers can go).
  bool sinyalBagliMi() const { return b_.sinyal != nullptr && b_.sinyal->bagliMi(); }

  // The handler of a relayed kind that needs an intact pairing (senkron_tetikle, oge_sil,
  // klasor_eslesme_kaldir): the sender and the signal; started, never waited for.
  using SinyalIsleyici = std::function<void(const QString &gonderen, const QJsonObject &veri)>;
  void sinyalIsleyicisiEkle(const QString &asama, SinyalIsleyici isleyici);

  IstemciKanallari &istemciKanallari() { return *istemci_; }
  SunucuKanallari &sunucuKanallari() { return *sunucu_; }

  // Runs the health pass now (tests; the timer runs it every 20 s).
  QCoro::Task<void> saglikDenetle();
  // The health pass's period, which is also how long a session stays idle before the pass
  // probes it: 20 s. Tests shorten it; a running timer takes the new period at once.
  void saglikAraligiAyarla(qint64 ms);

private:
  // The owner's fault switches of the two-program tests (internet_senkron_video_sunumu.cpp).
  static bool sahipTestArizasi(QLatin1StringView ad);
  // ---- serving (internet_senkron_sunucusu.cpp)
  void sunucuIsleyicileriniKur();
  // The asking device's row and what it may see, as every served request reads them:
  // kept between requests and emptied by the database's change events of the tables
  // they come from (a read begun before a change is not kept). Album shares are read
  // afresh each time (their own lookup expires by time).
  QCoro::Task<std::optional<Cihaz>> sunucuCihazi(QString peer);
  QCoro::Task<lan_kural::IzinBaglami> sunucuIzinBaglami(Cihaz satir, bool albumlerle);
  QCoro::Task<void> sunucuMesajAlindi(QString peer, QPointer<WebrtcVeriKanali> kanal, QJsonObject mesaj, Cihaz satir);
  QCoro::Task<void> indexIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz cihaz,
                                    std::optional<QString> istekId, qint64 sinceMs);
  QCoro::Task<void> yanitGonder(QString peer, QPointer<WebrtcVeriKanali> kanal, QByteArray metin);
  QCoro::Task<void> gidenBildir(QString peer);
  QString cihazAdiCoz(const std::optional<Cihaz> &c) const;
  QCoro::Task<void> senkronTetikGeldi(QString peer, QJsonObject veri);
  QCoro::Task<void> ogeSilIstegiGeldi(QString peer, QJsonObject veri);
  QString buCihazinAdi() const;

  // ---- serving files (internet_senkron_dosya_sunumu.cpp)
  QCoro::Task<void> thumbIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QString uuid,
                                    std::optional<QString> istekId);
  QCoro::Task<void> thumbTopluIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir,
                                         QStringList uuidler, std::optional<QString> istekId);
  QCoro::Task<void> ortaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QString uuid,
                                   std::optional<QString> istekId);
  QCoro::Task<void> dosyaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QString uuid,
                                    std::optional<QString> istekId, bool yedek);
  // Sends the file at `yol` (`boyut` bytes) after dosya_meta; true when dosya_eof went. A
  // file that ends before `boyut` (or cannot be read) ends the transfer with dosya_eof
  // and "iptal": true, as a cut range does, and false.
  QCoro::Task<bool> dosyaGonder(QString peer, QPointer<WebrtcVeriKanali> kanal, QString yol, qint64 boyut,
                                std::optional<QString> istekId, QString uuid, std::optional<qint64> sure);
  QCoro::Task<bool> baytGonder(QString peer, QPointer<WebrtcVeriKanali> kanal, QByteArray bayt,
                               std::optional<QString> istekId);
  // dosya_eof and the wait for its acknowledgement (20 s); `zamanAsimiSatiri`: logged
  // after the peer's name when none came (empty: nothing).
  QCoro::Task<bool> eofGonderVeBekle(QString peer, QPointer<WebrtcVeriKanali> kanal, std::optional<QString> istekId,
                                     QString zamanAsimiSatiri);
  void dosyaEofAckAlindi(const QString &peer, const std::optional<QString> &istekId);
  // Whether the peer cancelled the request (the entry is taken away).
  bool iptalEdildiMi(const QString &peer, const std::optional<QString> &istekId);
  bool iptalVarMi(const QString &peer, const std::optional<QString> &istekId) const;

  // ---- serving video (internet_senkron_video_sunumu.cpp)
  struct SunulanOge;
  QCoro::Task<std::optional<SunulanOge>> sunulanOge(QString peer, Cihaz satir, QString uuid);
  QCoro::Task<void> videoBilgiIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QString uuid,
                                         std::optional<QString> istekId, bool hd);
  QCoro::Task<void> parcaIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QJsonObject istek,
                                    std::optional<QString> istekId);
  QCoro::Task<void> videoProxyIstegiIsle(QString peer, QPointer<WebrtcVeriKanali> kanal, Cihaz satir, QString uuid,
                                         std::optional<QString> istekId);
  QCoro::Task<void> akisGonder(CanliVideoAkisi akis, QString peer, std::optional<QString> istekId,
                               QPointer<WebrtcVeriKanali> kanal, qint64 sure, QString uuid);
  void parcaAckAlindi(const QString &peer, const std::optional<QString> &istekId, qint64 alinan);
  VideoProxyKancalari videoKancalari() const;

  // ---- streaming a video of a peer (internet_senkron_video_alimi.cpp)
  QCoro::Task<std::shared_ptr<InternetParcaIstemi>> parcaIstemiBaslatSirali(QString cihazId, QString guvenToken,
                                                                            QString uuid, QString kaynak, qint64 toplam,
                                                                            qint64 bas, qint64 son,
                                                                            std::function<void(const QByteArray &)> veri,
                                                                            std::function<void(bool)> bitis);
  // Routes a chunk request's messages (parcaMesaji: text; parcaParcasi: a tagged piece);
  // true when the message was one.
  bool parcaMesaji(const QString &peer, const QString &istekId, const QString &tip, const QJsonObject &m);
  void parcaParcasi(const QString &peer, QByteArrayView mesaj);
  WebrtcVeriKanali *kontrolKanali(const QString &cihazId);
  QCoro::Task<void> hazirDosyaYaniti(QString peer, QString kip, QPointer<WebrtcVeriKanali> kanal, QString yol, QString uuid,
                                     std::optional<QString> istekId);
  std::optional<QString> eslesmeKoku() const;
  void erisimYaz(const QString &peer, const QString &ad, LanSunucuKancalari::ErisimTuru tur, qint64 bayt,
                 const QString &dosyaAdi, const QString &eylem, const QString &uuid);
  // Whether the access log gets a row for this medium-image request now (300 s per
  // device and key; the table emptied past 500).
  bool ortaErisimiYazilsinMi(const QString &peer, const QString &uuid);

  // ---- whole streams (internet_senkron_akis_alimi.cpp)
  QCoro::Task<bool> akisBaslat(QString cihazId, QString guvenToken, QString uuid, QString yol, QString tip,
                               std::function<bool()> halaIsteniyor);
  QCoro::Task<void> akisIzle(QString istekId);
  void akisMesaji(const QString &istekId, const QString &tip, const QJsonObject &m);
  void akisVerisi(const QString &istekId, const QByteArray &veri);
  void akisTamamla(const QString &istekId, bool basarili);

  // ---- pulling files (internet_senkron_dosya_alimi.cpp)
  QCoro::Task<std::optional<QByteArray>> bellekIndir(QString cihazId, QString guvenToken, SiraliJson istek,
                                                     qint64 sinirBayt, qint64 zamanAsimiMs,
                                                     std::optional<qint64> kanalSiniriMs);
  // Gives a channel whose transfer was given up back once that transfer ended (its
  // dosya_eof or dosya_yok), or closes it after 30 s.
  void kanaliKarantinayaAl(QString cihazId, WebrtcVeriKanali *kanal, QString istekId);
  QCoro::Task<qint64> cihazdanYedekleGercek(QString cihazId, QString guvenToken, QString cihazAdi, QString hedefKok,
                                            YedekSecenekleri s, CihazCekmeSirasi::Sira icinde);

  // ---- pulling (internet_senkron_cekme.cpp)
  QCoro::Task<std::optional<QStringList>> indexIstekVeKarsilastir(QString cihazId, QString guvenToken, bool tamZorla);
  // The index pull in the queue: the new keys, or none when no answer was merged.
  QCoro::Task<std::optional<QStringList>> indeksCek(QString cihazId, QString guvenToken, bool tamZorla,
                                                    std::optional<CihazCekmeSirasi::Sira> icinde);
  QCoro::Task<std::optional<QSet<QString>>> yedekListesiGercek(QString cihazId, QString guvenToken);
  QCoro::Task<QList<QJsonObject>> esitlenenGercek(QString cihazId, QString guvenToken);
  QCoro::Task<void> karsiKlasorYonGonder(QString cihazId, QString guvenToken, QString klasorAdi,
                                         std::optional<bool> otomatikYedek, std::optional<bool> sadeceWifi,
                                         std::optional<SenkronTuru> yon);
  // A borrowed, authenticated channel for a client operation, or nullptr (logged).
  QCoro::Task<WebrtcVeriKanali *> istemciKanali(QString cihazId, QString guvenToken, KanalOduncu odunc);
  QCoro::Task<std::optional<QJsonObject>> basitIstek(QString cihazId, QString guvenToken, KanalOduncu odunc,
                                                     SiraliJson istek, QString tip);
  QCoro::Task<void> otomatikYedekleriTamamla(Cihaz cihaz);
  QCoro::Task<void> cevrimiciOldu(QString peer);
  QCoro::Task<void> senkronTetikleGonderGercek(QString cihazId);
  void otomatikSenkronZamanlayicilariniKur();
  bool lanUzerindeMi(const QString &cihazId) const;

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
  qint64 saglikAraligiMs_ = 20'000;
  std::unique_ptr<Zamanlayici> ilkSurumZamanlayici_;
  std::unique_ptr<Zamanlayici> ilkOtomatikZamanlayici_;
  std::unique_ptr<Zamanlayici> otomatikSenkronZamanlayici_;

  // Serving.
  std::unique_ptr<SenkronSunucuCekirdegi> cekirdek_;
  // Per asker: the index answer being made and the one waiting for it.
  struct IndeksSirasi {
    std::shared_ptr<TekSeferlikBitis> son;
    int bekleyen = 0;
  };
  std::map<QString, IndeksSirasi> indeksSiralari_;
  std::map<QString, QString> gidenAdlari_; // display names of the outgoing notice, never cleared
  std::map<QString, qint64> iptalEdilenler_; // "peer\nid" a medya_istek_iptal named → when (60 s)
  // Chunk requests being sent, by "peer\nid": the largest acknowledged count, when it
  // last moved (or the request came) and the one-shot waiter of the next acknowledgement.
  struct ParcaSunumu {
    qint64 onaylanan = 0;
    qint64 sonOnayMs = 0;
    TekSeferlikYanitPtr<bool> bekleyen;
  };
  std::map<QString, ParcaSunumu> parcaSunumlari_;
  std::map<QString, video_akis::OnayPenceresi> parcaPencereleri_; // per asker
  std::map<QString, int> parcaSunumSayilari_; // chunk requests being sent per asker
  std::map<QString, int> proxySunumSayilari_; // low-resolution streams being made per asker
  std::set<QString> sureYoklananlar_;         // items whose file was probed this run
  // The chunk requests this device runs: by request id (with the asked peer), by tag,
  // and the lane of each item.
  struct ParcaKaydi {
    QString peer;
    std::shared_ptr<InternetParcaIstemi> istem;
    qint64 bitisMs = 0; // when it completed (0: running); kept 30 s for its late messages
    // The channel it was sent on, until the owner ended it (dosya_eof, dosya_yok): its
    // pieces may still come there, ahead of any other request's.
    QPointer<WebrtcVeriKanali> kanal;
  };
  std::map<QString, ParcaKaydi> parcaIstemleri_;
  std::map<quint32, QString> parcaEtiketleri_; // tag → request id
  struct ParcaSeridi {
    QString cihazId;
    std::shared_ptr<InternetParcaIstemi> simdiki;
    std::shared_ptr<TekSeferlikBitis> sira; // the previous start
    bool kapali = false;
  };
  std::map<QString, ParcaSeridi> parcaSeritleri_;
  quint32 parcaEtiketSayaci_ = 0;
  Akis<QString> degisenDosyalar_;
  // Whole streams: by request id, and the current one of each item.
  struct AkisKaydi {
    QString uuid, cihazId, tip;
    QPointer<WebrtcVeriKanali> kanal;
    std::shared_ptr<BuyuyenAkisKaynagi> dosya;
    TekSeferlikYanitPtr<bool> bitis;
    std::optional<qint64> boyut;
    qint64 alinan = 0;
    qint64 sonEtkinlikMs = 0;
    bool sonGeldi = false; // dosya_eof or dosya_yok came: the channel is clean
    bool iptalGitti = false;
  };
  std::map<QString, std::shared_ptr<AkisKaydi>> akislar_;
  struct OgeAkisi {
    QString istekId; // empty once the stream ended
    std::shared_ptr<BuyuyenAkisKaynagi> dosya;
    bool dinleyiciVerildi = false;
    TekSeferlikYanitPtr<std::optional<qint64>> boyutBekleyen;
  };
  std::map<QString, OgeAkisi> ogeAkislari_;
  std::map<QString, TekSeferlikYanitPtr<bool>> eofBekleyenleri_; // istekId (or peer) → its ack
  std::map<QString, qint64> ortaErisimleri_;                             // "device|key" → last row written
  std::map<QString, int> gidenSayilari_;                                 // sends running per asker (at most 4)
  // The serving side's reads of the asking device (sunucuCihazi, sunucuIzinBaglami).
  struct SunucuOnbellegi {
    quint64 nesil = 0; // moved by every change of the tables below
    std::map<QString, std::optional<Cihaz>> cihazlar; // found rows only
    std::map<QString, lan_kural::IzinBaglami> baglamlar;
  };
  SunucuOnbellegi sunucuOnbellegi_;
  Abonelik dbAboneligi_;
  std::map<QString, std::deque<std::shared_ptr<TekSeferlikBitis>>> gidenSirasi_;
  QByteArray hazirIndeksYaniti_;
  std::map<QString, QString> hazirDosyaYanitlari_;
  qint64 mesajSayaci_ = 0;

  // Pulling.
  CihazCekmeSirasi sira_;
  std::map<QString, qint64> sonCevrimiciSenkron_;
  std::set<QString> tamIstenenler_; // devices whose next index pull is to be whole
  qint64 gidenIndeksIstekleri_ = 0;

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
