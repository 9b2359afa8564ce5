#pragma once

// The per-user folders of the application on this platform.
//
// Linux: application-support is $XDG_DATA_HOME/kavilo (~/.local/share/kavilo), documents
// the XDG documents folder (~/Documents), temporary $TMPDIR or /tmp. Setting HOME and
// XDG_* before the application object is created moves all of them, so tests and a
// second instance run in folders of their own.

#include <QString>

#include <optional>

namespace kavilo {

// Sets the application's name (and an empty organisation) so that the folders above
// come out as documented. Call before the first look-up.
void uygulamaKimliginiAyarla();

namespace klasorler {

// Application-support folder; empty when the platform gives none. Not created.
QString destek();
// Documents folder; empty when the platform gives none.
QString belgeler();
// Temporary folder; never empty.
QString gecici();

// Creates `yol` with its parents. A folder created here that `sadeceKullanici` asks for
// gets owner-only rights (0700). True when the folder exists afterwards.
bool olustur(const QString &yol, bool sadeceKullanici);

// The application-support folder, created owner-only when missing; nothing on failure.
std::optional<QString> destekHazirla();

} // namespace klasorler
} // namespace kavilo
