#pragma once

// The indexer: turns the media files of the watched folders into item rows and keeps
// them current — the full scan, the quick scan and adding files by path, the post-scan
// pipeline (signatures, the after-scan hook, thumbnails, durations, media facts, the
// first-pass record, the summary and the hand-over of changed folders), the folder
// watchers and the watchdog.
//
// Every flag, epoch, queue and state lives on the UI thread; walks, stat calls,
// signatures, EXIF and MP4 reads run on workers that get and return plain data, so the
// ordering rules hold without locks. Long work is cancelled by epoch: it captures
// `epoch()` when it starts and gives up as soon as the value has moved on; only the
// forced restart moves it, and cancelled work leaves the shared flags to the new run.
//
// Services of other parts of the program that the indexer reports to (preparation
// progress, the activity log, the automatic-backup trigger, the transfer panel) are
// hooks in IndeksleyiciBaglantilari; an unset hook is skipped with one log line.

#include "cekirdek/akis.h"
#include "indeks/dosya_turleri.h"
#include "indeks/tarama_plani.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavilo {

class KlasorIzleyici;
struct KlasorOlayi;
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

// One access detail of an activity-log entry.
struct ErisimDetay {
  QString ad;
  QString bilgi;
  qint64 boyut = 0;
  QString uuid;
  bool operator==(const ErisimDetay &) const = default;
};

// An activity-log entry of the indexer (device label "KAVILO", direction "gonder").
struct IndeksEtkinligi {
  QString tur; // "tarama", "imza" or "onizleme"
  qint64 ogeSayisi = 0;
  QList<ErisimDetay> detaylar;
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
};

// A thumbnail the full scan asks for.
struct ThumbIstegi {
  qint64 boyut = 0;
  QDateTime tarih; // the file's last modification (the queue is worked newest first)
  QString tur;
  QString uuid;
  bool yenile = false; // the size changed: an existing thumbnail is redone
  QString yol;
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
  bool mesgul() const;
  const Gozlenebilir<std::optional<TaramaDurumu>> &durum() const { return durum_; }
  KucukResimUretici *kucukResim() const { return kucukResim_; }
  // Completes (once per installation) when the first complete indexing pass is recorded.
  QCoro::Task<void> ilkGecisTamam();
  bool ilkGecisTamamlandi() const { return ilkGecisTamamlandi_; }
  // The first complete pass has been recorded (on this run or an earlier one).
  static bool ilkGecisYapildi();
  // The cancellation counter.
  static qint64 epoch();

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
  void yedekThumbUretiminiSifirla();

  // ---- Watchers ----
  // Brings the folder watchers in line with the existing active folders; never raises.
  QCoro::Task<void> _izlemeSenkronla();
  QSet<QString> izlenenKlasorler() const { return izlenenKlasorler_; }

  // For tests: the thumbnail queue, and the pipeline's state.
  const std::deque<ThumbIstegi> &thumbKuyrugu() const { return thumbKuyrugu_; }
  bool hatCalisiyor() const { return hatCalisiyor_; }
  // Nothing of the indexer runs (scans, the pipeline and all of its stages).
  bool bosta() const;
  // Starts the post-scan pipeline (not awaited by the scans).
  QCoro::Task<void> _taramaSonrasiHatti(QSet<QString> degisenler, bool yedegeVer, bool ilkGecis = false);
  // Number of workers of the thumbnail queue for a processor count.
  static int thumbIsciSayisi(int islemciSayisi);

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
  // Full scan.
  QCoro::Task<bool> _klasorTara(Klasor klasor, QStringList haricler);
  bool _iptalMi(qint64 yakalanan) const { return yakalanan != epoch_; }
  QCoro::Task<void> _surenTaramayiBekle();
  void _durumYenile();
  void _bekleyenTamTarama();
  // Pipeline stages.
  QCoro::Task<void> _imzaEksikleriniTamamla();
  QCoro::Task<void> _thumbKuyruguIsle();
  QCoro::Task<void> _thumbIscisi(qint64 epoch, qsizetype ilkUzunluk, int *islenen, QHash<QString, std::pair<qint64, qint64>> *istatistik);
  QCoro::Task<void> _yedeklenenThumbnailleriTamamla();
  QCoro::Task<void> _sureEksikleriniTamamla();
  QCoro::Task<void> _medyaBilgiEksikleriniTamamla();
  // Watchers and watchdog.
  QCoro::Task<void> _izlemeleriGuncelle();
  void _izlemeOlayi(const KlasorOlayi &olay);
  void _bekciyiBaslat();
  void _bekciTiki();
  // Hooks.
  void _hazirlikGuncelle(const QString &asama, qint64 yapilan, qint64 toplam, const QString &detay = {});
  void _hazirlikBitti();
  void _etkinlik(IndeksEtkinligi e);
  void _yok(const QString &ne);
  void _okunamayanYaz(const QStringList &yollar);

  static qint64 epoch_;
  static bool ilkGecisYapildi_;

  Veritabani &db_;
  TercihDeposu &tercihler_;
  KucukResimUretici *kucukResim_;
  IndeksleyiciBaglantilari baglantilar_;

  bool taraniyor_ = false;
  int incelenenSayisi_ = 0;
  bool ilkGecisTamamlandi_ = false;
  bool hatCalisiyor_ = false;
  bool hatTekrarIstendi_ = false;
  bool ilkGecisIstendi_ = false;
  QSet<QString> yedekBekleyenKlasorler_;
  std::deque<ThumbIstegi> thumbKuyrugu_;
  bool thumbIsleniyor_ = false;
  bool yedekThumbCalisiyor_ = false;
  bool sureCalisiyor_ = false;
  bool medyaBilgiCalisiyor_ = false;
  QStringList yedekThumbBasarisiz_; // insertion order
  QSet<QString> yedekThumbBasarisizKume_;
  QSet<QString> sureBasarisiz_;
  Gozlenebilir<std::optional<TaramaDurumu>> durum_;
  quint64 durumSirasi_ = 0;
  bool hizliTaraBekliyor_ = false;
  bool hizliTaraBekleyenYedek_ = true;
  bool tamTaramaBekliyor_ = false; // a watcher asked while a scan ran
  std::vector<std::unique_ptr<KlasorIzleyici>> izlemeler_;
  std::vector<Abonelik> izlemeAbonelikleri_;
  QSet<QString> izlenenKlasorler_;
  bool izlemeSenkronCalisiyor_ = false;
  bool izlemeSenkronTekrar_ = false;
  std::unique_ptr<Zamanlayici> izlemeZamanlayici_;
  std::unique_ptr<Zamanlayici> bekci_;
  QSet<QString> yokYazildi_;
  QSet<QString> okunamayanYazildi_;
};

// The indexer of the process (start-up makes it); null until then.
extern IndeksleyiciServisi *indeksleyici;

} // namespace kavilo
