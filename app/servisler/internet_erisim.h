#pragma once

// What the reachability check and flow control ask of internet sync, as interfaces
// that internet sync implements. Until it installs itself the internet step of the
// reachability check answers false. UI thread only.

#include <QString>

#include <qcoro/qcorotask.h>

namespace kavilo {

// The internet side of reachability (implemented by the internet sync service).
class InternetErisimKaynagi {
public:
  virtual ~InternetErisimKaynagi() = default;
  // True when a data channel to the device could be borrowed from the pool of
  // authenticated channels (setting up a session first when none is usable and the
  // signalling server reports the device online) and was handed back at once; false
  // when no channel could be had. May throw; callers read an error as false.
  virtual QCoro::Task<bool> erisilebilirMi(QString cihazId) = 0;
};

// Installs the process's internet side (nullptr removes it). Not owned: it must stay
// alive while installed.
void internetErisimKaynagiAyarla(InternetErisimKaynagi *kaynak);
// The installed internet side, or nullptr.
InternetErisimKaynagi *internetErisimKaynagi();

// One internet data channel, as flow control sees it.
class VeriKanali {
public:
  virtual ~VeriKanali() = default;
  // The number of bytes queued on the channel and not yet sent. May throw.
  virtual QCoro::Task<qint64> tamponMiktari() = 0;
  // The queued amount the channel reported last (0 before any report).
  virtual qint64 sonBildirilenTampon() const = 0;
};

} // namespace kavilo
