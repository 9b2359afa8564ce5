/*
 * Chooses which cached files to delete, first by age and then by total size, and collects what the
 * database must forget about them. `onbellekTemizle` does the walk and leaves the deleting to the
 * `sil` callback; `onbellekKarari` runs the same walk with a callback that always succeeds, so
 * both follow one rule. `adayMi` filters the entries at the start, and `isaretle` records an entry
 * only after its deletion succeeded.
 */
#include "servisler/senkron/uzak_onbellek_kurali.h"

#include <algorithm>

namespace kavilo {

QString onbellekKlasorAdi(OnbellekKlasoru klasor) {
  switch (klasor) {
  case OnbellekKlasoru::uzakThumbnail:
    return QStringLiteral("thumbs/uzak");
  case OnbellekKlasoru::uzakMedya:
    return QStringLiteral("uzak_medya");
  case OnbellekKlasoru::videoProxy:
    return QStringLiteral("video_proxy_indirilen");
  case OnbellekKlasoru::videoHd:
    return QStringLiteral("video_hd_indirilen");
  case OnbellekKlasoru::videoParca:
    return QStringLiteral("video_parca_indirilen");
  case OnbellekKlasoru::sesAkis:
    return QStringLiteral("ses_akis_indirilen");
  case OnbellekKlasoru::resimSd:
    return QStringLiteral("resim_sd_indirilen");
  case OnbellekKlasoru::uzakGecici:
    return QStringLiteral("uzak_gecici");
  }
  return {};
}

const std::vector<OnbellekKlasoru> &onbellekKlasorleri() {
  static const std::vector<OnbellekKlasoru> l{OnbellekKlasoru::uzakThumbnail, OnbellekKlasoru::uzakMedya,
                                              OnbellekKlasoru::videoProxy,    OnbellekKlasoru::videoHd,
                                              OnbellekKlasoru::videoParca,    OnbellekKlasoru::sesAkis,
                                              OnbellekKlasoru::resimSd,       OnbellekKlasoru::uzakGecici};
  return l;
}

QString uzantisizAd(const QString &yol) {
  // Without a slash `lastIndexOf` gives -1, so `mid(0)` keeps the whole string.
  const QString ad = yol.mid(yol.lastIndexOf(u'/') + 1);
  const qsizetype nokta = ad.lastIndexOf(u'.');
  return nokta > 0 ? ad.left(nokta) : ad;
}

namespace {

bool adayMi(const OnbellekGirdisi &g, const QSet<QString> &cevrimdisiYollar, const QSet<QString> &korunanAnahtarlar,
            const KullanimdaMi &kullanimda) {
  // Use protects a file in whichever folder it lies, so it is asked first. The function itself is
  // tested because calling an empty `std::function` throws.
  if (kullanimda && kullanimda(g.yol))
    return false;
  switch (g.klasor) {
  case OnbellekKlasoru::uzakMedya:
    // Paths are compared as exact strings, so the set must hold them in the same form as the
    // entries do.
    return !cevrimdisiYollar.contains(g.yol);
  case OnbellekKlasoru::uzakThumbnail:
    return !korunanAnahtarlar.contains(uzantisizAd(g.yol));
  default:
    return true;
  }
}

void isaretle(const OnbellekGirdisi &g, std::size_t i, OnbellekKarari &sonuc) {
  // Indexes come in order of deletion, not ascending: the size pass can add a smaller one after a
  // larger one.
  sonuc.silinenler.push_back(i);
  sonuc.serbestBayt += g.boyut;
  if (g.klasor == OnbellekKlasoru::uzakThumbnail)
    sonuc.thumbnailAnahtarlari << uzantisizAd(g.yol);
  else if (g.klasor == OnbellekKlasoru::uzakMedya)
    sonuc.onbellekYollari << g.yol;
}

} // namespace

void onbellekTemizle(const std::vector<OnbellekGirdisi> &girdiler, qint64 simdiMs,
                     const QSet<QString> &cevrimdisiYollar, const QSet<QString> &korunanAnahtarlar,
                     const std::function<bool(const OnbellekGirdisi &)> &sil, OnbellekKarari &sonuc,
                     const KullanimdaMi &kullanimda) {
  // Candidates in listing order; those the age pass did not remove stay for the size pass.
  std::vector<std::size_t> kalanlar;
  kalanlar.reserve(girdiler.size());
  for (std::size_t i = 0; i < girdiler.size(); ++i) {
    const OnbellekGirdisi &g = girdiler[i];
    if (!adayMi(g, cevrimdisiYollar, korunanAnahtarlar, kullanimda))
      continue;
    // `sil` is called only once the age test has passed, so a file aged exactly 604,800,000 ms is
    // not touched here. An old file whose deletion fails falls through, and outside `uzakGecici`
    // the size pass may try it again.
    if (simdiMs - g.degisimMs > kOnbellekYasSiniriMs && sil(g)) {
      isaretle(g, i, sonuc);
      continue;
    }
    if (g.klasor != OnbellekKlasoru::uzakGecici)
      kalanlar.push_back(i);
  }

  // Three remaining files of 150,000,000 bytes make 450,000,000, above the limit; deleting the
  // oldest leaves 300,000,000 and the walk stops. Files that `adayMi` turned down are not in this
  // sum.
  qint64 toplam = 0;
  for (std::size_t i : kalanlar)
    toplam += girdiler[i].boyut;
  if (toplam <= kOnbellekBoyutSiniri)
    return;
  // Oldest first; equal times keep their listing order.
  std::stable_sort(kalanlar.begin(), kalanlar.end(),
                   [&](std::size_t a, std::size_t b) { return girdiler[a].degisimMs < girdiler[b].degisimMs; });
  for (std::size_t i : kalanlar) {
    if (toplam <= kOnbellekBoyutSiniri)
      break;
    const OnbellekGirdisi &g = girdiler[i];
    // A file taken into use since the first look stays (and still counts).
    if ((kullanimda && kullanimda(g.yol)) || !sil(g))
      continue;
    isaretle(g, i, sonuc);
    toplam -= g.boyut;
  }
}

OnbellekKarari onbellekKarari(const std::vector<OnbellekGirdisi> &girdiler, qint64 simdiMs,
                              const QSet<QString> &cevrimdisiYollar, const QSet<QString> &korunanAnahtarlar,
                              const KullanimdaMi &kullanimda) {
  OnbellekKarari sonuc;
  onbellekTemizle(
      girdiler, simdiMs, cevrimdisiYollar, korunanAnahtarlar, [](const OnbellekGirdisi &) { return true; }, sonuc,
      kullanimda);
  return sonuc;
}

} // namespace kavilo
