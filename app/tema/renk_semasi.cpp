#include "tema/renk_semasi.h"

#include "tema/hct.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kavilo {

namespace {

RenkSemasi tonalSpotHesapla(QRgb seed, Parlaklik parlaklik);

} // namespace

RenkSemasi RenkSemasi::tonalSpot(const QColor &seed, Parlaklik parlaklik) {
  // The palettes' tone searches take a good part of a millisecond, and the same few
  // schemes are asked for again and again (the current theme, its previews, a theme
  // applied at start-up twice): the last ones made are kept, for every thread, so that
  // a scheme made ahead on a worker (TemaServisi::onceHesapla) serves the UI thread.
  struct Kayit {
    QRgb seed;
    Parlaklik parlaklik;
    RenkSemasi sema;
  };
  constexpr std::size_t kEnFazla = 8;
  static std::mutex kilit;
  static std::vector<Kayit> son;
  const QRgb anahtar = seed.rgb(); // alpha ignored, as the scheme ignores it
  {
    const std::lock_guard<std::mutex> k(kilit);
    const auto it = std::find_if(son.begin(), son.end(),
                                 [&](const Kayit &k) { return k.seed == anahtar && k.parlaklik == parlaklik; });
    if (it != son.end()) {
      std::rotate(son.begin(), it, it + 1); // most recent first
      return son.front().sema;
    }
  }
  // Made outside the lock: two threads asking for one new scheme at once make it twice.
  RenkSemasi sema = tonalSpotHesapla(anahtar, parlaklik);
  const std::lock_guard<std::mutex> k(kilit);
  const bool varmis = std::any_of(son.begin(), son.end(),
                                  [&](const Kayit &k) { return k.seed == anahtar && k.parlaklik == parlaklik; });
  if (!varmis) {
    if (son.size() == kEnFazla)
      son.pop_back();
    son.insert(son.begin(), Kayit{anahtar, parlaklik, sema});
  }
  return sema;
}

namespace {

RenkSemasi tonalSpotHesapla(QRgb seed, Parlaklik parlaklik) {
  const hct::Hct kaynak = hct::Hct::argbden(seed);
  const double hue = kaynak.hue;
  const hct::TonalPalet birincil(hue, 36.0), ikincil(hue, 16.0), ucuncul(hct::dereceyiDuzelt(hue + 60.0), 24.0),
      notr(hue, 6.0), notrVaryant(hue, 8.0), hata(25.0, 84.0);
  const bool k = parlaklik == Parlaklik::koyu;
  // Tone of a role: `a` in the light scheme, `d` in the dark one.
  auto ton = [k](const hct::TonalPalet &p, double a, double d) { return QColor::fromRgb(p.ton(k ? d : a)); };

  RenkSemasi s;
  s.parlaklik = parlaklik;
  s.primary = ton(birincil, 40, 80);
  s.onPrimary = ton(birincil, 100, 20);
  s.primaryContainer = ton(birincil, 90, 30);
  s.onPrimaryContainer = ton(birincil, 10, 90);
  s.secondary = ton(ikincil, 40, 80);
  s.onSecondary = ton(ikincil, 100, 20);
  s.secondaryContainer = ton(ikincil, 90, 30);
  s.onSecondaryContainer = ton(ikincil, 10, 90);
  s.tertiary = ton(ucuncul, 40, 80);
  s.onTertiary = ton(ucuncul, 100, 20);
  s.tertiaryContainer = ton(ucuncul, 90, 30);
  s.onTertiaryContainer = ton(ucuncul, 10, 90);
  s.error = ton(hata, 40, 80);
  s.onError = ton(hata, 100, 20);
  s.errorContainer = ton(hata, 90, 30);
  s.onErrorContainer = ton(hata, 10, 90);

  s.surface = ton(notr, 98, 6);
  s.onSurface = ton(notr, 10, 90);
  s.surfaceVariant = ton(notrVaryant, 90, 30);
  s.onSurfaceVariant = ton(notrVaryant, 30, 80);
  s.surfaceDim = ton(notr, 87, 6);
  s.surfaceBright = ton(notr, 98, 24);
  s.surfaceContainerLowest = ton(notr, 100, 4);
  s.surfaceContainerLow = ton(notr, 96, 10);
  s.surfaceContainer = ton(notr, 94, 12);
  s.surfaceContainerHigh = ton(notr, 92, 17);
  s.surfaceContainerHighest = ton(notr, 90, 22);

  s.outline = ton(notrVaryant, 50, 60);
  s.outlineVariant = ton(notrVaryant, 80, 30);
  s.shadow = ton(notr, 0, 0);
  s.scrim = ton(notr, 0, 0);
  s.inverseSurface = ton(notr, 20, 90);
  s.inverseOnSurface = ton(notr, 95, 20);
  s.inversePrimary = ton(birincil, 80, 40);
  s.surfaceTint = s.primary;
  return s;
}

} // namespace

} // namespace kavilo
