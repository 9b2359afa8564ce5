#pragma once

// The system's audio session for a music player: the playback configuration, the
// interruptions of other programs (a call, an alarm) and the output going away (the
// headphones pulled out). The desktop sessions of Linux give an application none of
// these: `muzikIcinYapilandir` says so once and reports false, and both streams never
// emit. UI thread only.

#include "cekirdek/akis.h"

namespace kavilo {

class SesOturumu {
public:
  enum class Kesinti {
    basladi,
    bitti
  };
  // The audio output went away.
  struct CikisGitti {};

  static SesOturumu &ornek();

  // Configures the session for music (playback category, content type music, media
  // usage, focus gain). False when there is no session to configure.
  bool muzikIcinYapilandir();

  const Akis<Kesinti> &kesintiler() const { return kesintiler_; }
  const Akis<CikisGitti> &cikisGitti() const { return cikisGitti_; }

private:
  SesOturumu() = default;
  Akis<Kesinti> kesintiler_;
  Akis<CikisGitti> cikisGitti_;
};

} // namespace kavilo
