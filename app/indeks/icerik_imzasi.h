#pragma once

// Content signature of a file: its size in bytes, "-", and the first 24 lower-case hex
// characters of the SHA-256 of its first and last 64 KiB (for files up to 128 KiB the
// whole file, without overlap). Peers compare it byte for byte.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo {

class IcerikImzasi {
public:
  // Size of the head and of the tail that are sampled.
  static constexpr qint64 kPencere = 65536;

  // The signature of the file at `yol`, absent when it cannot be opened or read, or
  // changes size while it is read. Blocking (at most 128 KiB are read); safe on any
  // thread. Logs nothing.
  static std::optional<QString> hesaplaEszamanli(const QString &yol);

  // The same on a worker thread; resumes on the caller's thread.
  static QCoro::Task<std::optional<QString>> hesapla(QString yol);
};

} // namespace kavilo
