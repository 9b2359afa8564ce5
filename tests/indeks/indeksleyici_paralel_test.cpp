#include "indeks/indeksleyici_paralel.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace kavilo;

namespace {

// Records, when destroyed, whether that happened on the thread that made it.
struct IzliDeger {
  QThread *yapan = QThread::currentThread();
  std::shared_ptr<std::atomic<int>> cagirandaBirakilan;
  std::shared_ptr<std::atomic<int>> birakilan;
  explicit IzliDeger(std::shared_ptr<std::atomic<int>> c, std::shared_ptr<std::atomic<int>> b)
      : cagirandaBirakilan(std::move(c)), birakilan(std::move(b)) {}
  IzliDeger(IzliDeger &&o) noexcept
      : yapan(o.yapan), cagirandaBirakilan(std::move(o.cagirandaBirakilan)), birakilan(std::move(o.birakilan)) {}
  ~IzliDeger() {
    if (!birakilan)
      return; // moved from
    if (QThread::currentThread() == yapan)
      ++*cagirandaBirakilan;
    ++*birakilan;
  }
};

// Values handed over are always destroyed on a worker, never by the caller, however
// quickly the worker runs: many hand-overs in a row give every interleaving a chance.
TEST(IsciyeBirak, DegerlerHepIscideYokEdilir) {
  auto cagiranda = std::make_shared<std::atomic<int>>(0);
  auto birakilan = std::make_shared<std::atomic<int>>(0);
  constexpr int kTur = 2000;
  for (int i = 0; i < kTur; ++i)
    indeks::isciyeBirak(IzliDeger(cagiranda, birakilan), std::vector<int>(8, i));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(birakilan->load(), kTur);
  EXPECT_EQ(cagiranda->load(), 0);
}

} // namespace
