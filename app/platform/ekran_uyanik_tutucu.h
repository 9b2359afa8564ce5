#pragma once

// Keeps the display awake while a video plays or a picture is edited. While at least one
// holder asks, the desktop is asked once: org.freedesktop.ScreenSaver's Inhibit (released
// with UnInhibit and its cookie) or, without that service, the desktop portal's
// org.freedesktop.portal.Inhibit with the idle flag (8), released by closing the Request
// it hands back. The last holder to let go releases it. Without a session bus or either
// service it does nothing and says so once. UI thread.

#include <QString>

namespace kavilo {

class EkranUyanikTutucu {
public:
  // Which facility holds the display awake.
  enum class Yol {
    yok,
    ekranKoruyucu,
    portal
  };

  EkranUyanikTutucu() = delete;
  // `sahip` asks for (true) or gives up (false) the awake display; repeats are ignored.
  // `sebep` is the reason the desktop shows; the first holder's is sent.
  static void ayarla(const void *sahip, bool uyanik, const QString &sebep = QStringLiteral("Video oynatılıyor"));
  // Asks again when holders remain but nothing is held nor asked for (a refused or lost
  // request).
  static void yenile();
  // Holders asking now.
  static int sahipSayisi();
  // Whether the desktop holds the display awake for us (its answer came back).
  static bool engelliMi();
  // Whether an ask is on its way.
  static bool bekliyorMu();
  static Yol yol();
  // Tests: the named D-Bus connection to use instead of the session bus (empty: the
  // session bus). Whatever is held goes first.
  static void veriYoluAyarla(const QString &baglantiAdi);
};

} // namespace kavilo
