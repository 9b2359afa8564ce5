#pragma once

// The full download of a paired device's item into the remote media cache, shared by the
// viewer's video, image and document pages: a backed-up copy here first (no transfer),
// else the owner's file over the LAN when it is seen there and its address did not fail
// in the last 45 s, else over the internet sync's data channel (20 s to get a channel),
// into "uzak_medya/<device id>" under a free name. The item's row then names the copy
// (yerelOnbellekYolu), and what came from the owner goes into the access log. Every step
// is logged under "HD[<uuid>]: ". UI thread.

#include "veritabani/kayitlar.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kavilo {

class Veritabani;

namespace uzak_indirme {

struct Secenekler {
  // The transfer services' own full-size progress stays untouched (images).
  bool sessiz = false;
  // Bytes received and the total, on either road.
  std::function<void(qint64 alinan, qint64 toplam)> ilerleme;
  // Asked after every step: false gives up there (the screen went), nothing more is
  // written.
  std::function<bool()> suruyor;
};

// The item is fetched over the LAN now: a last address, the owner seen on the LAN, and
// that address not failed in the last 45 s.
bool lanUygunMu(const Oge &oge, const Cihaz &cihaz);

// The path of the copy the item's row names afterwards, or none (no device row or token,
// every road failed, or given up).
QCoro::Task<std::optional<QString>> indir(Veritabani &db, Oge oge, Secenekler s);

} // namespace uzak_indirme

} // namespace kavilo
