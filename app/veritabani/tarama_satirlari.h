#pragma once

// Narrow reads of local item rows for the indexer's scans and pipeline.

#include "veritabani/tablolar.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace kavilo {

class Veritabani;

namespace vt {
class SqlBaglantisi;
} // namespace vt

// Live local rows whose content signature does not begin with the row's size and "-":
// signed while the file still grew (a copy in progress), or changed since. Only the
// columns that locate the file are filled (key, device, folder, name, relative path,
// cached copy, kind, size, signature).
QCoro::Task<std::vector<Oge>> boyutuUymayanImzalilar(Veritabani &db);

// A local row as the scans compare it with a file: the columns their decisions read,
// as plain values (no dates). The form in which rows are added one by one.
struct TaramaSatiri {
  QString uuid;
  QString klasorYolu;
  QString dosyaAdi;
  QString goreliYol;
  QString thumbnailYolu;
  QString yedekleyenCihazId;
  qint64 boyut = 0;
  qint64 thumbHataBoyut = -1;
  qint64 sure = 0;
  qint64 faststart = -1;
  bool silindi = false;
};

// Where a connection's rows stood when they were read: its own row writes so far and
// the version of the file that other connections' commits move. Two equal marks of one
// connection mean nothing was written in between.
struct DegisimDamgasi {
  quint64 baglanti = 0; // the connection's serial number; 0 for rows not read from one
  qint64 yazilanSatir = 0;
  qint64 veriSurumu = 0;
  bool operator==(const DegisimDamgasi &) const = default;
};

// Local rows as the scans compare them with files, held compactly: the texts of all
// rows in one buffer and each row a few numbers, so that reading 100 000 rows makes no
// string per row. Filled on one thread, then read-only and shared between threads.
class TaramaSatirlari {
public:
  // Appends a row; its texts are copied in.
  void ekle(const TaramaSatiri &s);

  qsizetype size() const { return qsizetype(satirlar_.size()); }
  QStringView uuid(qsizetype i) const { return metin(satirlar_[std::size_t(i)].uuid); }
  // The row's folder joined by "/" with its relative path (its name when that is
  // empty): its file, not cleaned.
  QStringView dosyaYolu(qsizetype i) const { return metin(satirlar_[std::size_t(i)].yol); }
  QStringView thumbnailYolu(qsizetype i) const { return metin(satirlar_[std::size_t(i)].thumbnail); }
  QStringView yedekleyenCihazId(qsizetype i) const { return metin(satirlar_[std::size_t(i)].yedekleyen); }
  const QString &klasorYolu(qsizetype i) const { return klasorler_[satirlar_[std::size_t(i)].klasor]; }
  // Rows of one folder text share a number; -1 for a folder no row has.
  qsizetype klasorNo(qsizetype i) const { return qsizetype(satirlar_[std::size_t(i)].klasor); }
  qsizetype klasorNo(const QString &klasorYolu) const { return klasorNolari_.value(klasorYolu, -1); }
  qint64 boyut(qsizetype i) const { return satirlar_[std::size_t(i)].boyut; }
  qint64 thumbHataBoyut(qsizetype i) const { return satirlar_[std::size_t(i)].thumbHataBoyut; }
  qint64 sure(qsizetype i) const { return satirlar_[std::size_t(i)].sure; }
  qint64 faststart(qsizetype i) const { return satirlar_[std::size_t(i)].faststart; }
  bool silindi(qsizetype i) const { return satirlar_[std::size_t(i)].silindi; }

  // Where the connection stood when the rows were read (empty for rows added by hand).
  DegisimDamgasi damga;

private:
  friend TaramaSatirlari yerelTaramaSatirlariOku(vt::SqlBaglantisi &b);
  struct Parca {
    quint32 bas = 0;
    quint32 uzunluk = 0;
  };
  struct Kayit {
    qint64 boyut = 0;
    qint64 thumbHataBoyut = -1;
    qint64 sure = 0;
    qint64 faststart = -1;
    Parca uuid, yol, thumbnail, yedekleyen;
    quint32 klasor = 0;
    bool silindi = false;
  };
  QStringView metin(Parca p) const { return QStringView(metin_.constData() + p.bas, p.uzunluk); }
  Parca ekle(QStringView s);
  Parca ekleUtf8(QByteArrayView s);
  quint32 klasorKaydet(const QString &klasor);

  std::vector<Kayit> satirlar_;
  QString metin_; // every text of every row, one after the other
  QStringList klasorler_;
  QHash<QString, qsizetype> klasorNolari_;
};

// Every local row, deleted ones included, in the table's order, with where the
// connection stood. Runs on the database worker (through Veritabani::calistir).
TaramaSatirlari yerelTaramaSatirlariOku(vt::SqlBaglantisi &b);

// The item keys a full scan of a folder saw: the keys of rows of one read (by their
// place in it) and keys no row of it holds. Keys of a read's rows are unique, as the
// table's are. One thread at a time uses an object (a copy may go to another).
class GorulenAnahtarlar {
public:
  GorulenAnahtarlar() = default;
  explicit GorulenAnahtarlar(const QSet<QString> &anahtarlar);
  explicit GorulenAnahtarlar(std::shared_ptr<const TaramaSatirlari> satirlar);

  // Row `i` of the read was seen, or after all was not.
  void satirGoruldu(qsizetype i);
  void satirGorulmedi(qsizetype i);
  // A key that no row of the read holds was seen.
  void satirsizEkle(const QString &uuid) { satirsiz_.insert(uuid); }
  void remove(const QString &uuid);
  bool contains(const QString &uuid) const;
  qsizetype size() const;
  // Every key, as a set.
  QSet<QString> kume() const;
  bool operator==(const GorulenAnahtarlar &o) const { return kume() == o.kume(); }

  // The read whose rows are counted by place (null for none), and whether row `i` of it
  // was seen, its key counted in either way.
  const TaramaSatirlari *satirlar() const { return satirlar_.get(); }
  bool satirGorulduMu(qsizetype i) const;

private:
  // The row holding `uuid`, or -1; the table is made at the first question.
  qsizetype uuidSatiri(QStringView uuid) const;

  std::shared_ptr<const TaramaSatirlari> satirlar_;
  std::vector<bool> goruldu_; // by row of satirlar_
  qsizetype gorulenSatir_ = 0;
  QSet<QString> satirsiz_;
  mutable QHash<QStringView, qsizetype> uuidSatirlari_;
  mutable bool uuidSatirlariHazir_ = false;
};

} // namespace kavilo
