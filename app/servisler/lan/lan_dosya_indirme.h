#pragma once

// Files and thumbnails fetched from a paired peer on the LAN: the helpers that both
// roads of a file download share. The operations themselves (dosyaIndir,
// thumbnailIndir, thumbnailleriTopluIndir) are members of LanSenkronIstemcisi
// (lan_senkron_istemcisi.h) and live in lan_dosya_indirme.cpp.
//
// - A download is written to a hidden temporary name beside its target and renamed
//   over it only when complete and verified (indirmeGeciciYolu).
// - A name that a peer gives (a file name, a ZIP entry, a uuid) is used as one path
//   component or not at all: never rewritten, and every joined path stays inside its
//   root (tekBilesenMi, kokIcindeBirlestir).
// - The free-name rule: a download never replaces the file of another item's row; it
//   takes "ad (2).uzanti", "ad (3).uzanti", ... instead (bosHedefYolu).

#include "cekirdek/kullanimdaki_yol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class Veritabani;
struct Oge;

// The hidden temporary file of a download into `hedefYol`, in the same folder: "." + the
// file name + ".kavilo-indir". A name too long for that (past 255 bytes in UTF-8) keeps
// a shortened prefix and a digest of the whole name, so it stays one valid component.
QString indirmeGeciciYolu(const QString &hedefYol);
// True for a file name that indirmeGeciciYolu makes (left behind by an interrupted
// download: stale, safe to remove).
bool indirmeGeciciMi(const QString &dosyaAdi);
// Removes the download temporaries a stopped pass left anywhere under `cihazKlasoru`
// (links not followed), never one a download of this process still writes
// (CanliGecici). Blocking: a worker, or a folder known to be small.
void bayatGecicileriSil(const QString &cihazKlasoru);

// A download temporary in use while this lives: the sweep of stale ones leaves it (a
// pass's sweep runs while a keep-offline or save download of the same device writes
// into the folder it sweeps).
using CanliGecici = KullanimdakiYol;

// Puts the downloads that dosyaIndir left in their temporaries (`yerineKoymaErtele`)
// in place together (one sync for all of them, IndirmeDosyasi::topluYerineKoy) and lets
// their names go. The targets in `yalnizBosa` (taken without a look by dosyaIndir,
// `hedefBos`) are put in place only while nothing is there. Gives the targets now in
// place; the other temporaries are removed. UI thread.
QCoro::Task<QSet<QString>> ertelenenleriYerineKoy(QStringList hedefler, QSet<QString> yalnizBosa = {});

// A peer-given name usable as one path component: not empty, not "." or "..", and
// without NUL, "/" or "\".
bool tekBilesenMi(const QString &ad);
// `kok` joined with the one component `ad`, when `ad` passes tekBilesenMi and the
// cleaned result lies directly inside the cleaned `kok`; none otherwise.
std::optional<QString> kokIcindeBirlestir(const QString &kok, const QString &ad);

// The n-th candidate of the free-name rule for `ad`: n = 1 is `ad` itself, n >= 2
// "ad (n).uzanti" (the extension after the last dot; a name without one, or whose only
// dot leads, gets " (n)" at its end).
QString bosAdAdayi(const QString &ad, int n);

// How a candidate path stands for the item being downloaded.
enum class AdayDurumu {
  yok,          // nothing there
  sahipsiz,     // a file no live local row describes
  kendiKopyasi, // the file of this item's own copy (its backing device and source key)
  baskasinin    // the file of another row: never replaced
};
// The decision for one candidate from what is on disk and its live local row.
AdayDurumu adayDurumu(bool varMi, const std::optional<Oge> &yerelSatir, const QString &yedekleyenCihazId,
                      const QString &kaynakUuid);
// Whether the rule may take a candidate of that standing.
inline bool adayAlinirMi(AdayDurumu d) { return d != AdayDurumu::baskasinin; }

// The target for `ad` in `klasor` by the free-name rule: the first candidate that is
// not in use by another row, and that no other download of this process is writing.
// The path stays reserved until birak is called with it. None when `ad` is not one
// component or no free name turns up within 10,000 candidates.
QCoro::Task<std::optional<QString>> bosHedefYolu(Veritabani &db, QString klasor, QString ad, QString yedekleyenCihazId,
                                                 QString kaynakUuid);
// The same when the caller has just seen nothing at `klasor` joined with `ad`: that path
// is taken without looking again unless another download holds it (the caller then
// puts the file in place only while the name is still free).
QCoro::Task<std::optional<QString>> bosHedefYolu(Veritabani &db, QString klasor, QString ad, QString yedekleyenCihazId,
                                                 QString kaynakUuid, bool bosGoruldu);
// Releases a path that bosHedefYolu reserved.
void bosHedefYoluBirak(const QString &yol);

// The local rows of backup copies just put in place, each (the peer's item, the path
// its copy has), in one transaction with the cleared backing marks of the peer's rows:
// the row names the file as it is on disk (a free name included), its key the one the
// database gives the path, `yedekleyenCihazId` the peer and `kaynakUuid` the item's key.
QCoro::Task<void> yedekKopyalariniKaydet(Veritabani &db, std::vector<std::pair<Oge, QString>> kopyalar, QString cihazId);

// Strict standard base64 (a length that is a multiple of 4, "=" only as the last one or
// two characters): what Qt's strict decoder accepts, decoded by table several times
// faster (file chunks are long). None for anything else.
std::optional<QByteArray> katiBase64Coz(QByteArrayView metin);
// The same into `cikti` (its room kept from call to call); false, leaving it undefined,
// for anything else.
bool katiBase64Coz(QByteArrayView metin, QByteArray &cikti);

} // namespace kavilo
