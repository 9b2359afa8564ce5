#pragma once

// Narrow reads of local item rows for the indexer's scans and pipeline.

#include "veritabani/tablolar.h"

#include <QString>

#include <qcoro/qcorotask.h>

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
// as plain values (no dates).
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

// Every local row, deleted ones included, in the table's order. Runs on the database
// worker (through Veritabani::calistir); rows of one folder share its path text.
std::vector<TaramaSatiri> yerelTaramaSatirlariOku(vt::SqlBaglantisi &b);

} // namespace kavilo
