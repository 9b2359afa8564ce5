#pragma once

// The colour filters and effects that photos are seen through, in the collage and in the
// photo editor: 30 named filters (the first changes nothing) and ten effects, each an
// optional 4×5 colour matrix, the effects also a blur amount. Constant tables; any thread.
//
// A colour matrix is 20 reals, row-major: the rows give red, green, blue and alpha, each
// row four weights of the input red, green, blue and alpha and an offset, all on the
// 0…255 scale (the result is clamped to it).

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kavilo {

using RenkMatrisi = std::array<double, 20>;

inline constexpr RenkMatrisi kBirimMatris = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

struct KolajFiltre {
  QString ad; // shown as it stands, never translated
  std::optional<RenkMatrisi> matris;
};

struct KolajEfekt {
  QString ad;                        // the label is the text of "kolaj_efekt_" + ad
  std::optional<RenkMatrisi> matris;
  double bulaniklik = 0;             // blur σ as a fraction of the width it is given
};

// "Original" … "X-Pro II", in their fixed order.
const QList<KolajFiltre> &kKolajFiltreleri();
// "yok", "sb", "sepya", "soguk", "sicak", "kontrast", "soluk", "vintage", "negatif", "bulanik".
const QList<KolajEfekt> &kKolajEfektleri();

} // namespace kavilo
