#pragma once

// The pairing-settings restore's marks: that the signed-in account's pairings must be
// restored, and its scope (own devices only, or everything from a start time). Kept in
// memory and in the preferences "eslesme_geri_yukleme_gerekli",
// "eslesme_geri_yukleme_sadece_kendi" and "eslesme_geri_yukleme_baslangic"; a failing
// write is ignored; without the settings store (`ayarlar`) they live in memory only. The setup sets them after a sign-in; the restore itself, the backup
// and their start come with the service's other half. UI thread only.

#include <QtGlobal>

namespace kavilo {

class EslesmeAyarYedekServisi {
public:
  EslesmeAyarYedekServisi() = delete;

  // A restore is needed, of everything until the scope says otherwise.
  static void geriYuklemeGerekliIsaretle();
  // Own devices only (start 0), or everything from now (saat(), ms since the epoch).
  static void geriYuklemeKapsami(bool sadeceKendi);

  static bool geriYuklemeGerekli();
  static bool sadeceKendi();
  static qint64 baslangicMs();
};

} // namespace kavilo
