#pragma once

// What the indexer needs of the thumbnail service: a thumbnail for a file and the
// playing time of a video or audio file. The thumbnail service implements it; while
// none is given to the indexer its thumbnail and duration work is skipped.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

class KucukResimUretici {
public:
  virtual ~KucukResimUretici() = default;

  // Makes (or, with `yenile`, remakes) the thumbnail of the file at `yol` of kind `tur`
  // for the item `uuid`: the thumbnail file's path, or "" when none could be made.
  virtual QCoro::Task<QString> uret(QString yol, QString tur, QString uuid, bool yenile) = 0;
  // The playing time in milliseconds; 0 when it cannot be read.
  virtual QCoro::Task<qint64> sureAlMs(QString yol) = 0;
};

} // namespace kavilo
