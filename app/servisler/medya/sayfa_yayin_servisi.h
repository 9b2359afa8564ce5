#pragma once

// Whether this device is mirroring its own screen to a TV (the system's wireless display
// or screen sharing): the TV menu and the cast pill read it. Nothing in this build turns
// it on; it stays false until a mirroring road exists. UI thread only.

#include "cekirdek/akis.h"

namespace kavilo {

class SayfaYayinServisi {
public:
  static inline Gozlenebilir<bool> aktif{false};
};

} // namespace kavilo
