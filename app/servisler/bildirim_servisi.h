#pragma once

// The application's desktop notifications (MasaustuBildirimci on the session bus) with
// the chosen notification sound (BildirimSesiServisi).
//
// A notification is silent on the desktop ("suppress-sound") while our own sound plays,
// which it then plays; with "sistem" chosen the desktop plays its own. A click reaches
// `etkilesim` with the notification's payload and no action; an action with its key.
// Conversation notifications carry "iletisim:{device id}" or "grup:{group id}". Nothing
// here raises: a notification the bus cannot show is dropped. A notification response
// for a process that has gone gets no answer; the stored pending action
// ("bekleyen_bildirim_aksiyon") is only read by the root view. Static members; UI thread.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kavilo {

class MasaustuBildirimci;

class BildirimServisi {
public:
  BildirimServisi() = delete;

  // Start-up step 20 (once; the sound was read by BildirimSesiServisi::baslat).
  static void baslat();
  static bool basladiMi();
  // The notifier (tests give one over a private bus); none: one over the session bus,
  // made on first use.
  static void bildirimciAyarla(MasaustuBildirimci *bildirimci);
  static MasaustuBildirimci *bildirimci();
  // Tests: not started, no notifier.
  static void sifirla();

  // Shows a notification and returns at once.
  static void masaustuBildir(QString baslik, QString govde, QString payload);
  // A notification with actions (key, label) besides the click; its id, none when not
  // shown.
  static QCoro::Task<std::optional<uint>> eylemliBildir(QString baslik, QString govde, QString payload,
                                                        std::vector<std::pair<QString, QString>> eylemler);
  // Withdraws one notification of this process.
  static void geriCek(uint id);
  // The conversation and group services' hook.
  static void iletisimBildirimi(QString cihazId, QString baslik, QString govde, QString kumeId = {});

  // A click (no action) or an action of a notification; set by the root view.
  static inline std::function<void(QString payload, std::optional<QString> eylem, uint id)> etkilesim;
};

} // namespace kavilo
