#include "platform/sirali_is_parcacigi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace kavilo;

// Jobs run one after another in the order given, on a thread that is not the caller's;
// a job that blocks holds back the later ones but never the caller.
TEST(SiraliIsParcacigi, SirayleVeCagiraniBekletmeden) {
  std::vector<int> sira;
  std::mutex m;
  std::promise<void> birak;
  std::shared_future<void> birakildi = birak.get_future().share();
  std::atomic<bool> baskaIsParcacigi{false};
  const std::thread::id cagiran = std::this_thread::get_id();
  {
    SiraliIsParcacigi p;
    p.ver([&] {
      baskaIsParcacigi = std::this_thread::get_id() != cagiran;
      birakildi.wait();
      std::lock_guard k(m);
      sira.push_back(0);
    });
    for (int i = 1; i <= 50; ++i)
      p.ver([&, i] {
        std::lock_guard k(m);
        sira.push_back(i);
      });
    // The first job blocks: everything is still waiting, and ver returned.
    EXPECT_EQ(p.bekleyenSayisi(), 51u);
    {
      std::lock_guard k(m);
      EXPECT_TRUE(sira.empty());
    }
    birak.set_value();
  } // the destructor waits for the queue
  ASSERT_EQ(sira.size(), 51u);
  for (int i = 0; i <= 50; ++i)
    EXPECT_EQ(sira[std::size_t(i)], i);
  EXPECT_TRUE(baskaIsParcacigi);
}
