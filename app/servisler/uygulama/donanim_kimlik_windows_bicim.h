#pragma once

// The Windows form of the machine id: the MachineGuid value as `reg query
// HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid` prints it. Kept as a pure
// function; this platform reads systemd's machine id instead.

#include <QString>

namespace kavilo::donanim_windows {

// The arguments of that `reg` call.
QStringList regArgumanlari();

// The 36 characters after "MachineGuid", white space, "REG_SZ" and white space (hex
// digits and hyphens, letter case as read), trimmed; "" when the output has none.
QString makineGuidCoz(const QString &regCiktisi);

} // namespace kavilo::donanim_windows
