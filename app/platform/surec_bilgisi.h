#pragma once

// Facts about this process that the operation log reads: its resident memory and the
// current call stack. Thread-safe.

#include <QString>

#include <optional>

namespace kavilo {

// The process's resident set size in bytes (Linux: /proc/self/statm); nothing when it
// cannot be read.
std::optional<qint64> surecYerlesikBellek();

// The calling thread's stack, one frame a line, innermost first, without this function
// and the `atla` frames above it. Names are demangled where the symbols allow.
QString yiginIzi(int atla = 0);

} // namespace kavilo
