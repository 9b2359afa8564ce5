#pragma once

// Numbers read from playlists, URLs and request heads: overflow-checked, never a guess.

#include <QString>
#include <QStringView>

#include <optional>

namespace telvora {

// Decimal digits only (no sign, no space), at most what fits in 63 bits.
std::optional<qint64> parseDecimalDigits(QStringView text);
// A finite decimal number ("12", "-3.5", "1e3"); nothing for NaN, infinities and junk.
std::optional<double> parseFiniteReal(QStringView text);
// The leading run of digits of `text` (possibly empty) as a number; 0 when it overflows.
qint64 leadingDigitsValue(QStringView text);
// The shortest text that reads back as the same number, always with a decimal point.
QString shortestRealText(double value);

} // namespace telvora
