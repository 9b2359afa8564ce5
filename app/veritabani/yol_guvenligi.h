#pragma once

// Relative paths that come from other devices (index entries, transfers, backups).
//
// A peer names a file by a path relative to one of its folders. Before such a path is
// stored, joined to a local folder or used to open or write a file, it goes through
// guvenliGoreliYol(): the answer is the path in the one form the code uses ('/' as the
// separator), or nothing when the path could leave the folder it is meant for or is
// not a relative path at all. Callers refuse the entry (or the whole message) on
// nothing; they never try to repair it.

#include <QString>

#include <optional>

namespace kavilo {

// The relative path with '\' turned into '/', when it is safe to join to a folder:
// not empty, not absolute ("/x", "//server/x"), no drive letter ("C:", "C:/x"), no
// NUL character, no empty segment ("a//b", trailing '/'), and no "." or ".." segment.
// Nothing otherwise. The segments themselves are kept byte for byte.
std::optional<QString> guvenliGoreliYol(const QString &yol);

} // namespace kavilo
