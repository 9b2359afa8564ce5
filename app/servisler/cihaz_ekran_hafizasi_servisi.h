#pragma once

// Per-view markers the gallery leaves when the user leaves certain views of a device.
// A marker holds no position yet; it only records that the view was left. Process-wide,
// UI thread only.

#include <QString>

namespace kavilo {

// The gallery views that leave a marker (none is left for `dosyaGonder`).
enum class CihazEkranTuru {
  esitlenenOgeler,
  cihazGalerisi,
  alinanOgeler,
  dosyaGonder
};

class CihazEkranHafizasiServisi {
public:
  CihazEkranHafizasiServisi() = delete;

  // Records the marker of the view under `anahtar`, replacing an earlier one.
  static void kaydet(const QString &anahtar);
  // Whether a marker is recorded under `anahtar`.
  static bool kayitliMi(const QString &anahtar);
};

} // namespace kavilo
