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

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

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

class LanSenkronIstemcisi {
public:
  static constexpr qint64 kIndeksBaglantiMs = 10'000;
  static constexpr qint64 kIndeksOnayMs = 30'000;
  static constexpr qint64 kIndeksYanitMs = 120'000;

  explicit LanSenkronIstemcisi(Veritabani &db, LanIstemciKancalari kancalar = {});

  // Pulls the index of the peer at `ip` (port 34803) into the rows of `cihazId`.
  // `tamZorla`: the whole index, whatever the stored stamp.
  QCoro::Task<QList<YeniOge>> indeksiAl(QString guvenToken, QString ip, QString cihazId, bool tamZorla = false);

  // The longest answer line (default 256 MiB).
  void satirSiniriAyarla(qint64 bayt) { satirSiniri_ = bayt; }

private:
  Veritabani &db_;
  LanIstemciKancalari kancalar_;
  qint64 satirSiniri_;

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
  static constexpr qint64 kCanliBaglantiMs = 3'000;
  static constexpr qint64 kCanliOnayMs = 3'000;

  // Asks the peer to pull this device now. The trigger carries the folders that back up
  // to the device the token names automatically (hook otoKabulKlasorAdlari); no names
  // for a token that names no device. No answer is read.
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
