#pragma once

// The colour scheme of a theme: the Material Design 3 colour roles, and the standard
// tonal-spot scheme derived from one seed colour (hct.h does the colour maths).

#include <QColor>

namespace kavilo {

// Light or dark: which of the two themes a record belongs to.
enum class Parlaklik {
  acik,
  koyu
};

// One colour per role. Role names are the standard ones of the dynamic colour system;
// widgets read them by name.
struct RenkSemasi {
  Parlaklik parlaklik = Parlaklik::acik;

  QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;

  QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
  QColor surfaceDim, surfaceBright;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh, surfaceContainerHighest;

  QColor outline, outlineVariant;
  QColor shadow, scrim;
  QColor inverseSurface, inverseOnSurface, inversePrimary;
  QColor surfaceTint;

  bool koyu() const { return parlaklik == Parlaklik::koyu; }

  // The tonal-spot scheme of `seed` (alpha ignored) for the brightness: primary from the
  // seed's hue at chroma 36, secondary at chroma 16, tertiary 60° further at chroma 24,
  // neutrals at chroma 6 and 8, error at hue 25 chroma 84; each role is one tone of its
  // palette (primary 40 in light, 80 in dark, …).
  static RenkSemasi tonalSpot(const QColor &seed, Parlaklik parlaklik);

  bool operator==(const RenkSemasi &) const = default;
};

} // namespace kavilo
