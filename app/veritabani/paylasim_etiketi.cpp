/*
 * Shared albums are tied to a device by name alone, so both lookups rebuild the label and match
 * only while the album's name carries the current one.
 */
#include "veritabani/paylasim_etiketi.h"

namespace kavilo {

QString paylasimEtiketi(const Cihaz &cihaz) {
  const QString kullanici = cihaz.kullaniciAdi.trimmed();
  if (!kullanici.isEmpty())
    return u'@' + kullanici;
  const QString ad = cihaz.ad.trimmed();
  if (!ad.isEmpty())
    return ad;
  return QStringLiteral("Cihaz");
}

bool cihazinPaylasilanAlbumu(const Album &album, const Cihaz &cihaz) {
  // Devices with equal labels match the same albums; user name " u1 " matches "Tatil · @u1".
  return album.paylasimModu && album.ad.endsWith(QStringLiteral(" · ") + paylasimEtiketi(cihaz));
}

std::optional<Album> paylasilanAlbumuBul(const std::vector<Album> &albumler, const Cihaz &cihaz,
                                         const QString &albumAdi) {
  const QString ad = albumAdi + QStringLiteral(" · ") + paylasimEtiketi(cihaz);
  // Names must be equal, case included; with duplicates, the order of `albumler` decides.
  for (const Album &a : albumler)
    if (a.paylasimModu && a.ad == ad)
      return a;
  return std::nullopt;
}

} // namespace kavilo
