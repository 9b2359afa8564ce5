#pragma once

// The conversations: for every paired device (and every group) a
// timeline of conversation records (`iletisim_kayitlari`), kept in step with the peer by
// small messages relayed through the signalling server.
//
// The road. Every "iletisim_*" message is a relayed peer signal (`sinyalGonder` →
// `sinyaller`): both devices need an account and a connection; there is no LAN form.
// `iletisim_teklif` goes from the offering side to the receiver; `iletisim_alindi` and
// `iletisim_indir` come back; `iletisim_durum` goes either way. While the socket is down
// no pass runs (each registration starts one) and records wait; the server keeps no
// relay for an offline device, so delivery rests on resending: a record stays
// `gonderiliyor` until its peer acknowledges it, and every pass offers it again. All
// sends go through one pace of 40 a second (SinyalTemposu).
//
// Records. Ids are "{own id}_{µs}_{i}" ("{own id}_{µs}_{peer8}_{i}" in a group); the
// batch id "{own id}_{µs}" is the records' `grupId`. Statuses: `gonderiliyor`,
// `bekliyor` (rank 0), `ulasti` (1), `indiriliyor` (2), `indirildi` (3) move only forward;
// `reddedildi` and `kapatildi` change by report only to `silindi`; `suresi_doldu` and `hata`
// take any report; `silindi` never changes (IletisimSorgulari::iletisimDurumBildir holds
// the rule). An offer not downloaded within 86,400 s expires; a download left
// `indiriliyor` with no live transfer for 120 s goes back to `bekliyor`.
//
// Who may send (one gate for every stage, on the server's key-bound sender id): this
// device's own id, and a device blocked by its id or by its row's account id, are
// dropped at every stage. Offers, reactions, album invitations and download requests
// need a trusted peer (`guvenilirEs`: a paired row with a trust token, pairing unbroken,
// not blocked). Status stages touch only the sender's own records (in the SQL);
// `ulasti` and `indirildi` only outgoing ones, `iletisim_durum` only items. Every field
// is bounded (iletisim_mesajlari.h); logs name the stage, the peer and counts, never a
// file name or preview.
//
// Downloads: a request is served by one file transfer per record (at most 4 per peer at
// once, the rest of the newest request waiting), tagged `ek.iletisimId`; the receiver
// takes only a transfer of a record it asked for and still waits on, into the peer's
// folder under {root} and a date tree.
//
// Conversation files: each device conversation is mirrored to `.iletisim.json` in the
// peer's folder 4 s after its last change (atomically, one writer per peer), once this
// run's restore from those files has ended well.
//
// On a new installation the records also come back from the items that older versions
// received without records ("eski_{item key}", once).
//
// Not here yet (each logs once): groups (a stand-in answers: no member, no admin; "grup_*" signals and group offers are
// dropped), and the notification hook while the shell has not set it.
//
// Start: made once by start-up with its collaborators; it hears relayed signals from
// then on and keeps those of the conversations (at most 256) until `baslat` (once setup
// is done and an account exists), which loads the read marks, judges what was kept and
// starts listening to the rest and the timers (8 s, then every 45 s, on saat()).
// `ornek()` is the process's instance. UI thread only.

#include "cekirdek/akis.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_eslesme_kayitlari.h"
#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace kavilo {

class AyarlarServisi;
class EngelServisi;
class IletisimGrupArayuzu;
class IletisimSinyalYolu;
class InternetDosyaTransferServisi;
class SinyalTemposu;
class Veritabani;
class Zamanlayici;

struct IletisimBagimliliklari {
  Veritabani *db = nullptr;             // required
  IletisimSinyalYolu *sinyal = nullptr; // none: nothing is sent or heard
  AyarlarServisi *ayarlar = nullptr;    // the identity map and the read marks' store
  EngelServisi *engel = nullptr;        // none: nobody counts as blocked (logged once)
  IletisimGrupArayuzu *grup = nullptr;  // none: the stand-in (BosGrupArayuzu)
  // Wi-Fi or Ethernet present; none: AgBaglantiServisi::wifiYaDaEthernetVarMi.
  std::function<QCoro::Task<bool>()> wifiVarMi;
  // The network-kind changes that start a pass; none: AgBaglantiServisi::agTuruDegisimleri.
  std::optional<Akis<bool>> agTuruDegisimleri;
  // The file transfers of downloads; none: requests are not served and incoming
  // transfers are not taken (logged once), records stay `bekliyor`.
  InternetDosyaTransferServisi *transfer = nullptr;
  // The root of received files; none: `eslesme_klasoru` when set, else
  // gelenDosyaKlasoruYolu().
  std::function<QString()> gelenKok;
  // The free bytes of the file system holding a folder; none: QStorageInfo.
  std::function<qint64(QString)> bosAlan;
  // Run after received files moved into gallery folders (the indexer's full scan).
  std::function<void()> yenidenTara;
};

class IletisimServisi final : public QObject {
public:
  static constexpr qint64 kPasAraligiMs = 45'000;
  static constexpr qint64 kIlkPasMs = 8'000;
  static constexpr qint64 kAskidaMs = 120'000;
  static constexpr qint64 kSureAsimiMs = 86'400'000;
  static constexpr qint64 kWifiSiniri = 104'857'600;
  static constexpr qint64 kHazirBeklemeMs = 250;
  static constexpr int kHazirDenemesi = 80;
  static constexpr std::size_t kErkenSinyalSiniri = 256;

  explicit IletisimServisi(IletisimBagimliliklari b, QObject *ebeveyn = nullptr);
  ~IletisimServisi() override;

  // The process's instance (made at start-up), or null.
  static IletisimServisi *ornek();
  static void ornekAyarla(IletisimServisi *servis);

  // ---- Hooks the shell sets before `baslat` ----
  // A desktop notification (peer, title, text, group); unset: skipped, logged once.
  std::function<void(QString cihazId, QString baslik, QString metin, QString kumeId)> bildirimGoster;
  // Whether a large own-device send or download waits for Wi-Fi (true), goes now (false)
  // or is cancelled (none), asked only for the user's own action.
  std::function<QCoro::Task<std::optional<bool>>(qint64 bayt, bool gonderen)> wifiSorusu;
  // The LAN service's share-changed notice (album invitations).
  std::function<QCoro::Task<void>(QString cihazId)> paylasimDegisti;

  // Starts once: the read marks, the listeners (relayed signals, presence, network kind,
  // registrations, device rows), the stalled-download reset, the first pass 8 s later
  // and one every 45 s. A second call does nothing.
  QCoro::Task<void> baslat();
  bool basladiMi() const { return basladi_; }
  // Waits for `baslat`: 250 ms at a time, at most 80 times (20 s); whether it started.
  QCoro::Task<bool> dbHazirBekle();

  // ---- Trust and labels ----
  // Paired (a row with a trust token, pairing unbroken) and not blocked.
  QCoro::Task<bool> guvenilirEs(QString cihazId);
  // A peer's display name: "@{handle} - {name}" for another person's device with both,
  // else the row's display name; without a row the source row's name, "@" handle, or
  // the first 8 characters of the id.
  QCoro::Task<QString> esAdi(QString cihazId);
  // A peer's label in notifications: "@{handle} · {name}", "@{handle}" or the name.
  QCoro::Task<QString> bildirimKimligi(QString cihazId);
  // Raised on every change of any conversation (the screens follow it).
  const Gozlenebilir<qint64> &degisimSayaci() const { return degisimSayaci_; }
  // Record id → download fraction 0..1.
  const Gozlenebilir<QHash<QString, double>> &indirmeIlerlemesi() const { return indirmeIlerlemesi_; }

  // ---- Item offers ----
  struct GonderimSecenekleri {
    QString kumeId;                     // a group conversation's records
    std::optional<QString> grupIdOrtak; // one batch id across a group send's peers
    bool kullaniciEylemi = false;       // the user's own action (the Wi-Fi question may be asked)
    QHash<QString, QString> onizlemeler; // absolute path → preview made already (a group send's)
  };
  // Records one outgoing item per existing file and offers them to the peer; the number
  // of records stored (0 before start-up, for no file, or a cancelled Wi-Fi question).
  QCoro::Task<int> gonder(QString cihazId, QStringList dosyalar, GonderimSecenekleri secenekler);
  QCoro::Task<int> gonder(QString cihazId, QStringList dosyalar) {
    return gonder(std::move(cihazId), std::move(dosyalar), GonderimSecenekleri{});
  }
  // The tiny preview of an item: Base64 of a JPEG 32 pixels wide, blurred (Gaussian,
  // radius 2) and encoded at quality 45, from the thumbnail when it exists, else from an
  // image itself; "" otherwise. Made on a worker.
  static QCoro::Task<QString> onizlemeUret(QString yol, QString kucukResimYolu, QString ogeTuru);
  // The user asks for offered records (incoming, waiting) of the peer; false when none
  // was asked for.
  QCoro::Task<bool> indir(QString cihazId, QStringList ids);
  // The user declines offered records; the number declined.
  QCoro::Task<int> reddet(QString cihazId, QStringList ids);
  // Offers the expired or failed records of one batch again as a new batch; the old
  // records go only once the new ones are stored. The number of new records.
  QCoro::Task<int> tekrarGonder(QString cihazId, QString grupId);
  static constexpr int kEsBasinaAktarim = 4;
  static constexpr qint64 kAktarimAraligiMs = 400;
  static constexpr qint64 kYenidenSunmaMs = 120'000;
  static constexpr qint64 kBosAlanPayi = 256LL << 20;

  // ---- Reactions and deletions ----
  struct IfadeSecenekleri {
    QString ifadeKodu; // a reaction code "if_01" … "if_24"
    QString emojiler;  // or free emoji text (at most 64 UTF-16 units, no letter or digit)
    QString kumeId;
    std::optional<QString> grupIdOrtak;
  };
  // Records and sends one reaction; false (nothing recorded) for content every receiver
  // would drop.
  QCoro::Task<bool> ifadeGonder(QString cihazId, IfadeSecenekleri secenekler);
  // Deletes records for this user (`herIkisi`: the outgoing ones for the peer too).
  QCoro::Task<void> sil(QString cihazId, QStringList ids, bool herIkisi = false);
  QCoro::Task<void> silGrup(std::vector<IletisimKaydi> kayitlar, bool herIkisi);

  // ---- Folders of received files ----
  // {root}: `eslesme_klasoru` when set, else gelenDosyaKlasoruYolu().
  QString gelenKoku() const;
  // The peer's folder under {root} (absolute, "/"-joined); cleaned of separators,
  // control characters and dot names, at most 200 UTF-8 bytes; a folder that already
  // belongs to another device is not taken ("{name} ({short8})").
  QCoro::Task<QString> esKlasoru(QString cihazId);
  // "{year}/{MM}-{month}/{DD}-{weekday}" of a local date-time.
  static QString tarihAgaci(const QDateTime &yerel);

  // ---- Conversation files ({peer folder}/.iletisim.json) ----
  static constexpr qint64 kYazmaGecikmesiMs = 4'000;
  static constexpr qint64 kSohbetDosyasiSiniri = 64LL << 20;
  // Whether this run's restore ended well (until then no conversation file is written).
  bool geriYuklemeBittiMi() const { return geriYuklemeBitti_; }
  // Imports one decoded conversation file: records whose ids are not stored yet, in-
  // progress ones as `suresi_doldu`; a path is kept only when it is a local item's
  // (outgoing) or lies under {root} (incoming). The number of records imported.
  QCoro::Task<int> iceAktar(QJsonObject dosya);
  // Moves received files (incoming item records not moved yet, files under {root}) into
  // the gallery folders: "{target}/{date tree}/({label}) {name}", never over a file; the
  // target is made a watched folder unless one holds it. The number of files moved.
  QCoro::Task<int> galeriyeTasi(QStringList ids);

  // ---- Read marks (conversation key: a peer's device id, or a group's id) ----
  // The key's mark in ms, else the base; before the marks are loaded the start of the
  // year 9999, so that nothing counts as unread.
  qint64 okunduMs(const QString &anahtar) const;
  bool okunduYukluMu() const { return okunduTaban_ != 0; }
  static qint64 yuklenmemisOkunduMs();
  // Marks the conversation read up to now (nothing before the marks are loaded).
  QCoro::Task<void> okunduIsaretle(QString anahtar);

  // ---- Album invitations (iletisim_albumleri.cpp) ----
  // Invites a peer to view an album: the owner's record (`gonderiliyor`, resent by every
  // pass until acknowledged) and `iletisim_album_davet`. Nothing before the start.
  QCoro::Task<void> albumDavetGonder(QString cihazId, QString albumAdi, qint64 albumId, qint64 toplamBoyut,
                                     QString kapakYolu, qint64 ogeSayisi);
  // The invited side answers a waiting invitation; only the first answer counts.
  QCoro::Task<void> albumYanitla(IletisimKaydi kayit, bool kabul);
  // Either side closes the share (the owner withdraws the permission).
  QCoro::Task<void> albumPaylasiminiKapat(IletisimKaydi kayit);
  // A settings screen has written `yok` for (peer, album): the open invitations of that
  // album to that peer are closed with one message.
  QCoro::Task<void> albumIzniKapandi(QString cihazId, qint64 albumId);
  // An album's invitation is stored cut to this many UTF-16 units (at a grapheme boundary).
  static constexpr qsizetype kAlbumAdiSiniri = 120;
  static QString albumAdiKes(const QString &ad);

  // ---- Pairing requests (iletisim_eslesmeleri.cpp) ----
  // Accepting a request: answers the server and stores the paired device; false when the
  // answer could not go out. Unset: an acceptance changes nothing.
  std::function<QCoro::Task<bool>(GelenEslesmeIstegi, QString ad)> eslesmeIstegiKabul;
  // Refusing a request at the server, and withdrawing an own request; unset: local only.
  std::function<void(QString eslesmeId)> eslesmeReddet;
  std::function<void(QString hedefCihazId)> eslesmeGeriCekKancasi;
  // An incoming request's record ("eslesme_{id}", `bekliyor`); true when it is new. A
  // cancel by the requester closes a waiting one.
  QCoro::Task<bool> eslesmeIstegiKaydet(GelenEslesmeIstegi istek, QString gorunenAd);
  QCoro::Task<void> eslesmeIptalGeldi(QString eslesmeId);
  static QString eslesmeKayitId(const QString &eslesmeId) { return QStringLiteral("eslesme_") + eslesmeId; }
  static std::optional<GelenEslesmeIstegi> eslesmeIstegiCoz(const IletisimKaydi &kayit);
  // `karar`: "kabul", "red" or "engelle". An acceptance whose answer could not go out
  // leaves the record `bekliyor` and returns false.
  QCoro::Task<bool> eslesmeYanitla(IletisimKaydi kayit, QString karar);
  QCoro::Task<void> gidenEslesmeKaydet(QString hedefCihazId, QString gorunenAd, QString kategori);
  QCoro::Task<void> gidenEslesmeSonucu(QString hedefCihazId, QString sonuc);
  static QString gidenEslesmeId(const QString &hedefCihazId) { return QStringLiteral("eslesme_giden_") + hedefCihazId; }
  QCoro::Task<void> gidenEslesmeGeriCek(IletisimKaydi kayit);

  // The pass of one peer: its pending outgoing records offered (only while connected and
  // the peer is trusted now), then its wanted downloads asked for. It runs 8 s after start,
  // at every 45 s tick, when Wi-Fi or Ethernet comes, when the server reports the peer
  // online, after a send and when a group invitation is made; one per peer at a time, one
  // asked for meanwhile running once more after it.
  QCoro::Task<void> esIcinBekleyenleriIsle(QString cihazId);

  // The router of one relayed signal, as the listener calls it (tests hand it literal
  // frames).
  QCoro::Task<void> sinyalIsle(WebrtcSinyal sinyal);
  // A change of a conversation (a peer's or a group's): the change counter moves, and a
  // peer conversation's file is written 4 s after its last change.
  void degisti(const QString &anahtar);
  // This device's identity as peers are told it (name, handle, account; "" when unset).
  iletisim::Kimlik benimKimlik() const;
  // The pace that conversation and group sends share.
  SinyalTemposu *temposu() const { return tempo_.get(); }

private:
  // The signal gate's view of the sender's row.
  QCoro::Task<void> teklifGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir);
  QCoro::Task<void> durumUygula(QString cihazId, QStringList ids, QString durum, bool yalnizGiden, bool yalnizOge);
  // Downloads and transfers (iletisim_aktarimlari.cpp).
  QCoro::Task<std::optional<QString>> kabulKancasi(DosyaTeklifi teklif);
  QCoro::Task<void> indirIstegiGeldi(QString gonderen, QStringList ids);
  QCoro::Task<void> siradakileriBaslat(QString es);
  QCoro::Task<bool> aktarimBaslat(QString es, QString id);
  void transferBitti(const TransferTamamlandi &sonuc);
  QCoro::Task<void> gelenBitti(TransferTamamlandi sonuc, QString id);
  void indirmeIlerledi(const TransferIlerleme &ilerleme);
  void indirmeBitti(const QString &id, bool basarili);
  void indirmeBildirimiGuncelle() {}
  bool sunulabilirMi(const QString &id) const;
  void aktarimlariBagla();
  qint64 bosAlan(const QString &klasor) const;
  // Conversation files (iletisim_dosyalari.cpp).
  void yazmayiZamanla(const QString &cihazId);
  QCoro::Task<void> jsonYaz(QString cihazId);
  QCoro::Task<void> geriYukleGerekirse();
  QCoro::Task<void> eskiAlinanlariAktarGerekirse();
  QCoro::Task<void> hedefTaranmiyorsaEkle(QString hedef, QString tur);
  // Reactions and deletions (iletisim_ifadeleri.cpp).
  QCoro::Task<void> ifadeGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir);
  QCoro::Task<void> ifadeAktar(QString gonderen, QString kumeId, QJsonObject veri, QStringList hedefler);
  QCoro::Task<void> karsiSildi(QString gonderen, QStringList ids);
  QCoro::Task<void> silindiIsaretle(QStringList ids);
  // `iletisim_sil` of `ids` to `es` (nothing for none).
  QCoro::Task<void> silMesajiGonder(QString es, QStringList ids);
  // Album invitations (iletisim_albumleri.cpp).
  void albumDavetiYolla(const QString &cihazId, const IletisimKaydi &kayit);
  QCoro::Task<void> albumDavetiGeldi(QString gonderen, QJsonObject veri, std::optional<Cihaz> satir);
  QCoro::Task<void> albumYanitiGeldi(QString gonderen, QString id, bool kabul);
  QCoro::Task<void> albumKapatGeldi(QString gonderen, QStringList ids);
  QCoro::Task<void> albumIzni(QString cihazId, std::optional<qint64> albumId, bool ver);
  // The passes.
  QCoro::Task<void> tumBekleyenleriIsle();
  QCoro::Task<void> teklifleriGonder(QString cihazId);
  QCoro::Task<void> indirmeIste(QString cihazId);
  QCoro::Task<void> askidaKalanlariSifirla();
  QCoro::Task<void> sureAsiminiUygula();
  void zamanlayicilariKur();
  // Identity.
  QCoro::Task<void> kimlikKaydet(QString cihazId, iletisim::Kimlik kimlik, bool eslesik);
  QCoro::Task<void> kaynakCihazlariGuncelle(std::vector<Cihaz> cihazlar);
  static bool esliMi(const std::optional<Cihaz> &cihaz);
  bool engelliMi(const QString &cihazId, const std::optional<Cihaz> &cihaz) const;
  QCoro::Task<bool> mesajGonder(QString hedef, QJsonObject veri, bool tekrarlanir);
  QCoro::Task<bool> wifiVar();
  qint64 yeniMikro();
  QCoro::Task<void> okunduYukle();

  // A relayed signal heard: judged now, or kept until the start (at most 256).
  void sinyalDuydu(const WebrtcSinyal &sinyal);

  IletisimBagimliliklari b_;
  std::unique_ptr<IletisimGrupArayuzu> bosGrup_;
  IletisimGrupArayuzu *grup_ = nullptr;
  std::unique_ptr<SinyalTemposu> tempo_;
  bool basladi_ = false;
  std::vector<Abonelik> abonelikler_;
  // Signals that came between the service's making and its start (the signalling
  // client connects before the conversations start).
  Abonelik sinyalAboneligi_;
  std::vector<WebrtcSinyal> erkenSinyaller_;
  std::unique_ptr<Zamanlayici> pasZamanlayici_, ilkPas_;
  Gozlenebilir<qint64> degisimSayaci_{0};
  Gozlenebilir<QHash<QString, double>> indirmeIlerlemesi_;
  // Running incoming conversation transfers: transfer id → record id.
  QHash<QString, QString> gelenTransferler_;
  // Read marks and their base (0 until loaded).
  QHash<QString, qint64> okunduZamanlari_;
  qint64 okunduTaban_ = 0;
  // Per-peer passes running, with whether another was asked for meanwhile.
  QHash<QString, bool> surenPaslar_;
  // The source-device fields last written per device (changed rows only).
  QHash<QString, std::tuple<QString, QString, QString, QString, QString>> kaynakSon_;
  qint64 sonMikro_ = 0;
  // Outgoing transfers: transfer id → (record id, peer); record ids whose transfer was
  // started → -1 while it runs, else when it ended (served again 120 s later); per peer
  // the transfers running and the newest request's rest.
  QHash<QString, std::pair<QString, QString>> gidenTransferler_;
  QHash<QString, qint64> gonderilenler_;
  QHash<QString, int> akanlar_;
  QHash<QString, QStringList> siralar_;
  QHash<QString, bool> baslatanlar_;
  // Downloads: record id → (bytes received, total); bytes of those finished.
  QHash<QString, std::pair<qint64, qint64>> indirmeBaytlari_;
  qint64 bitenAlinan_ = 0, bitenToplam_ = 0;
  QString sonIndirenEs_;
  qint64 sonIlerlemeBildirimi_ = 0;
  // Conversation files: the pending 4 s timer per peer, the writers running (with
  // whether another write was asked for meanwhile), the peers that waited for the
  // restore.
  std::map<QString, std::unique_ptr<Zamanlayici>> yazmaZamanlayicilari_;
  QHash<QString, bool> yazanlar_;
  QSet<QString> restoreBekleyenler_;
  bool geriYuklemeBitti_ = false;
  // Pairing requests being answered (one answer at a time per request).
  QSet<QString> yanitlananEslesmeler_;
};

} // namespace kavilo
