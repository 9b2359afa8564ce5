#pragma once

// The diagnostics switches: whether the recording button and the layer inspector are
// offered (`debugButonuAktif`, stored under "tani_debug_butonu_aktif"), and whether the
// inspector is on (`katmanModuAktif`, off at every start). The settings screen shows a
// switch bound to the first. Static members; UI thread.

#include "cekirdek/akis.h"

#include <qcoro/qcorotask.h>

namespace kavilo {

class TercihDeposu;

class TaniDebugYardimcisi {
public:
  TaniDebugYardimcisi() = delete;

  static Gozlenebilir<bool> &debugButonuAktif();
  static Gozlenebilir<bool> &katmanModuAktif();
  // Sets `debugButonuAktif` from the stored value (false when absent) and keeps `depo`
  // for the changes.
  static QCoro::Task<void> ayarYukle(TercihDeposu &depo);
  // Sets the flag (off also turns the inspector off), then stores it; the save's success
  // (false without a store).
  static QCoro::Task<bool> debugButonuAktifDegistir(bool aktif);
  // The store given to ayarYukle (the recording button keeps its place there), or null.
  static TercihDeposu *depo();
  // Recording off while it is on, else on.
  static void kayitToggle();
  // Flips `katmanModuAktif`; its new value.
  static bool katmanEtiketleriToggle();
};

} // namespace kavilo
