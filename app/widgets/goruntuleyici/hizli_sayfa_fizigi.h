#pragma once

// Scroll physics of paged views (the shell's pages, the viewer's pages): quick to
// fling, slow to start a drag, and a drag that interrupts a fling keeps part of its
// speed. The page view adds its own snapping on top.

#include <QScrollerProperties>

#include <memory>
#include <optional>

class QObject;

namespace kavilo {

class HizliSayfaFizigi {
public:
  // Logical pixels per second and logical pixels.
  static constexpr qreal minFlingHizi = 50;
  static constexpr qreal maksFlingHizi = 4000;
  static constexpr qreal suruklemeBaslangicMesafesi = 15;
  static constexpr qreal tasinanHizOrani = 0.6;

  // On top of `taban` (absent: the scroller's defaults).
  explicit HizliSayfaFizigi(std::optional<QScrollerProperties> taban = std::nullopt);

  // A new instance layered on `taban`; this one is unchanged.
  HizliSayfaFizigi katmanla(const QScrollerProperties &taban) const { return HizliSayfaFizigi(taban); }
  const std::optional<QScrollerProperties> &taban() const { return taban_; }

  // Velocity a new drag starts with when it interrupts a fling of `flingHizi`.
  static qreal tasinanHiz(qreal flingHizi) { return tasinanHizOrani * flingHizi; }

  // The scroller properties: the base with the drag start distance and the minimum
  // and maximum velocities replaced, converted to the metres QScroller uses at `dpi`
  // logical dots per inch. QScroller has no carried-velocity setting: a drag during a
  // fling stops it there.
  QScrollerProperties ozellikler(qreal dpi) const;

  // Gives the scroller of `hedef` (a scroll area's viewport or any widget QScroller
  // drives) these properties at the screen's logical DPI.
  void uygula(QObject *hedef) const;

private:
  std::optional<QScrollerProperties> taban_;
};

} // namespace kavilo
