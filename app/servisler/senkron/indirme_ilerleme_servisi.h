#pragma once

// Transfer progress and sync priority: two small process-wide services that the transfer
// code reports to and consults.
//
// IndirmeIlerlemeServisi publishes four observable values (null: nothing to show) that
// the transfer panel and the progress views follow:
// - tamBoyutDurum: the full-size download of one file (bytes received and in all);
// - yedeklemeDurum: the running backup from peers (files done and in all, summed over
//   every device backup under way; the folder name of the latest report);
// - hazirlikDurum: the indexer's preparation work, thinned to a change every 25 items,
//   the start of a stage and its end;
// - thumbnailDurum: remote thumbnail downloads done and started since the counters
//   last emptied; hidden 5 s after the last start or end that left work pending.
// Received bytes go into the access log's Wi-Fi and mobile totals, with the network
// kind tracked from AgBaglantiServisi (absent until its first answer: the log then
// decides by itself).
//
// SenkronOncelikYoneticisi gives interactive work precedence over background backups
// per device: while a device has requests in progress (the viewer shows its item, a
// remote thumbnail loads), a backup from it waits between files, 20 s at most a time.
//
// All members are static; the state lives for the process and is never stored. Timers
// and the time come from saat(). UI thread only.

#include "cekirdek/akis.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace kavilo {

class IletisimLogServisi;

struct TamBoyutDurumu {
  qint64 alinanBayt = 0;
  QString dosyaAdi;
  qint64 toplamBayt = 0;
  bool operator==(const TamBoyutDurumu &) const = default;
};

struct YedeklemeDurumu {
  QString klasorAdi;
  qint64 tamamlanan = 0;
  qint64 toplam = 0;
  bool operator==(const YedeklemeDurumu &) const = default;
};

struct HazirlikDurumu {
  QString asama; // "tarama", "onizleme", "imza", "kategorize"
  QString detay;
  qint64 tamam = 0;
  qint64 toplam = 0;
  bool operator==(const HazirlikDurumu &) const = default;
};

struct ThumbnailDurumu {
  qint64 tamamlanan = 0;
  qint64 toplam = 0;
  bool operator==(const ThumbnailDurumu &) const = default;
};

class IndirmeIlerlemeServisi {
public:
  // An increment of the full-size download at or above this is a restart or a jump,
  // not traffic.
  static constexpr qint64 kSicramaSiniri = 200LL * 1024 * 1024;
  // The fixed estimate of one remote thumbnail's bytes.
  static constexpr qint64 kThumbnailBayt = 14336;
  static constexpr qint64 kThumbnailGizlemeMs = 5000;
  // Preparation progress is published when the done count is a multiple of this.
  static constexpr qint64 kHazirlikAdimi = 25;

  IndirmeIlerlemeServisi() = delete;

  static Gozlenebilir<std::optional<TamBoyutDurumu>> &tamBoyutDurum();
  static Gozlenebilir<std::optional<YedeklemeDurumu>> &yedeklemeDurum();
  static Gozlenebilir<std::optional<HazirlikDurumu>> &hazirlikDurum();
  static Gozlenebilir<std::optional<ThumbnailDurumu>> &thumbnailDurum();

  static void tamBoyutBaslat(const QString &ad);
  // Counts the increment over the last report as traffic (0 < increment < 200 MiB) and
  // publishes (alinan, ad, toplam).
  static void tamBoyutGuncelle(const QString &ad, qint64 alinan, qint64 toplam);
  static void tamBoyutBitti();

  // n files of a device's backup are to come (n > 0); one file is done; n announced
  // files will not come. The run ends (null, counters 0) when done reaches the total.
  static void yedeklemeOturumBaslat(const QString &ad, qint64 n);
  static void yedeklemeDosyaTamam(const QString &ad);
  // n files done at once (a pass that reports a burst of small files together): one
  // publication, the same end as n calls of yedeklemeDosyaTamam.
  static void yedeklemeDosyalariTamam(const QString &ad, qint64 n);
  static void yedeklemeOturumIptal(qint64 n);

  static void hazirlikGuncelle(const QString &asama, qint64 tamam, qint64 toplam, const QString &detay = {});
  static void hazirlikBitti();
  // The largest totals reported for "onizleme" and "kategorize" since the last call;
  // both go back to 0 (the indexer's summary after a preparation pass).
  static std::pair<qint64, qint64> hazirlikOzetiAl();
  static qint64 sonOnizlemeToplami();
  static qint64 sonKategorizeToplami();

  static void thumbnailBaslat();
  // Ended with or without success.
  static void thumbnailBitti();

  // Whether the current connection includes Wi-Fi or Ethernet; absent before the
  // platform's first answer. The first call starts the tracker.
  static std::optional<bool> wifiMi();

  // The access log the byte counts go to (nullptr: IletisimLogServisi::instance).
  static void logAyarla(IletisimLogServisi *log);
  // Tests: every counter and value back to its start, the tracker and the timer gone.
  static void testIcinSifirla();
};

class SenkronOncelikYoneticisi {
public:
  static constexpr qint64 kEnUzunBeklemeMs = 20000;
  static constexpr qint64 kYoklamaMs = 200;

  SenkronOncelikYoneticisi() = delete;

  // One interactive request more or fewer for the device; an empty id is ignored. An
  // unmatched end never leaves a negative or stale entry.
  static void istekBasladi(const QString &cihazId);
  static void istekBitti(const QString &cihazId);
  static bool oncelikliVar(const QString &cihazId);
  // Completes when the device has no requests, or after 20 s at most.
  static QCoro::Task<void> beklemedeyseBekle(QString cihazId);

  // Tests: the number of requests the device holds (0 without an entry), and whether
  // it has an entry at all.
  static int istekSayisi(const QString &cihazId);
  static bool kayitVar(const QString &cihazId);
  static void testIcinSifirla();
};

} // namespace kavilo
