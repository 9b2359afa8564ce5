#pragma once

// The permission to read the user's media. A desktop here has no such permission: it
// always counts as present, so `eksik` stays false, the banner (widgets/medya_izni_bandi)
// takes no space and `iste` answers true without running its callback. The logic is
// written for a platform that asks: the system's answer (`Cevap`) and the dialog are
// injected, so both are tested here. UI thread only.

#include "cekirdek/akis.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class MedyaIzinServisi {
public:
  // The system's answer to "may the application read media?"; unset: tamMi.
  using Cevap = std::function<QCoro::Task<bool>()>;
  // Shows the dialog that sends the user to the system settings: true for
  // "izin_ayarlari_ac", false for "dokuman_izin_sonra".
  using Dialog = std::function<QCoro::Task<bool>()>;

  MedyaIzinServisi() = delete;

  // True while the permission is known to be missing; false at start.
  static Gozlenebilir<bool> &eksik();
  // The permission is present: always, on this platform.
  static QCoro::Task<bool> tamMi();
  // Refreshes `eksik`; runs `geriCagri` when the permission was missing and is now
  // present.
  static QCoro::Task<void> kontrolEt(std::function<void()> geriCagri, Cevap cevap = {});
  // Asks for the permission: present at once, true without the callback; granted now,
  // the callback and true; still missing, `eksik` set, the dialog shown (when given)
  // and false.
  static QCoro::Task<bool> iste(Dialog dialog, std::function<void()> geriCagri, Cevap cevap = {});
};

} // namespace kavilo
