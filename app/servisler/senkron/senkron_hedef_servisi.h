#pragma once

// Backup target folders: where the files received from a paired device land, whether
// this device takes a peer's backups at all, the deletion of items with their files, and
// the localised names of the Albums and Links folders (those and the folder-name rule
// live in indeks/yedek_klasor_adlari).
//
// A peer's files land in <root>/<device name>/<source folder>/<sub-folders>, mirroring
// its tree. Names are cleaned by the Windows rules, since the same names reach Windows
// peers; parts are joined with "/". Each device folder holds the hidden device file
// ".kavilo_cihaz.json" ({"cihazId":…,"ad":…}, compact, in that key order), written
// atomically once per folder and process; a dot name is hidden on this platform, so
// nothing else marks it.
//
// Deleting with files removes only what lies on this device: the file that
// OgeSorgulari::yerelDosyaYolu answers for (a local row's file inside its folder, or a
// cache copy inside the cache folder) and a thumbnail inside the application's "thumbs"
// folder. A peer's row names a path on that peer and never a file here.
//
// The accepted folders of a peer are the preference "gelen_yedek_kabul_" + device id (a
// text list, absent when empty) in the settings store. UI thread only; file work runs
// on the worker pool.

#include "indeks/yedek_klasor_adlari.h" // klasorAdiTemizle, YedekKlasorAdlari

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace kavilo {

class TercihDeposu;
class Veritabani;
struct Oge;

struct HedefKlasorSecenekleri {
  QString altKlasor;        // one fixed sub-folder in place of the source tree
  QString kaynakKlasorYolu; // the peer's watched folder of the item
  QString goreliYol;        // the item's path below that folder, file name included
};

// The last non-blank component of a path split at runs of '/' and '\', trimmed; the
// whole path trimmed when it has none.
QString klasorSonParca(const QString &yol);
// The directory components of a relative path: split at runs of '/' and '\', parts
// trimmed, empty parts and "." and ".." dropped; empty when fewer than two parts are
// left, else every part but the file name, each cleaned with klasorAdiTemizle.
QStringList goreliDizinParcalari(const QString &goreliYol);

namespace hedef_bicim {

inline const QString kBilinmeyenCihaz = QStringLiteral("bilinmeyen-cihaz");
inline const QString kCihazDosyasi = QStringLiteral(".kavilo_cihaz.json");

// The cleaned device name, or "bilinmeyen-cihaz" when that is empty, "." or "..".
QString cihazKlasorAdi(const QString &cihazAdi);
// The target folder without side effects (what hedefKlasorHesapla returns).
QString hedefKlasorYolu(const QString &kok, const QString &cihazAdi, const HedefKlasorSecenekleri &s = {});
// The bytes of the device file: {"cihazId":"<id>","ad":"<name>"}.
QByteArray cihazDosyasiMetni(const QString &cihazId, const QString &ad);

} // namespace hedef_bicim

// The target folder of a peer's item under `kok`. With a device id, the device file is
// written into the device folder (created) in the background, once per folder and
// process; the target folder itself is not created. Empty for a root that is not an
// absolute path (nothing is written then).
QString hedefKlasorHesapla(const QString &kok, const QString &cihazAdi, const QString &cihazId,
                           const HedefKlasorSecenekleri &s = {});
// The device file's write itself: false when the folder was already stamped in this
// process (a failed attempt included) or the write failed.
QCoro::Task<bool> cihazBilgiDosyasiYaz(QString cihazKlasoru, QString cihazId, QString ad);

// Does this device download backups from the device: its accepted list is not empty, or
// an active folder's first setting for it has automatic backup and an incoming direction.
// False, with one log line, when the database fails.
QCoro::Task<bool> gelenYedekKabulEdiliyor(Veritabani &db, QString cihazId);
// The base names of the active folders this device pushes to the device automatically.
QCoro::Task<QStringList> otoKabulKlasorAdlari(Veritabani &db, QString cihazId);
// Adds the non-empty names an own device (katman 0) listed to its accepted list; never
// removes any.
QCoro::Task<void> otoKabulKaydet(Veritabani &db, QString cihazId, QStringList adlar);

class GelenYedekKabul {
public:
  static inline const QString kAnahtarOnEki = QStringLiteral("gelen_yedek_kabul_");

  GelenYedekKabul() = delete;
  // The accepted list of the device is not empty; false on any error.
  static bool var(const QString &cihazId);
  // Adds the name to, or removes it from, the device's list (insertion order kept); an
  // emptied list removes the key.
  static QCoro::Task<void> ayarla(QString cihazId, QString klasorAdi, bool ekle);
  static QStringList liste(const QString &cihazId);
  // The store used (nullptr: the settings store's).
  static void depoAyarla(TercihDeposu *depo);
};

// Deletes one item's file and thumbnail, then marks the row deleted. A backup copy's
// file (a row with `yedekleyenCihazId`) goes only when it lies inside the pairing folder,
// also with links resolved, and no other live row names it; otherwise only the row and
// its thumbnail go. When its own file is still there afterwards (it could not be
// removed), the row stays live.
QCoro::Task<void> ogeSilDosyayla(Veritabani &db, QString uuid);
struct OgeSilmeSecenekleri {
  std::function<void(qint64 tamam, qint64 toplam)> ilerleme;
};
// Marks the rows deleted at once, then removes their files (a copy's by the rule above)
// and thumbnails, six at a time on the worker pool; `ilerleme` after each item. A row
// whose own file could not be removed (still there afterwards) is made live again, so
// that the row and the file agree; the result is the keys of those rows.
QCoro::Task<QStringList> ogeleriSilDosyayla(Veritabani &db, std::vector<Oge> ogeler, OgeSilmeSecenekleri s = {});

// Gathers the deletions peers announce and deletes them as one batch 400 ms after the
// last one.
class GelenSilmeToplayici {
public:
  static constexpr qint64 kBeklemeMs = 400;
  GelenSilmeToplayici() = delete;
  static void ekle(Veritabani &db, const Oge &oge);
  // Tests: the keys waiting, in order.
  static QStringList bekleyenler();
  // Tests: a batch deletion started by the timer has finished.
  static QCoro::Task<void> bitisiBekle();
};

} // namespace kavilo
