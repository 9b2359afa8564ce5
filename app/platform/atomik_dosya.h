#pragma once

// Atomic file writes: the data goes to a temporary file in the target's folder, is
// flushed to disk and then renamed over the target, so a reader sees the old or the
// new content, never a mix. Thread-safe (no shared state).

#include <QByteArray>
#include <QString>

namespace kavilo {

// Writes `veri` to `yol` atomically. `sadeceKullanici` makes the file owner-only (0600).
// On failure returns false and, when `hata` is given, a reason.
bool atomikYaz(const QString &yol, const QByteArray &veri, bool sadeceKullanici, QString *hata = nullptr);

} // namespace kavilo
