/*
 * Turns the chosen filter, effect and colour adjustments into one paint: a single colour matrix
 * plus a blur sigma. `GorunumDurumu::boya` takes the filter and effect from `FotoAyar::boya` and
 * appends the matrix of `RenkAyari`, so the adjustments act on already filtered colours.
 */
#include "turev/duzenleme/foto_ayar.h"

#include <algorithm>

namespace kavilo {

GorselBoya FotoAyar::boya(double olcekDegeri) const {
  const auto &filtreler = kKolajFiltreleri();
  const auto &efektler = kKolajEfektleri();
  const auto &f = filtreler[std::clamp<qsizetype>(filtre, 0, filtreler.size() - 1)].matris;
  const KolajEfekt &e = efektler[std::clamp<qsizetype>(efekt, 0, efektler.size() - 1)];
  GorselBoya p;
  if (e.matris)
    p.matris = f ? kolajMatrisBirlestir(*f, *e.matris) : *e.matris;
  else
    p.matris = f;
  if (e.bulaniklik > 0)
    p.sigma = e.bulaniklik * olcekDegeri;
  return p;
}

RenkMatrisi RenkAyari::matris() const {
  const double s = 1 + doygunluk;
  // Luminance weights that sum to 1. At saturation −1, s is 0 and all three rows become the same
  // grey; at 0 the matrix is the identity.
  const double lr = 0.2126 * (1 - s), lg = 0.7152 * (1 - s), lb = 0.0722 * (1 - s);
  const RenkMatrisi doy = {lr + s, lg, lb, 0, 0, lr, lg + s, lb, 0, 0, lr, lg, lb + s, 0, 0, 0, 0, 0, 1, 0};
  const double c = 1 + kontrast;
  // Keeps 128 fixed under contrast alone: at 0.5, c is 1.5 and t is −64, so 128 maps to 192 − 64 =
  // 128.
  const double t = (1 - c) * 128 + parlaklik * 100;
  const RenkMatrisi kp = {c, 0, 0, 0, t, 0, c, 0, 0, t, 0, 0, c, 0, t, 0, 0, 0, 1, 0};
  const double w = 28 * sicaklik;
  const RenkMatrisi sic = {1, 0, 0, 0, w, 0, 1, 0, 0, 0, 0, 0, 1, 0, -w, 0, 0, 0, 1, 0};
  return kolajMatrisBirlestir(kolajMatrisBirlestir(doy, kp), sic);
}

std::optional<GorselBoya> GorunumDurumu::boya(double genislik) const {
  if (etkisiz())
    return std::nullopt;
  GorselBoya p = foto.boya(genislik);
  if (renk.sifirMi())
    return p;
  const RenkMatrisi ayar = renk.matris();
  p.matris = p.matris ? kolajMatrisBirlestir(*p.matris, ayar) : ayar;
  return p;
}

} // namespace kavilo
