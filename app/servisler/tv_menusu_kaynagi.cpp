/*
 * Keeps the TV menu's state in function-local statics, made on first use, and replaces the
 * information map as a whole instead of editing it in place.
 */
#include "servisler/tv_menusu_kaynagi.h"

namespace kavilo {

Gozlenebilir<bool> &TvMenusuKaynagi::acik() {
  static Gozlenebilir<bool> g(false);
  return g;
}

Gozlenebilir<AkisBilgiHaritasi> &TvMenusuKaynagi::bilgi() {
  static Gozlenebilir<AkisBilgiHaritasi> g;
  return g;
}

void TvMenusuKaynagi::kaliteSec(const QString &adres, int yukseklik) {
  const AkisBilgiHaritasi &eski = bilgi().deger();
  const auto it = eski.find(adres);
  if (it == eski.end())
    return;
  // Working on a copy leaves `eski`, and with it `it`, valid until the new map is published.
  AkisBilgiHaritasi yeni = eski;
  yeni[adres] = it->second.seciliyle(yukseklik < 0 ? 0 : yukseklik);
  bilgi().ayarla(std::move(yeni));
}

TvMenusuKaynagi::Yuvalar &TvMenusuKaynagi::yuvalar() {
  static Yuvalar y;
  return y;
}

void TvMenusuKaynagi::yuvalariBosalt(const Gozlenebilir<QStringList> *akislar) {
  if (yuvalar().akislar == akislar)
    yuvalar() = {};
}

} // namespace kavilo
