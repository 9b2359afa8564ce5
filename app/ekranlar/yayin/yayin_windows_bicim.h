#pragma once

// The Windows form of opening the system's screen mirroring: the settings page that
// connects to a wireless display. Kept as it is written there; this platform shows the
// mirroring instructions instead. Pure.

#include <QString>

namespace kavilo::yayin_windows {

QString yansitmaAyarlariUri();

} // namespace kavilo::yayin_windows
