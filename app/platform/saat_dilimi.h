#pragma once

// While TZ is unset, glibc checks /etc/localtime again (a stat) on every conversion to
// local time: about 3 µs each, 300 ms for the dates of 100 000 item rows. Pointing TZ at
// that same file (":/etc/localtime", glibc's and Qt's name for the default zone) makes
// it read once. A change of the system zone while the program runs is then seen at the
// next start.

#include <QByteArray>

#include <optional>

namespace kavilo::platform {

// The TZ value to set, if any: only when TZ is unset and the default zone file exists
// (an empty TZ means UTC to glibc and is left alone).
std::optional<QByteArray> sabitSaatDilimiDegeri(const char *tz, bool varsayilanDosyaVar);

// Applies the rule above to this process. Call first thing in main(), before threads.
void yerelSaatDiliminiSabitle();

} // namespace kavilo::platform
