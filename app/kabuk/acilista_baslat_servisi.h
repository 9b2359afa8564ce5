#pragma once

// Start at login.
//
// `AcilistaBaslatServisi` starts the application hidden at login when the user asked
// for it ("acilista_baslat"): here an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/kavilo.desktop, ~/.config when unset) whose Exec runs the
// executable with `--gizli`; `senkronla()` rewrites it at every start with the running
// executable, so a moved installation keeps starting. The file-manager entry is
// `MasaustuGirdisi` (kabuk/masaustu_girdisi.h); the Windows forms are in
// kabuk/kabuk_windows_bicim.h. Static members only; UI thread.

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

class TercihDeposu;

class AcilistaBaslatServisi {
public:
  AcilistaBaslatServisi() = delete;

  static void depoAyarla(TercihDeposu *depo);
  static TercihDeposu *depo();
  // The executable written into the entries (tests replace it).
  static inline std::function<QString()> program;
  // `program()` when set, else the running executable.
  static QString calisanProgram();

  static QString girdiYolu();
  static QCoro::Task<bool> acikMi();
  // Stores the choice and writes or removes the entry; true when both took. A failed
  // entry write puts the stored choice back, so the preference never claims what the
  // desktop will not do.
  static QCoro::Task<bool> ayarla(bool acik);
  static QCoro::Task<void> senkronla();
};

} // namespace kavilo
