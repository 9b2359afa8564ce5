#pragma once

// The process-wide transfer events and bulk progress that any part of the program
// posts and the transfer panel shows: the recent short messages (kept 5 s) and the
// progress of one long operation. One value each for the process; concurrent writers of
// the progress overwrite each other and the first to finish clears it. UI thread only.

#include "cekirdek/akis.h"

#include <QList>
#include <QString>

#include <optional>

namespace kavilo {

struct AktarimOlayi {
  QString metin;
  bool hata = false;
  bool medya = false;
  qint64 zaman = 0; // epoch ms of creation (the application clock)
  bool operator==(const AktarimOlayi &) const = default;
};

struct AktarimIslemi {
  QString metin;
  int tamam = 0;
  int toplam = 0;
  bool operator==(const AktarimIslemi &) const = default;
};

namespace aktarim {

inline constexpr qint64 kOlayOmruMs = 5000;

Gozlenebilir<QList<AktarimOlayi>> &olaylar();
Gozlenebilir<std::optional<AktarimIslemi>> &islem();
// Drops the events 5 s old or older (saat()), appends the new one and publishes the
// list (always a fresh list, so every post notifies).
void olay(const QString &metin, bool hata = false, bool medya = false);

} // namespace aktarim

} // namespace kavilo
