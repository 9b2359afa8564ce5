#pragma once

// Avahi's main-loop interface (AvahiPoll) on Qt's event loop: a watch of a descriptor is
// a pair of QSocketNotifiers, a time-out a single-shot QTimer. The Avahi client library
// then runs on the UI thread without a thread of its own.
//
// Avahi's time-outs are absolute instants of the system clock, so they are kept on
// QTimer and not on saat(). A callback may free or update its own watch or time-out.
// UI thread only; the object must outlive every client made on its poll.

#include <memory>

struct AvahiPoll;

namespace kavilo {

class AvahiQtYoklayici {
public:
  AvahiQtYoklayici();
  ~AvahiQtYoklayici();
  AvahiQtYoklayici(const AvahiQtYoklayici &) = delete;
  AvahiQtYoklayici &operator=(const AvahiQtYoklayici &) = delete;

  // The table of functions that Avahi calls.
  const AvahiPoll *poll() const;

  // Watches and time-outs not freed yet.
  int acikIzlemeSayisi() const;
  int acikZamanAsimiSayisi() const;

  struct Ic;

private:
  std::unique_ptr<Ic> ic_;
};

} // namespace kavilo
