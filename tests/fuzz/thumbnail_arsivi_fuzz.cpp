// The thumbnail batch's entry filter over arbitrary bytes read as a ZIP: every entry it
// keeps is an asked key, once, with 1 to `sinir` bytes; written back into an archive of
// our own and read again, the same entries come out in the same order.

#include "servisler/lan/thumbnail_arsivi.h"

#include <QSet>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  static const QSet<QString> istenen{QString(32, u'a'), QString(32, u'0'), QStringLiteral("0123456789abcdef0123456789abcdef")};
  constexpr qint64 kSinir = 64 * 1024;
  const QByteArray zip(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const auto girdiler = kavilo::zipGirdileri(zip, istenen, kSinir);
  QSet<QString> gorulen;
  QList<std::pair<QString, QByteArray>> yeniden;
  for (const auto &[anahtar, bayt] : girdiler) {
    if (!istenen.contains(anahtar) || gorulen.contains(anahtar) || bayt.isEmpty() || bayt.size() > kSinir)
      std::abort();
    gorulen.insert(anahtar);
    yeniden.append({anahtar + QStringLiteral(".jpg"), bayt});
  }
  if (!yeniden.isEmpty() && kavilo::zipGirdileri(kavilo::zipYaz(yeniden), istenen, kSinir) != girdiler)
    std::abort();
  return 0;
}
