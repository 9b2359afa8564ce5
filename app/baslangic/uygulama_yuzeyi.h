#pragma once

// What the host program gives the application to draw in: the main window it made and
// the area inside it that the application fills.
//
// The host owns the window; the application may show, hide, resize and restyle it (the
// host keeps no state about that). The window stays hidden until the application puts
// its root view in, so a start that ends early (another copy is running) never shows
// one. UI thread only.

#include <functional>

class QWidget;

namespace kavilo {

class UygulamaYuzeyi {
public:
  virtual ~UygulamaYuzeyi() = default;

  // The top-level window.
  virtual QWidget *pencere() = 0;
  // The widget the root view goes into, when the host has one to give before
  // kokGorunumuKoy: a root view made as its child is styled and laid out once, in place.
  virtual QWidget *kokEbeveyni() { return nullptr; }
  // Makes `kok` fill the window's client area (the window takes it over) and shows
  // the window for its first frame.
  virtual void kokGorunumuKoy(QWidget *kok) = 0;
  // Runs `f` once after the window's first frame has been drawn; at once (on the next
  // event-loop turn) when that has happened already.
  virtual void ilkKaredenSonra(std::function<void()> f) = 0;
};

} // namespace kavilo
