// Arbitrary bytes as one datagram on the discovery port: the reader never fails other
// than by giving none, a beacon it accepts has a non-empty id and name, and a beacon
// written from what it read reads back the same (a lone surrogate, which JSON escapes
// can name, has no UTF-8 form and is left out of that check).
#include "servisler/lan_ag/lan_kesif_isareti.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace kavilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  const std::optional<lan_kesif::Isaret> i = lan_kesif::isaretOku(girdi);
  if (!i)
    return 0;
  if (i->id.isEmpty() || i->ad.isEmpty())
    __builtin_trap();
  if (!i->id.isValidUtf16() || !i->ad.isValidUtf16())
    return 0;
  const QByteArray yazilan = lan_kesif::isaretYaz(i->id, i->ad);
  // Escapes the input left out can make the written beacon longer than the reader takes.
  if (yazilan.size() > lan_kesif::kEnUzunIsaret)
    return 0;
  const std::optional<lan_kesif::Isaret> geri = lan_kesif::isaretOku(yazilan);
  if (!geri || *geri != *i)
    __builtin_trap();
  return 0;
}
