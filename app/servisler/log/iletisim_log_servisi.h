#pragma once

// The access log: per device and kind of activity, what peers did with this device's
// media and what this device did with theirs or its own (files served for backup, items
// opened, indexes handed out, files received, scans, previews, deletions, pairings), and
// two byte counters, one for traffic on Wi-Fi or Ethernet and one for any other
// connection.
//
// One process-wide service, `IletisimLogServisi::instance`. Its state is held in
// observable values the access-history screen follows, and saved to
// "iletisim_loglari.json" in the application-support folder (owner-only, written
// atomically: a reader or a crash sees the old file or the new one, never a mix). Saves
// are debounced: one write 2 s after the last change. Records older than 3 days leave at
// load and when a record is added; at most 400 are kept. Like activities of one device
// arriving within 5 s of each other merge into one record.
//
// Every operation loads the file first (once per process; callers arriving during the
// load wait for it), so nothing added during start-up is lost. Timers come from saat().
// UI thread only.
//
// Writers: the transfer queue, the transfer progress, the LAN sync server (an index
// handed out: `ekle(peer name, LogTur::meta, LogYon::gonder, {.ogeSayisi = 0})`), the
// media server, the backup client, and the indexer through start-up's hook
// (`indeksEtkinligiEkle`).

#include "cekirdek/akis.h"
#include "servisler/log/iletisim_log_kaydi.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Zamanlayici;
struct IndeksEtkinligi;

// The options of one addition.
struct IletisimLogEklemesi {
  qint64 boyut = 0;
  QList<ErisimDetay> detaylar;
  qint64 ogeSayisi = 1;
  // Whether `boyut` also goes into a byte counter (writers counting their bytes on their
  // own pass false).
  bool sayacaYaz = true;
};

class IletisimLogServisi {
public:
  static constexpr qint64 kBirlesmeMs = 5000;
  static constexpr qint64 kTazelikMs = 3LL * 24 * 3600 * 1000;
  static constexpr int kEnCokKayit = 400;
  static constexpr qint64 kKayitGecikmesiMs = 2000;
  static inline const QString kDosyaAdi = QStringLiteral("iletisim_loglari.json");

  // The one service of the program; its file is resolved in the support folder at load.
  static IletisimLogServisi &instance;

  // A service over the file at `dosyaYolu` (tests); empty: the support folder's file.
  explicit IletisimLogServisi(QString dosyaYolu = {});
  ~IletisimLogServisi();
  IletisimLogServisi(const IletisimLogServisi &) = delete;
  IletisimLogServisi &operator=(const IletisimLogServisi &) = delete;

  using Ekleme = IletisimLogEklemesi;

  // Loads the file once per process; later calls wait for that load.
  QCoro::Task<void> yukle();
  // Adds a record, or merges into the newest like record of the last 5 s.
  QCoro::Task<void> ekle(QString cihazAd, LogTur tur, LogYon yon, Ekleme e = {});
  // Adds `bayt` to one counter: `wifi` picks it, nothing: the current connection does.
  QCoro::Task<void> baytEkle(qint64 bayt, std::optional<bool> wifi = std::nullopt);
  // The user's reload: loads if not loaded, writes the file at once (a pending save
  // included), reads it again and publishes what it holds.
  QCoro::Task<void> yenile();

  // The indexer's report ("tarama", "imza", "onizleme") as a local record of KAVILO;
  // the date tree's ("kategorize") under the folder's name with its bytes, which no
  // traffic counter takes.
  // Starts the addition without waiting.
  void indeksEtkinligiEkle(const IndeksEtkinligi &e);

  const Gozlenebilir<QList<IletisimLogKaydi>> &kayitlar() const { return kayitlar_; }
  const Gozlenebilir<qint64> &mobilBayt() const { return mobilBayt_; }
  const Gozlenebilir<qint64> &wifiBayt() const { return wifiBayt_; }

  // The file the log is saved to; empty before the load resolved it or without a
  // support folder.
  QString dosya() const { return dosya_; }
  // Completed file writes (tests).
  int yazimSayisi() const { return yazimSayisi_; }
  // Completes when no write is pending or running (tests and the reload).
  QCoro::Task<void> yazimlarBitsin();
  // Writes a pending or running save at once, on this thread (the application's quit and
  // the destructor): what was added in the last 2 s is not lost. False when a write failed.
  bool bekleyeniYaz();

  struct YazimSirasi;

  // The file's bytes for the given state (the form described in iletisim_log_kaydi.h).
  static QByteArray dosyaMetni(qint64 mobil, qint64 wifi, const QList<IletisimLogKaydi> &kayitlar);

private:
  struct Bekleyenler;
  QCoro::Task<void> yukleGovde();
  QCoro::Task<void> dosyayiOku();
  void kaydetGecikmeli();
  void kaydet();
  QCoro::Task<void> yaz(QByteArray veri);
  static QCoro::Task<bool> wifiMi();

  QString sabitYol_;
  QString dosya_;
  bool yuklemeBasladi_ = false;
  bool yuklendi_ = false;
  std::unique_ptr<Bekleyenler> yukBekleyenler_;
  std::unique_ptr<Zamanlayici> kayitZamanlayici_;
  bool yaziliyor_ = false;
  bool yeniYazimGerek_ = false;
  std::unique_ptr<Bekleyenler> yazimBekleyenler_;
  int yazimSayisi_ = 0;
  bool kayitBekliyor_ = false;
  bool cikisBagli_ = false;
  // Orders the file's writes across the worker and the quit path: an older state never
  // replaces a newer one.
  std::shared_ptr<YazimSirasi> yazimSirasi_;
  quint64 sonSira_ = 0;
  Gozlenebilir<QList<IletisimLogKaydi>> kayitlar_;
  // The names and actions of the details of the entry merged into last: a merge into it
  // (a backup pass makes thousands in a row) adds a detail in constant time instead of
  // searching all before it. Dropped when the entries are read from the file, rebuilt
  // when another entry is merged into or the entry's detail count is not its own.
  struct DetayDizini {
    QString kayitId;
    qsizetype adet = -1;
    QSet<std::pair<QString, QString>> anahtarlar;
  };
  DetayDizini detayDizini_;
  Gozlenebilir<qint64> mobilBayt_{0};
  Gozlenebilir<qint64> wifiBayt_{0};
  // Cleared by the destructor; coroutines resumed after it touch nothing (tests).
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
