#pragma once

// The duration of a network entry as the screens see it. libmpv gives a stream whose
// length is not declared (an HLS playlist without EXT-X-ENDLIST, sliding or still
// growing; a radio stream) the last demuxed timestamp as its duration, which grows as
// the stream comes in. Such an entry is live, reported as duration zero: no slider, no
// saved position, no resume.
//
// A duration counts as declared once it runs ahead of what has been demuxed (both read
// at the same moment), or once playback reached the end. An estimate is the last demuxed
// timestamp itself, never ahead of the demuxer; a declared length runs ahead of it by at
// least the last frame's duration even when the whole stream is already demuxed. Until
// then the entry counts as live. A duration that grows by more than a second, before or
// after that, makes the entry live for the rest of its play. Start over (sifirla) for
// every entry.

#include <QtGlobal>

#include <optional>

namespace kavilo {

class AgSuresi {
public:
  enum class Karar {
    belirsiz,    // nothing known yet: reported as live
    bildirilmis, // the stream declares its length
    canli        // an estimate that grows: live
  };
  static constexpr double kPaySn = 1.0;    // growth that makes an entry live
  static constexpr double kOndeSn = 0.005; // how far ahead a declared length stands

  void sifirla();
  // One look: `sure` libmpv's duration and `tamponSonu` the last demuxed timestamp (both
  // in seconds, none while unknown), `sonda` whether playback is at the end. Returns the
  // duration to report in microseconds (0: live, or not known yet). No duration starts
  // over.
  qint64 bak(std::optional<double> sure, std::optional<double> tamponSonu, bool sonda);
  Karar karar() const { return karar_; }

private:
  Karar karar_ = Karar::belirsiz;
  std::optional<double> ilk_; // the first duration seen for this entry
  double bildirilen_ = 0;
};

} // namespace kavilo
