#pragma once

// The folder keys of day labels that name another device's folder. A label of this
// device is keyed by its watched folder's path; a label received from a paired device
// by "uzak:" + the device's id + "/" + the last segment of that device's folder path
// (for example uzak:3f2a…/Camera). The gallery looks labels up by these keys, the sync
// clients store received labels under them, and deleting a device removes its keys.
// Plain functions, any thread.

#include <QString>

namespace kavilo {

// The last non-empty segment of a path split at every "/" and "\"; "" when none.
QString klasorSonAd(const QString &yol);

// "uzak:" + `cihazId` + "/" + `klasorAdi`.
QString uzakEtiketAnahtari(const QString &cihazId, const QString &klasorAdi);

} // namespace kavilo
