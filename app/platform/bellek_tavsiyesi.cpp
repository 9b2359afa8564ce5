/*
 * Hints to Linux that a large buffer is worth huge pages; elsewhere it does nothing.
 */
#include "platform/bellek_tavsiyesi.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kavilo::platform {

namespace {
constexpr std::size_t kBuyukSayfa = std::size_t(2) << 20;
} // namespace

void buyukSayfaOner(const void *bas, std::size_t boyut) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!bas || boyut < 2 * kBuyukSayfa)
    return;
  const auto sayfa = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The start rounds up and the end down, keeping partly covered pages out: with 4096-byte pages,
  // 0x1010 becomes 0x2000 and 0x801010 becomes 0x801000.
  const auto a = (reinterpret_cast<std::uintptr_t>(bas) + sayfa - 1) & ~(sayfa - 1);
  const auto b = (reinterpret_cast<std::uintptr_t>(bas) + boyut) & ~(sayfa - 1);
  if (b > a)
    madvise(reinterpret_cast<void *>(a), b - a, MADV_HUGEPAGE); // advice only: a refusal changes nothing
#else
  (void)bas;
  (void)boyut;
#endif
}

} // namespace kavilo::platform
