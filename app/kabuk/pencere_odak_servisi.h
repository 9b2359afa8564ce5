#pragma once

// Brings the main window to the front: shows it when it is hidden or minimised, raises
// it and asks for the focus. A desktop may refuse the focus (Wayland compositors do
// unless the request carries an activation token); that is logged, not hidden.

class QWidget;

namespace kavilo {

class PencereOdakServisi {
public:
  PencereOdakServisi() = delete;

  // The main window (set by start-up); oneGetir() without an argument acts on it.
  static void pencereAyarla(QWidget *pencere);
  static void oneGetir(QWidget *pencere = nullptr);
};

} // namespace kavilo
