#include "cekirdek/arkada_silinen.h"
#include "cekirdek/uzun_is_havuzu.h"
#include "destek/test_ortami.h"

#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace kavilo;

namespace {
// Records the thread its last copy is destroyed on.
struct Iz {
  std::shared_ptr<std::atomic<QThread *>> nerede = std::make_shared<std::atomic<QThread *>>(nullptr);
  bool asil = true;
  Iz() = default;
  Iz(Iz &&o) noexcept : nerede(o.nerede) { o.asil = false; }
  ~Iz() {
    if (asil)
      nerede->store(QThread::currentThread());
  }
};
} // namespace

TEST(ArkadaSilinen, UIIsparcigindaBirakilanIsciyeGider) {
  // Dropped last on the UI thread: freed in the long-job pool, not here.
  {
    Iz iz;
    auto nerede = iz.nerede;
    std::shared_ptr<const Iz> p = arkadaSilinen(std::move(iz));
    p.reset();
    ASSERT_TRUE(uzunIsHavuzu().waitForDone(5000));
    ASSERT_NE(nerede->load(), nullptr);
    EXPECT_NE(nerede->load(), QThread::currentThread());
  }
  // Dropped last on a worker: freed there at once.
  {
    Iz iz;
    auto nerede = iz.nerede;
    std::shared_ptr<const Iz> p = arkadaSilinen(std::move(iz));
    std::atomic<QThread *> isci{nullptr};
    QThreadPool::globalInstance()->start([p = std::move(p), &isci]() mutable {
      isci = QThread::currentThread();
      p.reset();
    });
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_EQ(nerede->load(), isci.load());
  }
}
