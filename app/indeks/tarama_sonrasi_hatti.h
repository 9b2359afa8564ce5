#pragma once

// The post-scan pipeline of the indexer: signatures (missing ones, and those whose size
// no longer matches the row's, as when a file was signed while it was still being
// copied), the after-scan hook, the thumbnail queue with its workers, thumbnails of
// backed-up items and documents, durations, media facts, the first-pass record, the
// summary and the hand-over of changed folders.
//
// One object is one life of the pipeline: its queue and its stage flags belong to it.
// A forced restart of the indexer cancels the object and puts a new one in its place;
// the cancelled object's coroutines keep it alive (they hold a shared_ptr) until they
// have noticed and returned, and touch nothing shared on their way out. UI thread.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace kavilo {

class IndeksleyiciServisi;
class KucukResimUretici;
class TercihDeposu;
class Veritabani;

// A thumbnail the full scan asks for.
struct ThumbIstegi {
  qint64 boyut = 0;
  QDateTime tarih; // the file's last modification (the queue is worked newest first)
  QString tur;
  QString uuid;
  bool yenile = false; // the size changed: an existing thumbnail is redone
  QString yol;
};

// What the pipeline keeps across its lives (a forced restart keeps it): the folders
// waiting to be handed to the backup trigger, a first-pass record asked for, and the
// items the backed-up-thumbnail and duration stages gave up on.
struct HatHafizasi {
  QSet<QString> yedekBekleyenKlasorler;
  bool ilkGecisIstendi = false;
  QStringList yedekThumbBasarisiz; // insertion order
  QSet<QString> yedekThumbBasarisizKume;
  QSet<QString> sureBasarisiz;
};

class TaramaSonrasiHatti final : public std::enable_shared_from_this<TaramaSonrasiHatti> {
public:
  TaramaSonrasiHatti(IndeksleyiciServisi &servis, Veritabani &db, TercihDeposu &tercihler,
                     KucukResimUretici *kucukResim, HatHafizasi &hafiza);

  // Starts a run (not awaited by the scans): `degisenler` are handed over to the backup
  // trigger at the end when `yedegeVer`; `ilkGecis` asks for the first-pass record. A
  // call while a run works makes that run go round once more.
  QCoro::Task<void> baslat(QSet<QString> degisenler, bool yedegeVer, bool ilkGecis = false);
  // Cancels this life: every stage returns at its next step without touching the queue,
  // the flags or the hooks.
  void iptalEt() { iptal_ = true; }
  bool iptalMi() const { return iptal_; }

  void thumbIstegiEkle(ThumbIstegi istek) { thumbKuyrugu_.push_back(std::move(istek)); }
  const std::deque<ThumbIstegi> &thumbKuyrugu() const { return thumbKuyrugu_; }
  bool calisiyor() const { return calisiyor_; }
  // The run, the thumbnail queue or the backed-up-thumbnail stage works.
  bool mesgul() const { return calisiyor_ || thumbIsleniyor_ || yedekThumbCalisiyor_ || !thumbKuyrugu_.empty(); }
  // Nothing of the pipeline works.
  bool bosta() const { return !mesgul() && !sureCalisiyor_ && !medyaBilgiCalisiyor_; }
  // Forgets the items the backed-up-thumbnail stage gave up on.
  void yedekThumbUretiminiSifirla();

  // Number of workers of the thumbnail queue for a processor count.
  static int thumbIsciSayisi(int islemciSayisi);

private:
  QCoro::Task<void> imzalariTamamla();
  QCoro::Task<void> thumbKuyruguIsle();
  QCoro::Task<void> thumbIscisi(qsizetype ilkUzunluk, int *islenen,
                                QHash<QString, std::pair<qint64, qint64>> *istatistik);
  QCoro::Task<void> yedeklenenThumbnailleriTamamla();
  QCoro::Task<void> sureleriTamamla();
  QCoro::Task<void> medyaBilgileriniTamamla();

  IndeksleyiciServisi &servis_;
  Veritabani &db_;
  TercihDeposu &tercihler_;
  KucukResimUretici *kucukResim_;
  HatHafizasi &hafiza_;

  bool iptal_ = false;
  bool calisiyor_ = false;
  bool tekrarIstendi_ = false;
  std::deque<ThumbIstegi> thumbKuyrugu_;
  bool thumbIsleniyor_ = false;
  bool yedekThumbCalisiyor_ = false;
  bool sureCalisiyor_ = false;
  bool medyaBilgiCalisiyor_ = false;
};

} // namespace kavilo
