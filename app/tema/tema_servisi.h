#pragma once

// The theme state: the seed colour, the theme mode and the card title position, each an
// observable value loaded from and saved to the preferences store
// ("tema_rengi", "tema_modu", "tema_stili_sade").
//
// Class-level members only. Start-up awaits `baslat(depo)` once; the application root
// shows `gosterilecekTema()` (or lets `uygulamayiIzle()` apply it to qApp on every
// change). Each change operation sets its value first, so observers re-theme at once,
// then writes the preference and completes with the store's success flag. UI thread only.

#include "cekirdek/akis.h"
#include "tema/renk_semasi.h"
#include "tema/sakin_yuzey.h"

#include <QColor>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kavilo {

class TercihDeposu;
class SistemGorunumOkuyucu;

// Stored as its number under "tema_modu".
enum class TemaModu {
  sistem = 0,
  acik = 1,
  koyu = 2
};

// "sistem", "acik" or "koyu".
QString temaModuAdi(TemaModu mod);
// The mode of a stored number, clamped to 0 to 2.
TemaModu temaModuSayidan(qint64 sayi);

class TemaServisi {
public:
  TemaServisi() = delete;

  static constexpr QRgb kIlkTohum = 0xFF000000;

  static Gozlenebilir<QColor> &seedNotifier();
  static Gozlenebilir<TemaModu> &temaModuNotifier();
  static Gozlenebilir<bool> &baslikUstteNotifier();
  // The operating system's preference, kept current by the system reader.
  static Gozlenebilir<Parlaklik> &sistemParlakligi();

  // Loads the three preferences from `depo` (which outlives the process's theme use) and
  // starts following the system's light or dark preference.
  static QCoro::Task<void> baslat(TercihDeposu &depo);

  static QCoro::Task<bool> renkDegistir(QColor renk);
  static QCoro::Task<bool> temaModuDegistir(TemaModu mod);
  static QCoro::Task<bool> baslikKonumuDegistir(bool baslikUstte);

  // Lets a change's save run on without waiting; a failed save is logged (pickers).
  static void kaydiBekleme(QCoro::Task<bool> kayit);

  // The brightness a mode shows when the system prefers `sistem`.
  static Parlaklik parlaklikSec(TemaModu mod, Parlaklik sistem);
  // The theme to show now: light or dark of the seed by mode and system preference.
  static Tema gosterilecekTema();
  // Starts making, on a thread of its own, the two themes of the initial seed (light and
  // dark), so that the first `uygula` of a start finds their colour schemes made. Needs
  // no application object; call once, early.
  static void onceHesapla();
  // Applies `gosterilecekTema()` to qApp (SakinYuzey::uygula).
  static void uygula();
  // Applies now and again whenever the seed, mode, title position or system preference
  // changes, for the rest of the process.
  static void uygulamayiIzle();

  // Puts `okuyucu` in place of the desktop-portal reader (tests; call before `baslat`).
  static void sistemOkuyucuAyarla(std::unique_ptr<SistemGorunumOkuyucu> okuyucu);
  // Back to the initial values with no store and no reader (tests).
  static void sifirla();
};

} // namespace kavilo
