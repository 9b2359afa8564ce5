#pragma once

// The rule that keeps the remote caches within bounds, apart from the disk and the
// database: given the files found in the cache folders, the time, the offline copies and
// the protected thumbnail keys, which files go and what the database must forget.
//
// - Files of an offline copy (in "uzak_medya"), the thumbnails of each device's newest
//   items and files in use (a stream writes them or a page plays from them) are never
//   candidates.
// - Age: a candidate last modified more than 7 days ago goes (exactly 7 days stays).
// - Size: when the remaining candidates of the cache folders hold more than
//   314,572,800 bytes (300 MiB), the oldest go until at most that much is left. Files of
//   "uzak_gecici" go by age only and never count towards the size.
// - A deleted thumbnail gives its item key (the file name without its extension); a
//   deleted file of "uzak_medya" gives its path; the other folders give nothing.
//
// A deletion that fails leaves its file in the sum and the walk goes on with the next one.

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

namespace kavilo {

// The cache folders under the application-support folder, in the order they are walked.
enum class OnbellekKlasoru : unsigned char {
  uzakThumbnail, // "thumbs/uzak": thumbnails of remote items, named item key + extension
  uzakMedya,     // "uzak_medya": opened remote files and offline copies
  videoProxy,    // "video_proxy_indirilen": SD stream files
  videoHd,       // "video_hd_indirilen": HD stream files
  videoParca,    // "video_parca_indirilen": sparse caches of the chunked road
  sesAkis,       // "ses_akis_indirilen"
  resimSd,       // "resim_sd_indirilen": reduced-size previews
  uzakGecici,    // "uzak_gecici": temporary copies of saved remote media (age only)
};

// The folder's path relative to the application-support folder.
QString onbellekKlasorAdi(OnbellekKlasoru klasor);
// Every cache folder, in walking order.
const std::vector<OnbellekKlasoru> &onbellekKlasorleri();

// One plain file found in a cache folder.
struct OnbellekGirdisi {
  QString yol; // absolute, as the walk built it
  OnbellekKlasoru klasor = OnbellekKlasoru::uzakMedya;
  qint64 boyut = 0;
  qint64 degisimMs = 0; // last modification, ms since the epoch
};

// What one pass did (or would do).
struct OnbellekKarari {
  std::vector<std::size_t> silinenler; // indexes into the entries, in deletion order
  QStringList thumbnailAnahtarlari;    // keys whose thumbnailYolu is to be cleared
  QStringList onbellekYollari;         // yerelOnbellekYolu values to be cleared
  qint64 serbestBayt = 0;
};

inline constexpr qint64 kOnbellekYasSiniriMs = 7LL * 24 * 3600 * 1000;
inline constexpr qint64 kOnbellekBoyutSiniri = 314'572'800;

// The file name of `yol` without its last extension ("ab.jpg" -> "ab", ".x" -> ".x").
QString uzantisizAd(const QString &yol);

// Whether the file at a path is in use now (asked as the walk reaches it); empty: none is.
using KullanimdaMi = std::function<bool(const QString &yol)>;

// The decision when every deletion succeeds. Pure when `kullanimda` is.
OnbellekKarari onbellekKarari(const std::vector<OnbellekGirdisi> &girdiler, qint64 simdiMs,
                              const QSet<QString> &cevrimdisiYollar, const QSet<QString> &korunanAnahtarlar,
                              const KullanimdaMi &kullanimda = {});

// The same with the deletions made by `sil` (true when the file is gone because of it).
// `sonuc` is filled as the walk goes: when `sil` throws, it holds what was deleted until
// then and the exception passes on.
void onbellekTemizle(const std::vector<OnbellekGirdisi> &girdiler, qint64 simdiMs,
                     const QSet<QString> &cevrimdisiYollar, const QSet<QString> &korunanAnahtarlar,
                     const std::function<bool(const OnbellekGirdisi &)> &sil, OnbellekKarari &sonuc,
                     const KullanimdaMi &kullanimda = {});

} // namespace kavilo
