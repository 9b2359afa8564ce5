#pragma once

// What the conversation service's sources share about the folders of received files:
// canonical containment and making a folder inside the root. Plain functions, any thread.

#include <QString>

namespace kavilo::iletisim_klasor {

// Whether `yol` lies inside `kok`, comparing whole components of canonical paths (both
// must exist).
bool altindaMi(const QString &yol, const QString &kok);

// Creates `klasor` below `kok` one level at a time; false as soon as a level (existing or
// made) does not lie canonically inside `kok`, so nothing is made through a link out.
bool icindeOlustur(const QString &kok, const QString &klasor);

} // namespace kavilo::iletisim_klasor
