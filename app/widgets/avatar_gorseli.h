#pragma once

// A round avatar: the person's photo cropped to the circle, or their initials.

#include <QString>

namespace kavilo {

namespace detail {
// Initials of a name: "?" for a blank name, the first two user-perceived characters
// of a single word, else the first character of the first and of the last word;
// upper-cased. Words are split at runs of (Unicode) white space.
QString _basHarfler(const QString &ad);
} // namespace detail

} // namespace kavilo
