#pragma once

// Keeps this device's backup copies of paired devices' items honest, and tells paired
// devices of deletions made here.
//
// A backup copy is a live local row whose `yedekleyenCihazId` names the device it came
// from and whose `kaynakUuid` is the item's key there. A check of one device asks it,
// in one question, which of those keys it no longer has (the gone set) and, in a
// second, which keys it offers for backup (the copies' files are checked meanwhile);
// then it deletes copies whose source is gone
// (unless the folder only receives from that device and the file is still here),
// downloads again copies whose file disappeared, and drops rows of missing files that
// the device no longer offers or that no longer sit where the target-folder rules put
// them. Deletions here go the other way: to every eligible device that syncs the
// item's folder both ways (for a backup copy: only to the device it came from), over
// the LAN or as the relayed signal {"asama":"oge_sil","uuid":…}.
//
// A doubtful answer never deletes a backup:
// - a device that gives no answer to the gone-set question (off the LAN while the
//   internet road is absent, a refused token, a time-out) changes nothing;
// - of the gone set only item keys that were asked count;
// - a mass-delete answer (every asked key, or more than 20 keys and more than half of
//   the asked ones: a peer that lost our pairing, its database or its drive) deletes
//   nothing of it, with one log line; the other rules still apply to the other rows;
// - deleting a copy removes its file only when the file lies inside the pairing root
//   ("eslesme_klasoru", also after resolving links) and no other live row names it;
//   otherwise only the row is marked deleted. A thumbnail goes only from the "thumbs"
//   folder and when no other live row names it.
// Copies whose `kaynakUuid` is empty or not an item key are never asked about,
// deleted, downloaded or counted.
//
// Eligible devices: a pairing that is not broken, a non-empty trust token and a layer
// other than friends. A device's checks start at most once per 180 s (by saat()), never
// two at once. The internet road is used when internet sync has installed it, else
// skipped (logged once). One instance per process (`baslat`). UI thread only.

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class AyarlarServisi;
class KucukResimUretici;
class Veritabani;
struct Oge;

// The internet road to a paired device, as internet sync provides it. Every member may
// be left empty: that road is then absent (logged once).
struct YedekUzlastirmaInterneti {
  // Of `uuidler`, the keys the device no longer has; none when it gave no answer.
  std::function<QCoro::Task<std::optional<QSet<QString>>>(QString cihazId, QString guvenToken, QStringList uuidler)>
      yedekEksikleriSorgula;
  // The keys the device offers for backup; none on any failure.
  std::function<QCoro::Task<std::optional<QSet<QString>>>(QString cihazId, QString guvenToken)> yedekListesiAl;
  // Downloads the device's item `uuid` to `hedef` (a backup download, silent). True
  // when a non-empty file was written.
  std::function<QCoro::Task<bool>(QString cihazId, QString guvenToken, QString uuid, QString hedef)> dosyaIndir;
  // Sends a relayed peer signal (queued by the signalling client while it is down).
  std::function<void(QString cihazId, QJsonObject sinyal)> sinyalGonder;
};

struct YedekUzlastirmaBaglantilari {
  // Where the pairing root is read ("eslesme_klasoru"); nullptr: the global `ayarlar`.
  AyarlarServisi *ayarlar = nullptr;
  // Makes the thumbnail of a file downloaded again; nullptr: none (logged once).
  KucukResimUretici *kucukResim = nullptr;
  YedekUzlastirmaInterneti internet;
  // The peers' media server port (34804; tests run their own).
  quint16 medyaPortu = 34804;
};

class YedekUzlastirmaServisi {
public:
  static constexpr qint64 kYenidenDenetimMs = 180'000;
  static constexpr int kSinyalGrubu = 25;
  static constexpr qint64 kSinyalAraMs = 150;

  // Makes the instance on the first call and returns it; later calls return the same
  // one and ignore their arguments. The database and what `b` names outlive it.
  static YedekUzlastirmaServisi &baslat(Veritabani &db, YedekUzlastirmaBaglantilari b = {});
  // The instance, or nullptr before baslat.
  static YedekUzlastirmaServisi *ornek();

  // Starts the checks of every device, or of `cihazId` alone; returns once they are
  // started (each runs on by itself).
  QCoro::Task<void> denetle(std::optional<QString> cihazId = std::nullopt);
  // Tells the devices concerned that the item was deleted here (not waiting for them).
  QCoro::Task<void> silmeyiYay(Oge oge);
  // The same for many items: one LAN connection per device, or paced signals
  // (150 ms after every 25th).
  QCoro::Task<void> silmeyiYayToplu(std::vector<Oge> ogeler);

  // Internet sync installs its road (or removes it with an empty one).
  void internetAyarla(YedekUzlastirmaInterneti internet);

  // The relayed signal of one deletion: {"asama":"oge_sil","uuid":uuid}.
  static QJsonObject ogeSilSinyali(const QString &uuid);

  // When the last check of the device started (saat() ms); none when never.
  std::optional<qint64> sonBaslangicMs(const QString &cihazId) const;
  // Waits until no check and no delete notice started here is running (tests, exit).
  QCoro::Task<void> bitisiBekle();
  // Tests: drops the instance (call bitisiBekle first).
  static void testIcinSifirla();

  struct Ic;

private:
  YedekUzlastirmaServisi(Veritabani &db, YedekUzlastirmaBaglantilari b);
  std::shared_ptr<Ic> ic_;
};

} // namespace kavilo
