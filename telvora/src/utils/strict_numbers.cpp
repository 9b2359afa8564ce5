/*
 * Converts text to numbers and back without regard to the locale. The integer readers share
 * parseDecimalDigits() and its overflow test; the real ones rest on from_chars() and to_chars().
 */
#include "utils/strict_numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace telvora {

std::optional<qint64> parseDecimalDigits(QStringView text) {
  if (text.isEmpty())
    return std::nullopt;
  qint64 value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9')
      return std::nullopt;
    const int digit = c.unicode() - u'0';
    // Tested before multiplying, because signed overflow is undefined behaviour.
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<double> parseFiniteReal(QStringView text) {
  const QByteArray latin = text.toLatin1();
  if (latin.isEmpty() || latin.size() > 64)
    return std::nullopt;
  const char *begin = latin.constData();
  const char *end = begin + latin.size();
  // from_chars() does not accept a leading plus sign.
  if (*begin == '+')
    ++begin;
  double value = 0;
  const auto r = std::from_chars(begin, end, value, std::chars_format::general);
  // The whole text must be used up, so "12px" is refused.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(value))
    return std::nullopt;
  return value;
}

qint64 leadingDigitsValue(QStringView text) {
  qsizetype n = 0;
  while (n < text.size() && text[n] >= u'0' && text[n] <= u'9')
    ++n;
  // "12abc" gives 12; "abc" gives an empty run and so 0.
  return parseDecimalDigits(text.left(n)).value_or(0);
}

QString shortestRealText(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  QString out = QString::fromLatin1(buf, int(r.ptr - buf));
  // "5" becomes "5.0", while a text with an exponent stays as it is.
  if (!out.contains(u'.') && !out.contains(u'e') && std::isfinite(value))
    out += QStringLiteral(".0");
  return out;
}

} // namespace telvora
