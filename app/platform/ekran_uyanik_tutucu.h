#pragma once

// Keeps the display awake while a video plays: org.freedesktop.ScreenSaver's Inhibit
// while at least one holder asks, UnInhibit when the last one lets go. Without a session
// bus or that service it does nothing and says so once. UI thread.

#include <QString>

namespace kavilo {

class EkranUyanikTutucu {
public:
  EkranUyanikTutucu() = delete;
  // `sahip` asks for (true) or gives up (false) the awake display; repeats are ignored.
  static void ayarla(const void *sahip, bool uyanik);
  // Holders asking now.
  static int sahipSayisi();
  // Whether an inhibition is held with the desktop (a cookie came back).
  static bool engelliMi();
};

} // namespace kavilo
