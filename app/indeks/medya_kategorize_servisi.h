#pragma once

// The date tree of categorised folders: their indexed files are moved, inside the same
// watched folder, into year / month / day folders by capture date (names in
// indeks/tarih_agaci.h); a day of a folder can carry a label that becomes part of its
// day folder's name. This class builds the names, moves items into the tree, parks the
// folders the moves emptied in "(Old)", repairs wrong item dates once per installation,
// renames a day folder when its label changes, stores labels, and applies the labels
// that arrive with a paired device's index. The move is one-way.
//
// No file is ever deleted or replaced: a move takes the next free " (n)" name
// (platform/yazmadan_tasima), a copy across file systems removes only the source it
// copied, and a folder is removed only when it holds no file at any depth. Every row
// keeps naming its file: rows change only after their file moved, and when the row
// write fails the files go back where they were.
//
// Moves run on workers in batches, rows are written one transaction per batch, state
// stays on the UI thread. Sorts run one folder at a time and never beside a scan's walk
// (KlasorKilidi). A forced restart of the indexer (its epoch) stops a sort before the
// next file. UI thread only.

#include "indeks/tarih_agaci.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class Veritabani;
struct Klasor;

// One label as a peer sends it.
struct UzakGunEtiketi {
  QString klasor;          // the peer's folder (the peer sends its last segment)
  QString gun;             // day key, yyyy-MM-dd
  QString etiket;          // the label text
  qint64 guncellemeMs = 0; // the label's last change on the peer, ms since the epoch

  bool operator==(const UzakGunEtiketi &) const = default;
};

// A file moved inside its watched folder, waiting for its row.
struct TasinanOge {
  QString uuid;
  QString eskiYol;   // where it was
  QString yeniYol;   // where it is now
  QString goreliYol; // yeniYol below the watched folder
  QString dosyaAdi;
  qint64 boyut = 0;
};

// Where the time of the last klasoruKategorizeEt went (benchmarks): reading the rows and
// their dates, the workers' moves (a date read from a file for a row without one
// included) and the row writes, in nanoseconds. Row writes run beside later moves, so
// the shares may add up to more than the whole.
struct KategorizeOlcumu {
  qint64 okumaNs = 0;
  qint64 tasimaNs = 0;
  qint64 satirNs = 0;
};

class MedyaKategorizeServisi {
public:
  MedyaKategorizeServisi() = delete;

  // Moves per worker trip, and rows per transaction.
  static constexpr qsizetype kTopluTasima = 256;
  static constexpr qint64 kTopluSatir = 2048;
  // One access-log entry per this many moves, each with at most kEnCokDetay details.
  static constexpr qint64 kLogAdimi = 500;
  static constexpr qsizetype kEnCokDetay = 60;

  // After every scan: klasoruKategorizeEt for each active folder with both
  // `kategorizeEt` and `otomatikSiniflandir`, one after the other.
  static QCoro::Task<void> taramaSonrasiKategorize(Veritabani &db);
  // Sorts the folder's own items (not backups received from a peer, not under an Albums
  // folder of any language, not already in a tree; every kind) into the tree; the
  // number moved. The date is the row's capture date (the indexer resolved it), else
  // olusturmaTarihi. Emptied sub-folders are parked when anything moved and the epoch
  // stayed. Database errors of reads reach the caller.
  static QCoro::Task<qint64> klasoruKategorizeEt(Veritabani &db, Klasor klasor);
  static const KategorizeOlcumu &sonOlcum();
  // The one-off repair of item dates: images and videos of active folders whose stored
  // date differs by 24 hours or more from their file's date (and from the date in their
  // name) get that date, and in a categorised folder the day they now belong to. The
  // number corrected.
  static QCoro::Task<qint64> tarihleriOnar(Veritabani &db);

  // The capture date of a file (CekimTarihi, its modification time as the fallback),
  // or now when the file's status cannot be read.
  static QCoro::Task<QDateTime> olusturmaTarihi(QString yol, QString tur);
  // year / month / labelled day / file name, the label stored for the folder and day.
  static QCoro::Task<QString> hedefGoreliYol(Veritabani &db, QString klasorYolu, QDateTime tarih, QString dosyaAdi);

  // Renames the day folder of `tarih` in `klasorYolu` from its name with `eskiEtiket`
  // to the one with `yeniEtiket` (" (n)" when taken) and rewrites the paths of every
  // row below it; true when it was renamed. A rename that fails changes no row.
  static QCoro::Task<bool> gunKlasorunuYenidenAdlandir(Veritabani &db, std::optional<QString> eskiEtiket,
                                                       QString klasorYolu, QDate tarih, QString yeniEtiket);
  // Stores the label of the folder and day (gunEtiketiKaydet).
  static QCoro::Task<void> gunEtiketiAta(Veritabani &db, QString klasorYolu, QDate tarih, QString etiket);

  // The labels of a paired device's index. Phase 1 stores each under
  // uzakEtiketAnahtari(cihazId, klasorSonAd(klasor)) unless a stored one of that key and
  // day is as new or newer (texts trimmed; an empty folder name, day or label skips the
  // record; an empty label never clears one); its errors reach the caller. Phase 2
  // applies them to the local copy of that device's folders under `eslesmeKlasoru`
  // (the pairing root; empty: skipped): <root>/<device name>/<folder name>, renaming
  // the day folder there and storing the label under that folder. The device name and
  // the folder name must each be one plain path segment, else nothing (or the record)
  // is skipped. Errors of phase 2 end it with one line.
  static QCoro::Task<void> senkronGunEtiketleriniUygula(Veritabani &db, QString cihazId,
                                                        QList<UzakGunEtiketi> etiketler, QString eslesmeKlasoru = {});

  // Parks each direct sub-folder of `klasorYolu` that holds no file at any depth (except
  // "(Old)" and year folders) in "(Old)". A folder whose rename fails has its empty
  // folders removed bottom-up instead, which stops at anything that arrived meanwhile.
  // Never raises.
  static QCoro::Task<void> bosKlasorleriTasi(QString klasorYolu);
  // The same on the calling thread (workers).
  static void bosKlasorleriTasiEszamanli(const QString &klasorYolu);

  // The move of one file into the tree or an album folder, on the calling thread: the
  // target's folders made, the file moved without replacing anything; the final path.
  static std::optional<QString> tasi(const QString &dosya, const QString &hedef, QString *hata = nullptr);
  // Stores the new relative paths of moved files in one transaction; when that fails,
  // every file goes back where it was (one line names the failure) and the answer is
  // false.
  static QCoro::Task<bool> satirlariYaz(Veritabani &db, std::vector<TasinanOge> tasinanlar);
};

namespace kategorize_test {
// Called on a worker with a sub-folder found empty, right before it is parked.
inline std::function<void(const QString &klasor)> parkOncesi;
} // namespace kategorize_test

} // namespace kavilo
