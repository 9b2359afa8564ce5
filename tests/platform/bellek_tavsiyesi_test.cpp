#include "platform/bellek_tavsiyesi.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

using namespace kavilo;

namespace {

// The VmFlags of the mapping of this process that holds `adres`, from /proc/self/smaps.
QStringList bayraklar(const void *adres) {
  QFile f(QStringLiteral("/proc/self/smaps"));
  if (!f.open(QIODevice::ReadOnly))
    return {};
  const auto a = reinterpret_cast<std::uintptr_t>(adres);
  bool icinde = false;
  for (const QByteArray &satir : f.readAll().split('\n')) {
    const int tire = satir.indexOf('-');
    const int bosluk = satir.indexOf(' ');
    if (tire > 0 && bosluk > tire) { // "start-end perms offset dev inode path"
      bool t1 = false, t2 = false;
      const auto bas = satir.left(tire).toULongLong(&t1, 16);
      const auto son = satir.mid(tire + 1, bosluk - tire - 1).toULongLong(&t2, 16);
      icinde = t1 && t2 && bas <= a && a < son;
    } else if (icinde && satir.startsWith("VmFlags:")) {
      return QString::fromLatin1(satir.mid(8)).split(u' ', Qt::SkipEmptyParts);
    }
  }
  return {};
}

bool buyukSayfaSunuluyor() {
  QFile f(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
  return f.open(QIODevice::ReadOnly) && !f.readAll().contains("[never]");
}

} // namespace

// The advice lands on the pages inside the range, whatever its alignment, and leaves
// the contents and the memory around it as they were; a small range gets none.
TEST(BellekTavsiyesi, AraliktakiSayfalarOnerilirIcerikKalir) {
  if (!buyukSayfaSunuluyor())
    GTEST_SKIP() << "bu sistemde büyük sayfa yok";
  constexpr std::size_t kBoyut = std::size_t(16) << 20;
  constexpr std::size_t kSayfa = 4096;
  void *m = mmap(nullptr, kBoyut, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto *p = static_cast<unsigned char *>(m);
  for (std::size_t i = 0; i < kBoyut; i += kSayfa / 2)
    p[i] = static_cast<unsigned char>(i / kSayfa + 1);

  platform::buyukSayfaOner(p + kSayfa, kSayfa * 4); // 16 KiB: too small to advise
  EXPECT_FALSE(bayraklar(p + kSayfa).contains(QStringLiteral("hg")));

  // From the middle of the second page to the middle of the last-but-one.
  platform::buyukSayfaOner(p + kSayfa + 100, kBoyut - 2 * kSayfa - 200);
  EXPECT_FALSE(bayraklar(p).contains(QStringLiteral("hg")));                      // before the range
  EXPECT_FALSE(bayraklar(p + kSayfa).contains(QStringLiteral("hg")));             // partly inside
  EXPECT_TRUE(bayraklar(p + 2 * kSayfa).contains(QStringLiteral("hg")));          // first whole page
  EXPECT_TRUE(bayraklar(p + kBoyut - 3 * kSayfa).contains(QStringLiteral("hg"))); // last whole page
  EXPECT_FALSE(bayraklar(p + kBoyut - 2 * kSayfa).contains(QStringLiteral("hg")));

  bool ayni = true;
  for (std::size_t i = 0; i < kBoyut; i += kSayfa / 2)
    ayni = ayni && p[i] == static_cast<unsigned char>(i / kSayfa + 1);
  EXPECT_TRUE(ayni);
  platform::buyukSayfaOner(nullptr, kBoyut); // nothing to advise
  munmap(m, kBoyut);
}
