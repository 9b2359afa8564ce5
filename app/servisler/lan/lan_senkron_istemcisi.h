#pragma once

// The connecting side of the LAN sync port (TCP 34803): one connection per operation,
// opened with "sync_auth" and closed after the exchange. This part holds the opening
// that every operation shares and the index pull (indeksiAl): the peer's index, whole
// or as changes since the stored stamp, merged into this device's rows for that peer.
//
// A pull writes only rows of the peer: new rows carry its id, rewrites and removals
// name only keys among its stored rows, so an answer that names this device's own keys
// (or another device's) changes nothing of them. Entries whose key is not 32 lowercase
// hexadecimal characters, or whose relative path could leave its folder, are skipped
// one by one (one log line per pull). An "ogeler" element that is not an object, or a
// field of the wrong type, fails the whole pull before anything is written. The stamp
// only rises. The answer line is parsed and the merge planned on a worker.
//
// Never raises: a refusal, time-out or error gives an empty result with one log line
// ("Senkron: auth reddedildi", "Senkron zaman aşımı", "Senkron hata: ..."). Light
// object: make one around the database wherever needed. UI thread only.

#include "veritabani/kayitlar.h"
#include "veritabani/kodlar.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QNetworkAccessManager;

namespace kavilo {

class Veritabani;

// An item that a pull added for the first time (its row as written), with the album name
// the peer gave.
struct YeniOge {
  Oge oge;
  std::optional<QString> albumAdi;
};

// What a pull tells the transfer queue (a running index job). Every member may be left
// empty: it is then skipped. Called on the UI thread.
struct LanIstemciKancalari {
  // The pull of `cihazId` started (connected and approved).
  std::function<void(const QString &cihazId)> indeksBasladi;
  // The answer arrived: `girdi` entries to merge.
  std::function<void(const QString &cihazId, qint64 girdi)> indeksIlerleme;
  // The pull ended: `yeni` new items; `basarili` false for a refusal, time-out or error.
  std::function<void(const QString &cihazId, qint64 yeni, bool basarili)> indeksBitti;
  // The base names of this device's active folders that back up to `cihazId`
  // automatically, which a sync trigger carries. Unset: the trigger carries none
  // (logged once).
  std::function<QCoro::Task<QStringList>(const QString &cihazId)> otoKabulKlasorAdlari;
};

// How dosyaIndir reports and what it tells the peer (lan_dosya_indirme.h).
struct DosyaIndirSecenekleri {
  // Bytes received and the total, on the HTTP road (optional).
  std::function<void(qint64 alinan, qint64 toplam)> ilerleme;
  // Keeps the download out of the full-size progress display.
  bool sessizIlerleme = false;
  // A backup download: the pass's size and this file's place in it go to the peer.
  bool yedek = false;
  qint64 yedekSira = 0;
  qint64 yedekToplam = 0;
  // The device whose backup this is: a file that this item's own copy (that device and
  // this uuid as its source) already holds may be replaced; another row's never.
  QString yedekleyenCihazId;
  // The checked file stays in its temporary (indirmeGeciciYolu of the path returned),
  // unsynced and with its name held, until ertelenenleriYerineKoy puts it in place.
  bool yerineKoymaErtele = false;
  // Passed to the HTTP road (ParalelIndirAyarlari::ortakYonetici).
  QNetworkAccessManager *ortakYonetici = nullptr;
  // The item's row as the caller read it (the backup pass has it): not read again.
  std::optional<Oge> satir;
  // Set by the caller to stop the HTTP road's transfer at its next block.
  std::shared_ptr<bool> durdur;
};

// How a backup pass (LanSenkronIstemcisi::cihazdanYedekle) reports and stops.
struct LanYedekSecenekleri {
  // (files done, files in this pass), at the start and after every file.
  std::function<void(qint64 tamam, qint64 toplam)> ilerleme;
  // True stops the pass before the next file; the files in flight then are dropped.
  std::function<bool()> iptalMi;
  // How many files are in flight at once; 0: LanSenkronIstemcisi::kYedekPenceresi.
  int pencere = 0;
};

class LanSenkronIstemcisi {
public:
  static constexpr qint64 kIndeksBaglantiMs = 10'000;
  static constexpr qint64 kIndeksOnayMs = 30'000;
  static constexpr qint64 kIndeksYanitMs = 120'000;

  explicit LanSenkronIstemcisi(Veritabani &db, LanIstemciKancalari kancalar = {});

  // Pulls the index of the peer at `ip` (port 34803) into the rows of `cihazId`.
  // `tamZorla`: the whole index, whatever the stored stamp.
  QCoro::Task<QList<YeniOge>> indeksiAl(QString guvenToken, QString ip, QString cihazId, bool tamZorla = false);

  // Files and thumbnails (lan_dosya_indirme.cpp). A file comes from the peer's media
  // server, in four ranges from 512 KiB on, else over the sync port ("file_request");
  // both roads write a hidden temporary file beside the target and rename it into place
  // only when complete and verified, under a name that no other row's file holds.
  static constexpr qint64 kDosyaBaglantiMs = 5'000;
  static constexpr qint64 kDosyaOnayMs = 30'000;
  static constexpr qint64 kDosyaSatirMs = 300'000;
  static constexpr qint64 kThumbnailYanitMs = 60'000;
  static constexpr qint64 kTopluThumbnailYanitMs = 90'000;
  // The largest thumbnail taken, alone or from a batch.
  static constexpr qint64 kThumbnailSiniri = 4LL * 1024 * 1024;

  // The file of the peer's item `uuid` into `hedefKlasor`: the path written, or nothing.
  QCoro::Task<std::optional<QString>> dosyaIndir(QString guvenToken, QString hedefKlasor, QString ip, QString uuid,
                                                 DosyaIndirSecenekleri s = {});
  // One thumbnail into "thumbs/uzak/<uuid>.jpg" under the support folder.
  QCoro::Task<bool> thumbnailIndir(QString guvenToken, QString ip, QString uuid);
  // Many in one request; the number written.
  QCoro::Task<qint64> thumbnailleriTopluIndir(QString guvenToken, QString ip, QStringList uuidler);

  // The longest answer line (default 256 MiB).
  void satirSiniriAyarla(qint64 bayt) { satirSiniri_ = bayt; }
  // The media server's port (34804; tests run their own servers).
  void medyaPortuAyarla(quint16 port) { medyaPortu_ = port; }

  // ---- Backup from a device

  using YedekSecenekleri = LanYedekSecenekleri;
  // The files a pass keeps in flight (over the few connections of one HTTP manager), so
  // that no file waits for the one before it to be written. Measured on loopback with
  // bench/lan_yedek.py: see docs/lan.md.
  static constexpr int kYedekPenceresi = 16;
  // One backup pass over the peer: pulls its index, then downloads, newest first, every
  // item it offers for backup that this device does not hold yet into
  // hedefKlasorHesapla(eslesmeKlasoru, cihazAdi, cihazId, the item's folder and relative
  // path), and records each copy as a local row that names the peer (yedekleyenCihazId)
  // and the peer's key (kaynakUuid). A copy is complete when this device's row for it
  // has a file of the item's size, or when the file at the target path is no other row's
  // file, has the item's size and is not older than the item's date minus 2 s. Another
  // row's file is never replaced (the download takes a free name). Download temporaries
  // that a stopped pass left under the device folder are removed first. Returns the
  // number of files copied; 0 at once for an empty or relative `eslesmeKlasoru`.
  QCoro::Task<qint64> cihazdanYedekle(QString eslesmeKlasoru, QString guvenToken, QString ip, QString cihazAdi,
                                      QString cihazId, YedekSecenekleri secenekler = {});
  // How many files a backup pass over the peer would copy now, by the pass's own rules,
  // from the stored index (no pull); 0 on any failure.
  QCoro::Task<qint64> yedekAlinacakSayisi(QString eslesmeKlasoru, QString guvenToken, QString ip, QString cihazAdi,
                                          QString cihazId);
  // Of `uuidler`, those the peer does not hold; an empty set at once for an empty list;
  // none on any failure.
  QCoro::Task<std::optional<QSet<QString>>> yedekEksikleriSorgula(QString guvenToken, QString ip, QStringList uuidler);
  // The same with the question written elsewhere (lan_senkron::ogeVarMi of a non-empty
  // list), maybe still being written: the connection is opened and approved meanwhile.
  // The answer's keys as they came; none on any failure, also when `istek` ends
  // without a result.
  QCoro::Task<std::optional<QSet<QString>>> yedekEksikleriSorgula(QString guvenToken, QString ip,
                                                                  QFuture<QByteArray> istek);
  // The objects of the peer's list of items it holds as synced from this device; empty
  // on any failure.
  QCoro::Task<QList<QJsonObject>> esitlenenOgeleriGetir(QString guvenToken, QString ip);
  // The keys the peer lets this device back up; none on any failure.
  QCoro::Task<std::optional<QSet<QString>>> yedekListesiAl(QString guvenToken, QString ip);

private:
  // What a pass would copy, newest first: the peer's items it offers for backup whose
  // copy this device lacks, each with its target folder. `bayatlariSil`: remove what a
  // stopped pass left first.
  QCoro::Task<std::vector<std::pair<Oge, QString>>> yedekPlani(QString eslesmeKlasoru, QString guvenToken, QString ip,
                                                               QString cihazAdi, QString cihazId, bool bayatlariSil);
  // Writes the local rows of the copies (the peer's row, the file it is copied to) in
  // one transaction and clears the peer rows' backup mark.
  QCoro::Task<void> yerelOgeKayitlariYaz(std::vector<std::pair<Oge, QString>> kopyalar, QString cihazId);
  // One batch of a pass: the downloads left in their temporaries put in place with one
  // sync, then their rows written in one transaction. The number of copies recorded;
  // a failure costs this batch only.
  QCoro::Task<qint64> yedekPartisiniYerlestir(std::vector<std::pair<Oge, QString>> indirilenler, QString cihazId);

  Veritabani &db_;
  LanIstemciKancalari kancalar_;
  qint64 satirSiniri_;
  quint16 medyaPortu_ = 34804;

  // ---- Notices and remote folder settings (lan_bildirim_istemcisi.cpp)
  //
  // Each operation opens a connection of its own, presents the token, sends its lines,
  // reads at most one answer, sends "sync_done" (unless said otherwise) and closes
  // gracefully. A refusal (no "sync_approved" within the approval time) gives the
  // failure value without a log line; an error (no connection, a time-out, a broken
  // line) one line "LanSenkronIstemcisi: <operation> hata: ...". Optional arguments are
  // sent only when given. Operations may overlap, each on its own connection.
public:
  static constexpr qint64 kBildirimBaglantiMs = 5'000;
  static constexpr qint64 kBildirimOnayMs = 10'000;
  static constexpr qint64 kKlasorListesiYanitMs = 10'000;
  static constexpr qint64 kBaglantiListesiYanitMs = 30'000;
  // The longest link list taken (6000 links and their deletion records fit many times).
  static constexpr qint64 kBaglantiListesiSiniri = 64LL * 1024 * 1024;
  static constexpr qint64 kCanliBaglantiMs = 3'000;
  static constexpr qint64 kCanliOnayMs = 3'000;

  // Asks the peer to pull this device now. The trigger carries the folders that back up
  // to the device the token names automatically (hook otoKabulKlasorAdlari); no names
  // for a token that names no device. No answer is read; it ends once the lines have
  // left.
  QCoro::Task<void> senkronTetikleGonder(QString guvenToken, QString ip);
  // Tells the peer that the item `uuid` was deleted here. True when sent.
  QCoro::Task<bool> ogeSilBildir(QString guvenToken, QString ip, QString uuid);
  // The same for every key of `uuidler`, in order on one connection, and waits until the
  // lines have left. True when sent; true at once, without connecting, for none.
  QCoro::Task<bool> ogeleriSilBildir(QString guvenToken, QString ip, QStringList uuidler);
  // Tells the peer the direction this device set for its folder `klasorAdi` (the last
  // component of its path) and, when given, whether it backs it up there automatically.
  QCoro::Task<void> klasorYonBildir(QString guvenToken, QString ip, QString klasorAdi, SenkronTuru yon,
                                    std::optional<bool> otoKabul = std::nullopt);
  // Sets the peer's setting for one of the peer's folders (its "ad" from klasorListesiAl).
  QCoro::Task<void> karsiKlasorYonAyarla(QString guvenToken, QString ip, QString klasorAdi,
                                         std::optional<bool> otomatikYedek = std::nullopt,
                                         std::optional<bool> sadeceWifi = std::nullopt,
                                         std::optional<SenkronTuru> yon = std::nullopt);
  // The peer's folders with their settings for this device, as the peer wrote them;
  // empty on any failure.
  QCoro::Task<QJsonArray> klasorListesiAl(QString guvenToken, QString ip);
  // The peer's saved links, the whole answer; none when the peer refuses ("red": true),
  // answers another kind, or on any failure. `bildir`: ask the peer to switch link sync
  // with this device on first.
  QCoro::Task<std::optional<QJsonObject>> baglantilariAl(bool bildir, QString guvenToken, QString ip);
  // Whether the peer is reachable and still accepts the token: the token alone, 3 s to
  // connect and 3 s for the answer, then the connection is dropped. Logs nothing.
  QCoro::Task<bool> canliMi(QString guvenToken, QString ip);
};

} // namespace kavilo
