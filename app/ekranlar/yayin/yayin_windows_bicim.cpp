/*
 * Returns one constant settings URI, and needs no input or state.
 */
#include "ekranlar/yayin/yayin_windows_bicim.h"

namespace kavilo::yayin_windows {

QString yansitmaAyarlariUri() { return QStringLiteral("ms-settings-connectabledevices:devicediscovery"); }

} // namespace kavilo::yayin_windows
