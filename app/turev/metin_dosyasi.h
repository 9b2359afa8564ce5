#pragma once

// A plain-text file read for the viewer's text page: at most its first 8 MiB, on a
// worker, strictly as UTF-8 (a byte-order mark skipped), only from a regular file; a
// character the cut splits is dropped. No state; writes no log line.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class MetinDosyasi {
public:
  static constexpr qint64 kSinir = 8LL << 20;

  struct Okuma {
    std::optional<QString> metin; // none on failure
    bool kesildi = false;         // the file goes on past kSinir
    QString hata;                 // why it could not be read
  };

  // Blocking; any thread.
  static Okuma oku(const QString &yol, qint64 sinir = kSinir);
  // `oku` on a worker.
  static QCoro::Task<Okuma> okuArkada(QString yol);
  // The length of the longest prefix of `b` (at most `n` bytes) that ends on a character
  // boundary of UTF-8.
  static qsizetype karakterSiniri(const QByteArray &b, qsizetype n);
};

} // namespace kavilo
