/*
 * Keeps the two process-wide observables as function-local statics and posts an event by
 * publishing a rebuilt list.
 */
#include "servisler/aktarim_olaylari.h"

#include "cekirdek/saat.h"

namespace kavilo::aktarim {

Gozlenebilir<QList<AktarimOlayi>> &olaylar() {
  static Gozlenebilir<QList<AktarimOlayi>> o;
  return o;
}

Gozlenebilir<std::optional<AktarimIslemi>> &islem() {
  static Gozlenebilir<std::optional<AktarimIslemi>> i;
  return i;
}

void olay(const QString &metin, bool hata, bool medya) {
  const qint64 simdi = saat().simdiMs();
  QList<AktarimOlayi> liste;
  // Expiry happens while posting: an event made at 1000 ms is kept at 5999 and dropped at 6000.
  for (const auto &o : olaylar().deger())
    if (simdi - o.zaman < kOlayOmruMs)
      liste << o;
  liste << AktarimOlayi{metin, hata, medya, saat().simdiMs()};
  olaylar().ayarla(std::move(liste));
}

} // namespace kavilo::aktarim
