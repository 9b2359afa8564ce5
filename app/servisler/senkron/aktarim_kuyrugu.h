#pragma once

// The transfer queue: the one in-memory list of transfers the user sees in the transfer
// panel and the access history. It holds
//   - jobs this device runs itself, one at a time: a device's gallery information (its
//     index, `metaveri`), thumbnails, then its files (`dosya`); waiting jobs run by kind
//     (metaveri, thumbnail, dosya), and in list order within a kind;
//   - rows that only mirror transfers other code runs: a peer fetching from this device
//     (`gonderIlerleme`) and the single bulk file send over the internet
//     (`topluGonderimGuncelle`). They never run work.
// Nothing is persisted; the queue is empty at every start.
//
// A job is a plain mutable object shared by reference between the queue, the views and
// its own work. The work updates `tamam`, `toplam`, `ilerleme` and `dosyaAdi` directly
// (the queue does not republish for that) and cancels itself cooperatively: before each
// file it tests `iptalMi()` and returns early when the job was paused, held or stopped.
// A job whose work makes no progress (tamam, ilerleme) for 90 s is failed ("ilerleme
// yok"); the work is not interrupted and may run on, but the device's next job waits
// until it has returned. A finished job writes one access-log entry and leaves the list
// 450 ms later; send rows complete 5 s after their last call and leave 500 ms later.
//
// The sync code uses it like this:
//   - an index pull of a device, with progress:
//       auto is = AktarimKuyrugu::isYap(cihazId, AktarimTuru::metaveri, AktarimYonu::indir,
//                                       ad + " · " + AppL10n::t("aktarim_galeri_bilgileri"), work);
//       AktarimKuyrugu::ornek.ekle(is);
//     where `work(is)` sets is->toplam / is->tamam as entries are merged (tamam > 0 makes
//     the access-log entry), or `cihazYedekle(ad, cihazId, fileWork, indexWork)` for the
//     two jobs of a backup;
//   - a peer pulling this device's index or files:
//       AktarimKuyrugu::ornek.gonderIlerleme(cihazId, peerName, {.bilgi = true})
//     for an answer that moves no file, and {.dosyaAdi = name, .tamam = n, .toplam = m,
//     .yedek = true} for each file served;
//   - pause, hold until Wi-Fi and stop: hepsiniDuraklat, hepsiniWifiBekle, hepsiniDurdur.
//
// Timers and deadlines come from saat(). An error escaping a timer callback or a
// listener is logged and the queue carries on. UI thread only.

#include "cekirdek/akis.h"

#include <QHash>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kavilo {

class AgOkuyucu;
class IletisimLogServisi;
class Zamanlayici;

// Kind of a job; the order is the queue's priority (a lower one runs first).
enum class AktarimTuru {
  metaveri = 0,
  thumbnail = 1,
  dosya = 2,
};
enum class AktarimYonu {
  gonder, // this device sends
  indir,  // this device receives
};
enum class AktarimDurum {
  bekliyor,
  calisiyor,
  tamamlandi,
  hata,
  duraklatildi,
  wifiBekliyor,
};

struct AktarimIsi;
using AktarimIsiPtr = std::shared_ptr<AktarimIsi>;
// The work of a job; it gets its own job (kept alive for as long as the work runs).
using AktarimCalismasi = std::function<QCoro::Task<void>(AktarimIsiPtr)>;

struct AktarimIsi {
  QString id; // the device id for a device's jobs and send rows; "" for the bulk row
  AktarimTuru tur = AktarimTuru::dosya;
  AktarimYonu yon = AktarimYonu::indir;
  QString baslik;       // the part before the first "·" names the device in the access log
  double ilerleme = -1; // 0..1; -1 when not measurable
  qint64 tamam = 0;
  qint64 toplam = 0; // 0 while not known
  AktarimDurum durum = AktarimDurum::bekliyor;
  QString dosyaAdi;
  bool yedek = false;        // the send serves a peer's backup
  bool bilgi = false;        // information only: the row counts requests, not files
  AktarimCalismasi calistir; // empty for the mirror rows

  // Finished: done or failed.
  bool bittiMi() const { return durum == AktarimDurum::tamamlandi || durum == AktarimDurum::hata; }
  // The work's cancel test: true once the job is no longer running (paused, held,
  // stopped, failed by the stall guard).
  bool iptalMi() const { return durum != AktarimDurum::calisiyor; }
};

// The error a stalled job ends with: no progress for `sureMs`.
struct AktarimZamanAsimi : std::runtime_error {
  explicit AktarimZamanAsimi(qint64 ms) : std::runtime_error("ilerleme yok"), sureMs(ms) {}
  qint64 sureMs;
};

// The published job list: a copy of the list, and a count that grows with every
// publication (so listeners hear every change, also of a job's state alone).
struct AktarimIsleri {
  QList<AktarimIsiPtr> liste;
  quint64 surum = 0;
  bool operator==(const AktarimIsleri &) const = default;
};

// One call's news of an outgoing send (AktarimKuyrugu::gonderIlerleme).
struct AktarimGonderimi {
  bool bilgi = false; // an answer that moves no file (an index, a listing)
  QString dosyaAdi;
  qint64 tamam = 0;
  qint64 toplam = 0;
  bool yedek = false; // the file serves the peer's backup
};

class AktarimKuyrugu {
public:
  static constexpr qint64 kTakilmaMs = 90'000;
  static constexpr qint64 kTakilmaDenetimMs = 10'000;
  static constexpr qint64 kKaldirmaMs = 450;
  static constexpr qint64 kGonderBitisMs = 5'000;
  static constexpr qint64 kSatirKaldirmaMs = 500;

  // The queue of the program. Its access-log entries go to IletisimLogServisi::instance.
  static AktarimKuyrugu &ornek;

  // A queue of its own (tests); `log` null writes no access-log entries.
  explicit AktarimKuyrugu(IletisimLogServisi *log);
  ~AktarimKuyrugu();
  AktarimKuyrugu(const AktarimKuyrugu &) = delete;
  AktarimKuyrugu &operator=(const AktarimKuyrugu &) = delete;

  // A new waiting job.
  static AktarimIsiPtr isYap(QString id, AktarimTuru tur, AktarimYonu yon, QString baslik, AktarimCalismasi calistir);

  // Listens to connectivity once (a second call does nothing): held jobs resume when
  // Wi-Fi or Ethernet comes back. `okuyucu` null: the platform's reader.
  void baslat(std::shared_ptr<AgOkuyucu> okuyucu = nullptr);

  // Inserts the job before the first unfinished job of a later kind (else at the end),
  // publishes and starts the loop when idle.
  void ekle(AktarimIsiPtr is);
  // The two jobs of a device backup: the gallery information ("<baslik> · " + the text of
  // "aktarim_galeri_bilgileri") and then the files; each only when the device has no
  // unfinished job of that kind.
  void cihazYedekle(const QString &baslik, const QString &cihazId, AktarimCalismasi dosyaIsi,
                    AktarimCalismasi bilgiIsi);

  using Gonderim = AktarimGonderimi;
  // Creates or updates the row of an outgoing send under `anahtar` (a device id). With
  // `toplam` > 0 it shows tamam/toplam; otherwise each call counts one more file unless
  // `bilgi`. The row completes 5 s after the last call.
  void gonderIlerleme(const QString &anahtar, const QString &baslik, Gonderim g = {});
  // The single bulk-send row: made, updated, or completed when `bitti`, `toplam` < 1 or
  // `tamam` >= `toplam`.
  void topluGonderimGuncelle(std::optional<double> oran, bool bitti, qint64 tamam, qint64 toplam);

  // Pauses every unfinished job (the running one too).
  void hepsiniDuraklat();
  // With Wi-Fi or Ethernet: paused and held jobs wait again and the loop starts; else
  // every unfinished job is held until Wi-Fi.
  QCoro::Task<void> hepsiniWifiBekle();
  // Stops everything: the list ends up empty (a running work ends at its cancel test).
  void hepsiniDurdur();

  const Gozlenebilir<AktarimIsleri> &isler() const { return isler_; }
  bool calisiyor() const { return donguCalisiyor_; }
  // Works of the job id still running (the current job's, and any given up on by the
  // stall guard that have not returned yet).
  int surenIsSayisi(const QString &id) const { return surenIsler_.value(id); }

private:
  struct ProgramKuyrugu {};
  // The program's queue: its log is IletisimLogServisi::instance, looked up at use (the
  // two are made at static initialisation, in no fixed order).
  explicit AktarimKuyrugu(ProgramKuyrugu);
  IletisimLogServisi *log() const;
  struct Bitis;
  void yayinla();
  void donguyuBaslat();
  QCoro::Task<void> dongu();
  AktarimIsiPtr siradaki() const;
  QCoro::Task<void> takilmaKoruyla(AktarimIsiPtr is);
  void gunlukle(const AktarimIsi &is);
  void kaldir(const AktarimIsiPtr &is);
  void sonraKaldir(AktarimIsiPtr is, qint64 ms);
  void zamanlayiciCalistir(const char *ne, const std::function<void()> &f);
  void wifiGeldi();
  void isBitti(const QString &id);
  static QCoro::Task<void> isiCalistir(AktarimKuyrugu *k, AktarimIsiPtr is, std::shared_ptr<Bitis> bitis,
                                       std::shared_ptr<bool> canli);

  IletisimLogServisi *log_ = nullptr;
  bool programLogu_ = false;
  QList<AktarimIsiPtr> liste_;
  Gozlenebilir<AktarimIsleri> isler_;
  bool donguCalisiyor_ = false;
  bool baslatildi_ = false;
  std::shared_ptr<AgOkuyucu> okuyucu_;
  Abonelik baglantiAboneligi_;
  QHash<QString, AktarimIsiPtr> gonderSatirlari_;
  QHash<QString, std::shared_ptr<Zamanlayici>> gonderZamanlayicilari_;
  AktarimIsiPtr topluSatir_;
  // Removal timers waiting to fire (each frees itself).
  QList<std::shared_ptr<Zamanlayici>> kaldirmalar_;
  QHash<QString, int> surenIsler_;
  quint64 surum_ = 0;
  std::shared_ptr<bool> canli_ = std::make_shared<bool>(true);
};

} // namespace kavilo
