// Arbitrary bytes as one line on the pairing port: the line reader and the field readers
// never fail other than by refusing (SatirBicimHatasi, MesajTurHatasi), a layer they accept is 0, 1 or 2, and a pairing request
// written from what was read reads back the same.
#include "servisler/lan/json_satir_bicim.h"
#include "servisler/lan_ag/lan_eslesme_mesajlari.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

using namespace kavilo;
namespace le = kavilo::lan_eslesme;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *veri, size_t boyut) {
  const QByteArray girdi(reinterpret_cast<const char *>(veri), qsizetype(boyut));
  std::optional<QJsonObject> m;
  try {
    m = jsonSatiriCoz(girdi);
  } catch (const SatirBicimHatasi &) {
    return 0; // not UTF-8 or not JSON: the connection ends
  }
  if (!m)
    return 0;
  try {
    const QString id = le::metinOku(*m, QLatin1StringView("cihaz_id"));
    const QString ad = le::metinOku(*m, QLatin1StringView("cihaz_ad"));
    const QString kod = le::metinOku(*m, QLatin1StringView("qr_kod"));
    const std::optional<qint64> katman = le::katmanOku(*m);
    (void)le::mantikOku(*m, QLatin1StringView("onay"));
    if (katman && !le::katmanGecerliMi(*katman))
      __builtin_trap();
    if (!id.isValidUtf16() || !ad.isValidUtf16() || !kod.isValidUtf16())
      return 0;
    const std::optional<QJsonObject> geri = jsonSatiriCoz(le::pairingRequestQr(id, ad, kod, katman.value_or(0)));
    if (!geri || le::metinOku(*geri, QLatin1StringView("cihaz_id")) != id ||
        le::metinOku(*geri, QLatin1StringView("cihaz_ad")) != ad ||
        le::metinOku(*geri, QLatin1StringView("qr_kod")) != kod || le::katmanOku(*geri) != katman.value_or(0))
      __builtin_trap();
  } catch (const MesajTurHatasi &) {
  }
  return 0;
}
