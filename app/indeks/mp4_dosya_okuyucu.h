#pragma once

// The file side of the MP4 reader: positioned reads of one open file.

#include "indeks/mp4_bilgisi.h"

#include <QFile>

namespace kavilo {

// Reads one file with positioned reads; the file closes when the reader dies. One reader
// belongs to one thread at a time.
class Mp4DosyaOkuyucu final : public Mp4Okuyucu {
public:
  // Opens `yol` for reading; false when it cannot be opened (missing, a folder, no access).
  bool ac(const QString &yol);
  qint64 uzunluk() const override { return uzunluk_; }
  qint64 oku(qint64 konum, char *hedef, qint64 adet) override;

private:
  QFile dosya_;
  qint64 uzunluk_ = -1;
};

} // namespace kavilo
