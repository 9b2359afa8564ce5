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

// A private working folder `alt` (one segment) under the application's cache folder
// (QStandardPaths::CacheLocation: on disk, not the memory-backed runtime folder, since
// what is put there can be large). The cache folder and `alt` are created 0700 when
// missing; both must be real folders (not links) of this user, and are set to 0700. Files
// put there should be 0600. Nothing when any of that fails.
std::optional<QString> ozelOnbellek(const QString &alt);

// Whether `yol` is a folder (not a link to one) owned by this user.
bool kendiKlasorumuzMu(const QString &yol);

} // namespace klasorler
} // namespace kavilo
