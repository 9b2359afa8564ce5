#pragma once

// The queries of items (ogeler): keys, writes, one-shot reads and plain watches.
//
// Reached through the database object (Veritabani::ogeler()); every operation runs on its
// worker as described in veritabani.h. Call from the UI thread only.

#include "cekirdek/akis.h"
#include "veritabani/kayitlar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class GorulenAnahtarlar;
class Veritabani;

class OgeSorgulari {
public:
  explicit OgeSorgulari(Veritabani &db) : db_(db) {}
  OgeSorgulari(const OgeSorgulari &) = delete;
  OgeSorgulari &operator=(const OgeSorgulari &) = delete;

  // ---- Items (ogeler): keys, writes, reads, watches, summaries ----

  // Key candidate of a local file: the first 32 lowercase hex characters of the SHA-256
  // of the UTF-8 text "|" + yol (attempt 0) or "|" + yol + "|" + n (attempt n > 0).
  // The key is shared with paired devices, so these bytes never change. The path is
  // hashed exactly as given; the indexer always hands in one canonical form: absolute,
  // cleaned ("." and ".." resolved, no doubled separators), no trailing separator, and
  // symbolic links not resolved.
  static QString yerelUuidAdayi(const QString &yol, qint64 n);
  // Full path of a row for display: the cache copy when there is one, else the folder
  // joined with the relative path (or the file name). An absolute second part replaces
  // the folder, so never open or write a file by this path; use yerelDosyaYolu.
  static QString ogeTamYol(const Oge &o);
  // The file of a row that this device may open or write: for a local row, the folder
  // joined with a relative part that is neither absolute nor has ".." segments; for a
  // cache copy, its path when it lies inside the cache folder ("uzak_medya" in the
  // application-support folder, or `onbellekKlasoru`). Nothing otherwise.
  static std::optional<QString> yerelDosyaYolu(const Oge &o);
  static std::optional<QString> yerelDosyaYolu(const Oge &o, const QString &onbellekKlasoru);

  // The key for the local file at `yol`: the key of its row (deleted or not), else the
  // first candidate no row of any device holds.
  QCoro::Task<QString> yerelUuidAta(QString yol);
  // The same for each path, in order, in one job of the database worker.
  QCoro::Task<QStringList> yerelUuidlariAta(QStringList yollar);
  // The local row of the file at `yol` (file names and paths compare case-sensitively);
  // a live match wins over a deleted one.
  QCoro::Task<std::optional<Oge>> yerelOgeYoldan(QString yol);
  // The same for each path, in one job of the database worker: the paths that have a row,
  // with it.
  QCoro::Task<QHash<QString, Oge>> yerelOgelerYoldan(QStringList yollar);
  // Of `yollar` (absolute, cleaned), those that a live row outside `haric` names: as a
  // local row's file (its folder joined with its relative path or name, compared as
  // yerelOgeYoldan does), as a cache copy or as a thumbnail. One pass per run of 500.
  QCoro::Task<QSet<QString>> baskaSatirinYollari(QStringList yollar, QStringList haric);

  // Rows of local files that were just put in place, in one transaction: each record's
  // key is set as yerelUuidAta gives it for the path paired with it, the record is
  // written as ogeKaydet does, and the listed keys lose their backing mark
  // (ogelerYedekleyenIsaretle with ""). So a copy's key, row and the mark on its source
  // change together or not at all.
  QCoro::Task<void> yerelKopyalariKaydet(std::vector<std::pair<QString, OgelerCompanion>> kayitlar,
                                         QStringList isaretiKalkanlar);

  // Insert-or-update on uuid; only the present slots are written.
  QCoro::Task<void> ogeKaydet(OgelerCompanion kayit);
  // The same for each record, in one transaction.
  QCoro::Task<void> ogeleriTopluKaydet(std::vector<OgelerCompanion> kayitlar);

  // The fields ogeGuncelle may set; an absent field keeps its column.
  struct OgeAlanlari {
    std::optional<qint64> boyut;
    std::optional<bool> cevrimdisiKayitli;
    std::optional<QString> codec;
    std::optional<qint64> donus;
    std::optional<QString> dosyaAdi;
    std::optional<qint64> faststart;
    std::optional<qint64> genislik;
    std::optional<QString> goreliYol;
    std::optional<QString> klasorYolu;
    std::optional<qint64> sonKonumMs;
    std::optional<qint64> sonSayfa;
    std::optional<qint64> sure;
    std::optional<QString> thumbnailYolu;
    std::optional<QString> yerelOnbellekYolu;
    std::optional<qint64> yukseklik;
  };
  // Writes stamping guncelleme (peers learn them); results are rows changed.
  QCoro::Task<qint64> ogeGuncelle(QString uuid, OgeAlanlari alanlar);
  // ogeGuncelle for each pair, in one transaction.
  QCoro::Task<void> ogeleriGuncelle(std::vector<std::pair<QString, OgeAlanlari>> guncellemeler);
  QCoro::Task<qint64> ogeSil(QString uuid);
  QCoro::Task<void> ogeleriSil(QStringList uuidler);
  // Makes deleted rows live again (their file could not be removed), stamped.
  QCoro::Task<void> ogeleriCanlandir(QStringList uuidler);
  // Marks deleted the live local rows of the folder whose key the scan did not see.
  // When nothing was written since the read the seen keys count rows of, that read
  // tells which rows those are, and the table is not read again.
  QCoro::Task<void> klasorOgeleriniTemizle(QString klasorYolu, GorulenAnahtarlar gorulenler);
  QCoro::Task<void> klasorOgeleriniTemizle(QString klasorYolu, QSet<QString> gorulenler);
  QCoro::Task<void> ogelerDamgala(QStringList uuidler);
  QCoro::Task<qint64> ogeYenidenKonumla(QString uuid, QString goreliYol);
  // ogeYenidenKonumla for each (key, relative path) pair, in one transaction.
  QCoro::Task<void> ogeleriYenidenKonumla(std::vector<std::pair<QString, QString>> konumlar);
  QCoro::Task<qint64> ogeYoluTasi(QString uuid, QString klasorYolu, QString goreliYol);
  QCoro::Task<qint64> ogeTarihGuncelle(QString uuid, QDateTime tarih);
  // Writes that do not stamp.
  QCoro::Task<qint64> yerelKlasorOgeleriniSil(QString klasorYolu);
  QCoro::Task<qint64> ogeYedekleyenIsaretle(QString uuid, QString cihazId);
  // ogeYedekleyenIsaretle for each key, in one transaction.
  QCoro::Task<void> ogelerYedekleyenIsaretle(QStringList uuidler, QString cihazId);
  QCoro::Task<qint64> ogeThumbnailGuncelle(QString uuid, QString thumbnailYolu);

  // Count and byte total of a set of items.
  struct OgeOzeti {
    qint64 adet = 0;
    qint64 boyut = 0;
    bool operator==(const OgeOzeti &) const = default;
  };

  // One-shot reads; every one but ogeGetir and tumYerelOgelerSilinmisDahil leaves
  // deleted rows out.
  QCoro::Task<std::optional<Oge>> ogeGetir(QString uuid);
  QCoro::Task<std::vector<Oge>> ogeleriGetir(QStringList uuidler);
  // For each of `uuidler`, in order, whether it is the key of a live item of this device.
  // Only the key column is read, in one transaction: one pass over the table when the
  // question names a good share of its rows, else one statement per run of 500 keys.
  QCoro::Task<std::vector<bool>> canliYerelMi(QStringList uuidler);
  // The keys of this device's live items whose folder is one of `klasorYollari` (exact
  // paths), newest first; only the key is read.
  QCoro::Task<QStringList> klasorlerdekiYerelAnahtarlar(QStringList klasorYollari);
  QCoro::Task<std::vector<Oge>> uzakCihazOgeleri(QString cihazId);
  // Live rows of the folder whose relative path is `altYol` or lies below it.
  QCoro::Task<std::vector<Oge>> klasordekiOgeler(QString klasorYolu, QString altYol);
  QCoro::Task<std::vector<Oge>> tumYerelOgelerSilinmisDahil();
  // The same rows with only the columns the scans decide by (uuid, klasorYolu, dosyaAdi,
  // goreliYol, boyut, silindi, thumbnailYolu, thumbHataBoyut, yedekleyenCihazId, sure,
  // faststart); the others keep their defaults. Much cheaper for large libraries.
  QCoro::Task<std::vector<Oge>> yerelTaramaSatirlari();
  QCoro::Task<std::vector<Oge>> tumYerelOgeler();
  QCoro::Task<std::vector<Oge>> yerelOgeler();
  QCoro::Task<std::optional<Oge>> yedeklenmisKopya(QString uuid);
  QCoro::Task<std::vector<Oge>> gelenlerBirKez();
  QCoro::Task<std::vector<Oge>> yedeklenmisOgeler(QString cihazId);
  // Those rows as reconciliation first reads them: what names each one's file and its
  // source, nothing else, packed. The stored UTF-8 bytes of every text lie one after
  // another in `bayt` (a folder repeated from the row before is kept once); a row names
  // its texts by place and length, in the order the table gave them.
  struct YedekKopyalari {
    struct Metin {
      qsizetype bas = 0, uzunluk = 0;
    };
    struct Satir {
      Metin uuid, kaynakUuid, klasorYolu;
      Metin ikinciYol; // goreliYol, or dosyaAdi when that is empty
      Metin yerelOnbellekYolu;
      bool yerel = true; // cihazId is empty
    };
    QByteArray bayt;
    std::vector<Satir> satirlar;

    QByteArrayView gorunum(Metin m) const { return QByteArrayView(bayt.constData() + m.bas, m.uzunluk); }
    QString metin(Metin m) const { return QString::fromUtf8(gorunum(m)); }
  };
  QCoro::Task<YedekKopyalari> yedekKopyalari(QString cihazId);
  QCoro::Task<QStringList> uzakKapakUuidleri(QString cihazId);
  QCoro::Task<qint64> kayitliCihazOgeSayisi(QString cihazId);
  // Local live rows of the folder and of the folders below it.
  QCoro::Task<OgeOzeti> klasorYerelOzet(QString klasorYolu);
  // Live rows of every device whose file name contains the text in any letter case.
  QCoro::Task<std::vector<Oge>> ogeAdiIleAra(QString metin, qint64 limit = 80);

  // The rows esitlenenOgeleriIzle gives, read once.
  QCoro::Task<std::vector<Oge>> esitlenenOgeler(QString cihazId);
  SonDegerAkisi<std::vector<Oge>> esitlenenOgeleriIzle(QString cihazId, std::optional<QString> tur = std::nullopt);
  SonDegerAkisi<std::vector<Oge>> uzakCihazOgeleriTurIzle(QString cihazId, QString tur);
  SonDegerAkisi<std::vector<Oge>> alinanOgeleriIzle(QString cihazId);
  SonDegerAkisi<std::vector<Oge>> ogeleriUuidleIzle(QStringList uuidler);
  SonDegerAkisi<std::vector<Oge>> tumGelenlerIzle();

private:
  Veritabani &db_;
};

} // namespace kavilo
