#pragma once

// The merge of a peer's index answer into this device's rows for that peer, the same for
// both roads (the LAN sync port's pull, lan_senkron_istemcisi.h, and the internet sync's,
// internet_senkron_servisi.h); each road reads its own wire form into an IndeksYaniti and
// says where the two differ (BirlesmeKurallari).
//
// What a merge does, in this order: the peer's own name replaces only a name the user
// did not give (the row's `ad` empty or equal to its `kullaniciAdi`; a name holding a
// control character is ignored); the stored rows are
// compared with the entries by key on a worker; the new, changed and removed rows are
// written in one batch (CihazSorgulari::uzakIndeksFarkiUygula: only rows of that peer,
// so an answer naming this device's own keys or a third device's changes nothing of
// them); thumbnails of changed files are cleared; the shared albums are bound (an error
// is logged and goes no further); the day labels are stored; the stamp is raised last.
// An error of any step but the albums reaches the caller, and the stamp is left as it
// was, so the same changes are asked for again.
//
// Entries whose key is not 32 lowercase hexadecimal characters, or whose relative path
// could leave its folder, are skipped (counted, never seen: a whole answer deletes the
// rows it did not name). A whole answer marks deleted every stored row it does not name;
// a delta removes only the keys it names as deleted. A member an entry leaves out keeps
// the stored row's value (an insert takes the defaults below). UI thread only.

#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kavilo {

class Veritabani;

// Where the roads' merges differ.
struct BirlesmeKurallari {
  // Duration and media are compared and written on a changed row (the internet road):
  // a row gains a duration, a size, a fast-start flag (with its rotation) or a codec it
  // lacked, and an entry's values replace the row's where given.
  bool sureVeMedya = false;
  // The kind of a new row whose entry has none.
  QString eksikTur;
  // The start of the line logged when the shared albums could not be bound.
  QString albumHataOneki = QStringLiteral("Paylaşılan albüm bağlanamadı: ");
};

// Whether an answer is a whole index: its "tam" when it says one, else whether the whole
// index was asked for (`sinceMs` below 1). An answer without "tam" to a delta question
// never marks the rows it does not name deleted.
inline bool yanitTamMi(const lan_senkron::IndeksYaniti &y, qint64 sinceMs) { return y.tamVar ? y.tam : sinceMs < 1; }

// The peer's own name as a merge takes it: trimmed; none when empty or holding a control
// character.
std::optional<QString> gelenCihazAdi(const QString &ad);

// What the merge decided, before it is written: planned on a worker from the answer and
// the peer's stored live rows (`kayitli`). `birlesmeZamani` is the merge's start time.
struct IndeksPlani {
  std::vector<OgelerCompanion> eklenenler, degisenler;
  QStringList silinenler;
  QStringList thumbnailTemizle;
  std::vector<std::pair<QString, QString>> paylasilan; // key -> shared album name
  QStringList canlilar;
  QHash<QString, std::optional<QString>> yeniAlbum; // new key -> album_adi
  std::vector<Oge> yeniOgeler;                      // the rows the new keys become
  int atlanan = 0;
};
IndeksPlani indeksPlanla(const lan_senkron::IndeksYaniti &y, bool tam, const std::vector<Oge> &kayitli,
                         const QString &cihazId, const QDateTime &birlesmeZamani, const BirlesmeKurallari &kurallar);

struct IndeksBirlesmesi {
  // The added keys that are live rows of the peer afterwards, each with its row as
  // written and the album name the peer gave.
  QList<YeniOge> yeniler;
  // Entries skipped for a bad key or an unsafe relative path.
  int atlanan = 0;
};

// Merges `yanit` into the rows of `cihazId` (`tam`: whether it is a whole index, as the
// road decided). `eslesmeKoku`: the pairing root, for the day labels of its backups.
QCoro::Task<IndeksBirlesmesi> uzakIndeksiBirlestir(Veritabani &db, QString cihazId, lan_senkron::IndeksYaniti yanit,
                                                   bool tam, BirlesmeKurallari kurallar, QString eslesmeKoku);

} // namespace kavilo
