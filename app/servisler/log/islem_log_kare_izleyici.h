#pragma once

// Frame timing for the operation log. Qt Widgets reports no frame timings, so they are
// measured here:
// - a 16 ms heartbeat timer stands in for the display's vsync: a tick that arrives
//   late means the event loop could not produce a frame for that long;
// - painting is timed with an application event filter on widgets' UpdateRequest and
//   Paint events: a pass starts at the first of them and ends when a marker posted at
//   that moment runs, which is after the whole repaint and flush.
// A tick that arrives 50 ms or more after it was due becomes one frame timing: vsync
// start = when the tick was due, build = the painting inside that span, raster = the
// rest up to the tick. The service turns those into slow-frame records. Runs only while
// recording is on (the heartbeat would wake the process 60 times a second otherwise).
// UI thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace kavilo {

class IslemLogKareIzleyici final : public QObject {
public:
  static constexpr int kNabizMs = 16;

  explicit IslemLogKareIzleyici(QObject *ebeveyn = nullptr);
  ~IslemLogKareIzleyici() override;

  void calistir(bool acik);
  bool calisiyor() const { return nabiz_.isActive(); }

protected:
  bool eventFilter(QObject *nesne, QEvent *olay) override;

private:
  qint64 simdiUs() const { return saat_.nsecsElapsed() / 1000; }
  void nabizGeldi();
  void boyamaBitti();

  QTimer nabiz_;
  QElapsedTimer saat_;
  qint64 sonNabizUs_ = 0;
  qint64 acikBoyamaUs_ = -1;   // start of the pass being painted, -1 when none
  qint64 araIlkBoyamaUs_ = -1; // first pass start since the last tick
  qint64 araBoyamaUs_ = 0;     // painting since the last tick
};

} // namespace kavilo
