#pragma once

// The indexer: turns the media files of the watched folders into item rows and keeps
// them current — the full scan, the quick scan and adding files by path, the post-scan
// pipeline (signatures, the after-scan hook, thumbnails, durations, media facts, the
// first-pass record, the summary and the hand-over of changed folders), the folder
// watchers and the watchdog.
//
// Every flag, epoch, queue and state lives on the UI thread; walks, stat calls,
// signatures, EXIF and MP4 reads run on workers that get and return plain data, so the
// ordering rules hold without locks. The post-scan pipeline (TaramaSonrasiHatti) and the
// folder watching (KlasorIzleme) are objects of their own. Scans are cancelled by epoch:
// they capture `epoch()` when they start and give up as soon as the value has moved on;
// the forced restart moves it and replaces the pipeline with a new one, so cancelled
// work never leaves a flag behind for the new run.
//
// Services of other parts of the program that the indexer reports to (preparation
// progress, the activity log, the automatic-backup trigger, the transfer panel) are
// hooks in IndeksleyiciBaglantilari; an unset hook is skipped with one log line.

#include "cekirdek/akis.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tarama_plani.h"
#include "indeks/tarama_sonrasi_hatti.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class KlasorIzleme;
class KucukResimUretici;
class TercihDeposu;
class Veritabani;
class Zamanlayici;
struct Klasor;

// The scan state screens follow: present while a scan works through files. Every new
// value differs from the one before (`sira` grows), so that listeners rebuild.
struct TaramaDurumu {
  quint64 sira = 0;
  bool operator==(const TaramaDurumu &) const = default;
};

// An activity of the indexer for the access log (device label "KAVILO", direction
// "gonder"). The access log (servisler/log/iletisim_log_servisi.h) owns the record types; the
// indexer cannot include it (the services include the indexer), so it reports its detail
// lines in this form of the same fields and start-up's hook turns them into ErisimDetay.
struct IndeksEtkinligi {
  struct Detay {
    QString ad;
    QString bilgi;
    qint64 boyut = 0;
    QString uuid;
    bool operator==(const Detay &) const = default;
  };
  QString tur; // "tarama", "imza", "onizleme" or "kategorize"
  qint64 ogeSayisi = 0;
  QList<Detay> detaylar;
  // The date tree's moves are recorded under the folder's name, with their bytes (not
  // counted as traffic); the other kinds under "KAVILO".
  QString ad;
  qint64 boyut = 0;
  bool operator==(const IndeksEtkinligi &) const = default;
};

struct IndeksleyiciBaglantilari {
  // Preparation progress: stage, done, total, detail; and its end.
  std::function<void(const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay)> hazirlikGuncelle;
  std::function<void()> hazirlikBitti;
  // The largest totals of the stages "onizleme" and "kategorize" since the last call,
  // both reset to 0 by the call.
  std::function<std::pair<qint64, qint64>()> hazirlikOzetiAl;
  std::function<void(const IndeksEtkinligi &)> etkinlikEkle;
  // The automatic-backup trigger's change report.
  std::function<void(const QSet<QString> &klasorler)> yedekDegisiklikBildir;
  // An event of the transfer panel (a media event).
  std::function<void(const QString &metin)> aktarimOlayi;
  // Empties the UI's decoded-image cache (after files were added with their thumbnails
  // made again).
  std::function<void()> goruntuOnbellegiTemizle;
};

class IndeksleyiciServisi final : public QObject {
  Q_OBJECT

public:
  // Starts the first-pass check and the watchdog. `kucukResim` may be null (no thumbnail
  // service): then thumbnails and durations are not made and missing ones do not count
  // as changes.
  IndeksleyiciServisi(Veritabani &db, TercihDeposu &tercihler, KucukResimUretici *kucukResim,
                      IndeksleyiciBaglantilari baglantilar = {}, QObject *ebeveyn = nullptr);
  ~IndeksleyiciServisi() override;

  // ---- Shared state ----
  bool taraniyor() const { return taraniyor_; }
  // A scan, the pipeline, the thumbnail queue or the backed-up-thumbnail stage works.
  bool mesgul() const { return taraniyor_ || hat_->mesgul(); }
  const Gozlenebilir<std::optional<TaramaDurumu>> &durum() const { return durum_; }
  KucukResimUretici *kucukResim() const { return kucukResim_; }
  // Completes (once per installation) when the first complete indexing pass is recorded.
  QCoro::Task<void> ilkGecisTamam();
  bool ilkGecisTamamlandi() const { return ilkGecisTamamlandi_; }
  // The first complete pass has been recorded (on this run or an earlier one).
  bool ilkGecisYapildi() const { return ilkGecisYapildi_; }
  // The cancellation counter of the scans; moved by the forced restart only.
  qint64 epoch() const { return epoch_; }
  // The same counter for workers, which may read it at any time.
  std::shared_ptr<const std::atomic<qint64>> epochOkuyucu() const { return epochPaylasimi_; }

  // The after-scan hook, set once by start-up; unset until then.
  static std::function<QCoro::Task<void>()> taramaSonrasiKancasi;

  // ---- Scans ----
  // Scans every active folder; completes when the scan (not the pipeline) is over. Does
  // nothing while a scan runs. Errors of the database are raised.
  QCoro::Task<void> tumunuTara();
  // Cancels all running work, waits 400 ms and runs a full scan.
  QCoro::Task<void> zorlaDurdurVeYenidenBaslat(QString neden);
  // The quick scan: only new, resized and thumbnail-less files; see the .cpp.
  QCoro::Task<void> hizliTara(bool bekle = false, bool otomatikYedekTetikle = true);
  // Indexes the given files at once and returns their rows, in order.
  QCoro::Task<std::vector<Oge>> dosyalariEkle(QStringList yollar, bool yenile = false);
  // Forgets the items the backed-up-thumbnail stage gave up on.
  void yedekThumbUretiminiSifirla() { hat_->yedekThumbUretiminiSifirla(); }

  // ---- Reports (the date tree reports through them too) ----
  void hazirlikGuncelle(const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay = {});
  void etkinlik(IndeksEtkinligi e);

  // ---- Watchers ----
  // Brings the folder watchers in line with the existing active folders; never raises.
  QCoro::Task<void> izlemeSenkronla();
  QSet<QString> izlenenKlasorler() const;
  KlasorIzleme &izleme() { return *izleme_; }

  // ---- Pipeline ----
  // The pipeline of this life (a forced restart puts a new one in place).
  TaramaSonrasiHatti &hat() { return *hat_; }
  const std::deque<ThumbIstegi> &thumbKuyrugu() const { return hat_->thumbKuyrugu(); }
  bool hatCalisiyor() const { return hat_->calisiyor(); }
  // Nothing of the indexer runs (scans, the pipeline and all of its stages).
  bool bosta() const { return !taraniyor_ && hat_->bosta(); }
  // Starts the post-scan pipeline (not awaited by the scans).
  QCoro::Task<void> taramaSonrasiHattiniBaslat(QSet<QString> degisenler, bool yedegeVer, bool ilkGecis = false);
  // Number of workers of the thumbnail queue for a processor count.
  static int thumbIsciSayisi(int islemciSayisi) { return TaramaSonrasiHatti::thumbIsciSayisi(islemciSayisi); }

signals:
  // A full scan was started (by anyone); for tests and diagnostics.
  void tamTaramaBasladi();
  // The pipeline finished a run uncancelled.
  void hatBitti();
  // The running scan ended, whatever its outcome.
  void taramaSona();
  // The first complete pass was recorded.
  void ilkGecisKaydedildi();

private:
  friend class TaramaSonrasiHatti;

  // Full scan of one watched folder: the walk and its plan against the stored rows, the
  // rows written in batches, then the rows of files that are gone marked deleted. The
  // walk begins once `izleyiciler` (the start of the folder watchers) is finished.
  QCoro::Task<bool> klasorTara(Klasor klasor, QStringList haricler, QFuture<void> izleyiciler);
  QCoro::Task<std::optional<KlasorPlani>> yuruVePlanla(QString kok, QStringList haricler, QFuture<void> izleyiciler,
                                                       qint64 ep);
  QCoro::Task<bool> planiYaz(const Klasor &klasor, KlasorPlani &plan, QString etiket, qint64 ep);
  bool iptalMi(qint64 yakalanan) const { return yakalanan != epoch_; }
  QCoro::Task<void> surenTaramayiBekle();
  void durumYenile();
  void bekleyenTamTarama();
  // A watched folder changed (after the watchers' quiet time).
  void izlenenDegisti();
  // Watchdog.
  void bekciyiBaslat();
  void bekciTiki();
  // Hooks.
  void hazirlikBitti();
  void yok(const QString &ne);
  void okunamayanYaz(const QStringList &yollar);
  std::shared_ptr<TaramaSonrasiHatti> yeniHat();

  Veritabani &db_;
  TercihDeposu &tercihler_;
  KucukResimUretici *kucukResim_;
  IndeksleyiciBaglantilari baglantilar_;

  qint64 epoch_ = 0;
  std::shared_ptr<std::atomic<qint64>> epochPaylasimi_ = std::make_shared<std::atomic<qint64>>(0);
  bool ilkGecisYapildi_ = false;
  bool taraniyor_ = false;
  int incelenenSayisi_ = 0;
  bool ilkGecisTamamlandi_ = false;
  HatHafizasi hatHafizasi_;
  std::shared_ptr<TaramaSonrasiHatti> hat_;
  std::unique_ptr<KlasorIzleme> izleme_;
  Gozlenebilir<std::optional<TaramaDurumu>> durum_;
  quint64 durumSirasi_ = 0;
  bool hizliTaraBekliyor_ = false;
  bool hizliTaraBekleyenYedek_ = true;
  bool tamTaramaBekliyor_ = false; // a watcher asked while a scan ran
  std::unique_ptr<Zamanlayici> bekci_;
  QSet<QString> okunamayanYazildi_;
};

// The indexer of the process (start-up makes it); null until then.
extern IndeksleyiciServisi *indeksleyici;

} // namespace kavilo
