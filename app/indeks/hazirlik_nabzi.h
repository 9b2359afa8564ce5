#pragma once

// The preparation pulse: the moment long preparation work last reported progress. The
// indexer stamps it on every step that makes progress; its watchdog compares the time
// since the last stamp against its own limit. Lives for the process. UI thread only.

#include <QDateTime>

namespace kavilo {

class HazirlikNabzi {
public:
  HazirlikNabzi() = delete;

  // The last stamp, as a local date-time. Before the first stamp it is the moment it
  // was first read (and stays that until stamped).
  static QDateTime sonIlerleme();
  // Stamps the pulse with the current time of `saat()` and returns it.
  static QDateTime nabiz();
};

} // namespace kavilo
