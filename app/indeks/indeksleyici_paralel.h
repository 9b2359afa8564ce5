#pragma once

// Spreads a list over a few workers of the shared pool and gathers the results in the
// order of the list. For the indexer's per-file reads (capture dates, signatures,
// media facts), which are independent of each other.

#include "cekirdek/gorev.h"

#include <QThread>
#include <QThreadPool>

#include <tuple>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavilo::indeks {

// Workers for per-file reads: one per processor but one, at least 1, at most 4.
inline int okumaIsciSayisi() { return std::clamp(QThread::idealThreadCount() - 1, 1, 4); }

template <typename G, typename F>
auto paralelIsle(std::shared_ptr<const std::vector<G>> girdi, F f)
    -> QCoro::Task<std::vector<std::invoke_result_t<F &, const G &>>> {
  using R = std::invoke_result_t<F &, const G &>;
  const std::size_t n = girdi->size();
  const std::size_t parca = std::min<std::size_t>(std::size_t(okumaIsciSayisi()), n);
  std::vector<QCoro::Task<std::vector<R>>> isler;
  isler.reserve(parca);
  for (std::size_t p = 0; p < parca; ++p) {
    const std::size_t bas = n * p / parca;
    const std::size_t son = n * (p + 1) / parca;
    isler.push_back(isciyeVer([girdi, f, bas, son]() mutable {
      std::vector<R> r;
      r.reserve(son - bas);
      for (std::size_t i = bas; i < son; ++i)
        r.push_back(f((*girdi)[i]));
      return r;
    }));
  }
  std::vector<R> sonuc;
  sonuc.reserve(n);
  for (auto &is : isler) {
    std::vector<R> r = co_await std::move(is);
    for (auto &x : r)
      sonuc.push_back(std::move(x));
  }
  co_return sonuc;
}

using kavilo::isciyeBirak;

} // namespace kavilo::indeks
