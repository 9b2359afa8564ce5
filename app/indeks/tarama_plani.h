#pragma once

// The per-file decisions of the scans, made on a worker from a snapshot of the local
// item rows: the path key, the item key of a path, the files a full scan writes and the
// files a quick scan handles. Plain data in, plain data out; touches the file system
// only to test whether a row's thumbnail file is still there.

#include "indeks/dosya_turleri.h"
#include "veritabani/kayitlar.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/tarama_satirlari.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <memory>
#include <utility>
#include <vector>

namespace kavilo {

// The path key of a file: the path cleaned ("." and ".." resolved, doubled separators
// dropped). Letter case is kept: on this platform "IMG.jpg" and "img.jpg" are two files.
QString yolAnahtari(const QString &yol);
// The Windows form: "\" and "/" unified, cleaned, lower-cased.
QString yolAnahtariWindows(const QString &yol);

// The folders among `kokler` (cleaned) that lie strictly inside `kok`: a scan of `kok`
// leaves them to their own scan.
QStringList icKlasorler(const QString &kok, const QStringList &kokler);

// The file of a local row: its folder joined with goreliYol, or with dosyaAdi when that
// is empty, cleaned.
QString satirDosyaYolu(const Oge &o);

// The columns of a whole row that the scans compare.
TaramaSatiri taramaSatiri(const Oge &o);

// The local rows a scan compares files with (deleted ones included), with their path
// keys. Built where the rows are read (the database worker, while the walk runs), so
// that the plan only looks files up. A path holds the row of the first key read there,
// a live row winning over a deleted one.
class KayitliSatirlar {
public:
  KayitliSatirlar();
  explicit KayitliSatirlar(TaramaSatirlari satirlar);
  explicit KayitliSatirlar(const std::vector<Oge> &satirlar);

  const TaramaSatirlari &satirlar() const { return *satirlar_; }
  const std::shared_ptr<const TaramaSatirlari> &paylasilan() const { return satirlar_; }
  // The row at a path key, or -1.
  qsizetype yoldan(QStringView anahtar) const;
  // The path key of row `i`.
  QStringView anahtar(qsizetype i) const;

private:
  std::shared_ptr<const TaramaSatirlari> satirlar_;
  QHash<qsizetype, QString> temizlenmis_; // keys of rows whose joined path was not clean
  // Open addressing over the path keys: per slot the row plus one (0: empty) and the
  // key's hash, whose low bits pick the slot.
  std::vector<quint32> yuvalar_;
  std::vector<quint32> ozetler_;
  std::size_t maske_ = 0;
};

// Item keys by path over all local rows (deleted ones included). A path keeps the key of
// its row (KayitliSatirlar::yoldan); a new path takes the first candidate key
// (OgeSorgulari::yerelUuidAdayi) that no local row holds, and from then on that key is
// taken too. The rows must outlive the finder, unless it was made from Oge rows.
class AnahtarBulucu {
public:
  explicit AnahtarBulucu(const KayitliSatirlar &satirlar) : satirlar_(&satirlar) {}
  explicit AnahtarBulucu(const std::vector<Oge> &satirlar);
  QString uuidBul(const QString &yol);
  // The row at the path key `anahtar` (-1 for a new path), and for a new path the key
  // it takes.
  std::pair<qsizetype, QString> bul(const QString &anahtar);

private:
  std::shared_ptr<const KayitliSatirlar> kendi_;
  const KayitliSatirlar *satirlar_;
  // Every row's key (views into the rows) and the keys given out; filled when the
  // first new path comes.
  QSet<QStringView> satirAnahtarlari_;
  QSet<QString> verilen_;
  bool kullanilanDolu_ = false;
};

// One file a scan writes, with what the decision learnt about it.
struct TaramaAdayi {
  TaranmisDosya dosya;
  QString uuid;
  QString goreliYol;
  QString dosyaAdi;
  bool satirVar = false;       // the row the scan compares with exists
  qsizetype yoldakiSatir = -1; // full scan: the row at the file's path in the read (-1 for none)
  bool boyutDegisti = false;   // that row's size differs from the file's
  QString thumbnailYolu;       // full scan: the thumbnail to keep ("" for none)
  QString yedekleyenCihazId;   // of that row ("" without one)
  bool thumbGerekir = false;   // a thumbnail is wanted and can be made
  qint64 mevcutSure = 0;       // quick scan: that row's duration
  qint64 mevcutFaststart = -1;

  // The columns every scan writes for the file: key, folder, name, relative path, kind,
  // size, local, now, live, the backing device kept.
  OgelerCompanion satir(const QString &klasorYolu, const QDateTime &guncelleme) const;
};

struct KlasorPlani {
  std::vector<TaramaAdayi> yazilacaklar; // in listing order
  // Keys seen in the folder, plus the keys of its rows that lie below a folder that
  // could not be listed (unknown is not gone).
  GorulenAnahtarlar gorulenler;
  qsizetype incelenen = 0; // files looked at
};

// The full scan of one watched folder (path `klasorYolu`, as stored) over its walk.
// A file is left alone when its row in this folder is live, has the file's size and
// either needs no thumbnail, has one whose file exists, or failed to get one at this
// size. `thumbnailBeklenir` false (no thumbnail service) counts every file as needing
// none.
KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const KayitliSatirlar &satirlar,
                           bool thumbnailBeklenir);
KlasorPlani tamTaramaPlani(const QString &klasorYolu, const KlasorTaramasi &tarama, const std::vector<Oge> &satirlar,
                           bool thumbnailBeklenir);

// The state a quick scan carries from folder to folder.
struct HizliTaramaBaglami {
  explicit HizliTaramaBaglami(KayitliSatirlar satirlar);
  HizliTaramaBaglami(const HizliTaramaBaglami &) = delete;
  HizliTaramaBaglami &operator=(const HizliTaramaBaglami &) = delete;
  KayitliSatirlar satirlar;
  AnahtarBulucu bulucu;
  QHash<QStringView, qsizetype> canliUuideGore; // live rows of every folder by key
};

// The files of one folder that a quick scan handles: no live row under their key, a
// different size, or a wanted thumbnail missing (and not failed at this size).
std::vector<TaramaAdayi> hizliTaramaAdaylari(const QString &klasorYolu, const KlasorTaramasi &tarama,
                                             HizliTaramaBaglami &baglam, bool thumbnailBeklenir);

} // namespace kavilo
