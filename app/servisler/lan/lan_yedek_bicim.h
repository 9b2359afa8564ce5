#pragma once

// Whether this device already holds a complete backup copy of a peer's item, decided
// from values read beforehand, so that the backup pass can be tested as a table.
// Any thread.

#include "veritabani/kayitlar.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kavilo {

// A file on disk as the pass saw it.
struct YedekDosyaDurumu {
  bool var = false;
  qint64 boyut = 0;
  QDateTime degisim;
};

struct YedekVarlikGirdisi {
  // The peer's item.
  Oge uzak;
  // The peer's device id.
  QString cihazId;
  // The file of this device's own copy of the item: the live local row whose
  // `yedekleyenCihazId` is the peer and whose `kaynakUuid` is the item's key. None
  // when there is no such row.
  std::optional<YedekDosyaDurumu> kendiKopyasi;
  // The file at the item's target path, and the live local row that describes it.
  YedekDosyaDurumu hedef;
  std::optional<Oge> hedefSatiri;
};

// True when the item need not be downloaded:
// - its own copy exists with the item's size (any size when `boyut` is 0 or less); else
// - the file at the target path exists, is not another row's file (a row that is not
//   this item's own copy), has the item's size (any size when `boyut` is 0 or less),
//   and the item's date is not later than the file's modification time plus 2 s.
bool yedekMevcutMu(const YedekVarlikGirdisi &g);

// True when the file at the target path is a copy the pass itself put there whose row
// was never written (a pass stopped between a batch's renames and its rows): no row of
// this device is the item's copy, no row describes the file, and the file has exactly
// the item's size and, to the millisecond, the item's date as its modification time
// (which the download gives every copy). Such a copy is recorded, not downloaded again.
bool kayitsizKopyaMi(const YedekVarlikGirdisi &g);

} // namespace kavilo
