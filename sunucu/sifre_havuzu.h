#pragma once

// The server's password work: scrypt digests and checks on a pool of their own, at most
// one per core at a time. A check or digest asked for while `kBekleyenSiniri` others
// already wait for a thread gets nothing (the caller answers "limit"), so a burst of
// sign-ins cannot queue up unbounded memory (each scrypt holds 32 MiB while it runs).
//
// Server event loop only; the work itself runs on the pool.

#include <QString>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kavilo::sunucu {

class SifreHavuzu {
public:
  static constexpr int kBekleyenSiniri = 64;

  // `is` threads; 0: one per core.
  explicit SifreHavuzu(int is = 0);
  ~SifreHavuzu();

  // The stored form of `sifre` with a fresh salt; nothing when the pool is full.
  QCoro::Task<std::optional<QString>> ozetYap(QString sifre);
  // Whether `sifre` matches `kayit`; nothing when the pool is full.
  QCoro::Task<std::optional<bool>> dogrula(QString sifre, QString kayit);

  int isSayisi() const { return havuz_.maxThreadCount(); }

private:
  bool yerVarMi() const;

  QThreadPool havuz_;
  int suruyor_ = 0; // queued or running
};

} // namespace kavilo::sunucu
