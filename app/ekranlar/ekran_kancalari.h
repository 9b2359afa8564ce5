#pragma once

// What screens need of the shell without depending on it: pushing a page over the
// current ones, closing a pushed page, and the window's full-screen state. The shell's
// navigator installs these when it is made; until then a screen that pushes writes one
// line and does nothing. UI thread only.

#include "cekirdek/akis.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kavilo {

struct EkranKancalari {
  // Pushes `sayfa` (taken over) as a full page.
  std::function<void(QWidget *sayfa)> it;
  // Closes the pushed page `sayfa`; false when it is not on the stack.
  std::function<bool(QWidget *sayfa)> kapat;
  // Switches the window's full screen and completes when it is done.
  std::function<QCoro::Task<void>(bool acik)> tamEkranDegistir;
  // Whether the window is in full screen (absent: never).
  Gozlenebilir<bool> *tamEkran = nullptr;
};

EkranKancalari &ekranKancalari();

// The home's cards and screens push their screens through this (the navigator's push by
// default; tests catch the pages). Without a push hook the page is deleted (logged once).
void anasayfaEkranIt(QWidget *sayfa);

// Completes once `nesne` is destroyed (at once for null): how a pusher waits for its page.
QCoro::Task<void> yokOluncaBekle(QObject *nesne);

// A pushed page that hears back requests (Escape, Alt+Left, the mouse's back button)
// before the navigator pops it: true when it handled the request itself and stays.
class GeriYakalayan {
public:
  virtual ~GeriYakalayan() = default;
  virtual bool geriYakala() = 0;
};

} // namespace kavilo
