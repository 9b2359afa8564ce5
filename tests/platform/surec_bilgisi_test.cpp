#include "platform/surec_bilgisi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace kavilo;

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The peak follows memory actually touched, and a reset brings it back to what is
// resident now, so the benchmarks and limit tests that read it measure one stretch only.
TEST(SurecBilgisi, TepeBellekDokunulanBellegiIzlerVeSifirlanir) {
  ASSERT_TRUE(surecTepeBellegiSifirla());
  const qint64 once = surecTepeBellek().value_or(-1);
  ASSERT_GT(once, 0);
  {
    constexpr size_t kBoyut = 64 * MiB;
    std::unique_ptr<char[]> blok(new char[kBoyut]);
    std::memset(blok.get(), 1, kBoyut);
    volatile char son = blok[kBoyut - 1];
    (void)son;
    EXPECT_GE(surecTepeBellek().value_or(-1) - once, 60 * MiB);
    EXPECT_GE(surecTepeBellek().value_or(-1), surecYerlesikBellek().value_or(-1) - MiB);
  }
  ASSERT_TRUE(surecTepeBellegiSifirla());
  EXPECT_LE(surecTepeBellek().value_or(-1), surecYerlesikBellek().value_or(0) + 4 * MiB);
}

} // namespace
