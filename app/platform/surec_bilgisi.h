#pragma once

// Facts about this process that the operation log reads: its resident memory and the
// current call stack. Thread-safe.

#include <QString>

#include <optional>

namespace kavilo {

// The process's resident set size in bytes (Linux: /proc/self/statm); nothing when it
// cannot be read.
std::optional<qint64> surecYerlesikBellek();

// The process's peak resident set size in bytes since it started or since the last
// `surecTepeBellegiSifirla` (Linux: "VmHWM" of /proc/self/status); nothing when unknown.
std::optional<qint64> surecTepeBellek();

// Sets the peak back to the present resident size (Linux: "5" to /proc/self/clear_refs),
// so a later `surecTepeBellek` measures only what came after. False when refused.
bool surecTepeBellegiSifirla();

// The calling thread's stack, one frame a line, innermost first, without this function
// and the `atla` frames above it. Names are demangled where the symbols allow.
QString yiginIzi(int atla = 0);

} // namespace kavilo
