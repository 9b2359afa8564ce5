/*
 * Runs password digests and checks on a thread pool and hands the results back to the awaiting
 * coroutine. suruyor_ changes only outside the pool's jobs, before and after the await, so it
 * needs no lock.
 */
#include "sunucu/sifre_havuzu.h"

#include "cekirdek/hesap_kurallari.h"

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <exception>

namespace kavilo::sunucu {

SifreHavuzu::SifreHavuzu(int is) {
  havuz_.setMaxThreadCount(is > 0 ? is : std::max(1, QThread::idealThreadCount()));
  havuz_.setExpiryTimeout(60'000);
}

SifreHavuzu::~SifreHavuzu() { havuz_.waitForDone(); }

// With 4 threads, 68 jobs may be under way: 4 running and 64 waiting.
bool SifreHavuzu::yerVarMi() const { return suruyor_ < havuz_.maxThreadCount() + kBekleyenSiniri; }

QCoro::Task<std::optional<QString>> SifreHavuzu::ozetYap(QString sifre) {
  if (!yerVarMi())
    co_return std::nullopt;
  ++suruyor_;
  QFuture<QString> f = QtConcurrent::run(&havuz_, [sifre] {
    try {
      return hesap::sifreOzetiYap(sifre);
    } catch (const std::exception &) {
      // An empty digest stands for a failure and becomes nullopt below.
      return QString();
    }
  });
  co_await f;
  --suruyor_;
  const QString ozet = f.result();
  if (ozet.isEmpty())
    co_return std::nullopt;
  co_return ozet;
}

QCoro::Task<std::optional<bool>> SifreHavuzu::dogrula(QString sifre, QString kayit) {
  if (!yerVarMi())
    co_return std::nullopt;
  ++suruyor_;
  QFuture<bool> f = QtConcurrent::run(&havuz_, [sifre, kayit] { return hesap::sifreOzetiDogrula(sifre, kayit); });
  co_await f;
  --suruyor_;
  co_return f.result();
}

} // namespace kavilo::sunucu
