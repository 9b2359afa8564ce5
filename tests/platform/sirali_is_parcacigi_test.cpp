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

// With a limit, a job that never ends holds the queue back only that long: the next `ver`
// after the limit leaves it to its thread and the jobs after it run, in order, on a new
// one; below the limit nothing is left behind. The job left behind still ends.
TEST(SiraliIsParcacigi, SiniriAsanIsBirakilirSiraYeniIsParcacigindaSurer) {
  using namespace std::chrono_literals;
  std::vector<int> sira;
  std::mutex m;
  std::promise<void> birak;
  std::shared_future<void> birakildi = birak.get_future().share();
  std::atomic<bool> takilanBitti{false};
  std::thread::id takilan, sonraki;
  {
    SiraliIsParcacigi p(100ms);
    p.ver([&] {
      takilan = std::this_thread::get_id();
      birakildi.wait();
      takilanBitti = true;
    });
    p.ver([&] {
      std::lock_guard k(m);
      sira.push_back(1);
    });
    EXPECT_EQ(p.birakilanSayisi(), 0u);
    std::this_thread::sleep_for(200ms);
    p.ver([&] {
      std::lock_guard k(m);
      sonraki = std::this_thread::get_id();
      sira.push_back(2);
    });
    EXPECT_EQ(p.birakilanSayisi(), 1u);
    for (int i = 0; i < 200 && p.bekleyenSayisi() > 0; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(p.bekleyenSayisi(), 0u);
    {
      std::lock_guard k(m);
      EXPECT_EQ(sira, (std::vector<int>{1, 2}));
      EXPECT_NE(sonraki, takilan);
    }
    EXPECT_FALSE(takilanBitti);
    // A quick job after that leaves nothing more behind.
    p.ver([] {});
    EXPECT_EQ(p.birakilanSayisi(), 1u);
    birak.set_value();
  }
  for (int i = 0; i < 200 && !takilanBitti; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(takilanBitti);
}
