#pragma once

// Atomic file writes: the data goes to a temporary file in the target's folder, every
// write is checked, the file is synced to disk and only then renamed over the target
// (the folder is synced after the rename). A reader sees the old or the new content,
// never a mix, and a write that fails anywhere (a full disk, a file-size limit, an I/O
// error) leaves the old file as it was and removes the temporary one.
//
// Nothing is buffered between the writer and the file: a write that does not reach the
// file whole fails at once, so no error can hide in a final flush. A link at the target
// is followed: the file it points to is replaced and the link stays.
//
// The new file gets the old one's permissions, or 0666 less the umask for a new one;
// `sadeceKullanici` makes it owner-only (0600) either way. Thread-safe (no shared state).

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace kavilo {

// Writes `veri` to `yol` atomically. On failure returns false and, when `hata` is
// given, a reason.
bool atomikYaz(const QString &yol, const QByteArray &veri, bool sadeceKullanici, QString *hata = nullptr);

// Atomically writes what `yazici` writes into the device it is given (an encoder that
// streams, for instance). The content counts only when `yazici` returns true and every
// write into the device went through whole; otherwise the old file stays. The device
// is open for writing only, and sequential.
bool atomikYaz(const QString &yol, const std::function<bool(QIODevice &)> &yazici, bool sadeceKullanici,
               QString *hata = nullptr);

namespace atomik_test {
// Called with the target's path once the new content is synced, right before the rename
// (a test stops the process there). Set only while no write runs.
inline std::function<void(const QString &hedef)> yerineKoymadan;
} // namespace atomik_test

} // namespace kavilo
