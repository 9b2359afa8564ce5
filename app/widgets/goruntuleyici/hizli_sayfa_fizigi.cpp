/*
 * Turns pixel-based drag and fling limits into the metres QScroller expects and sets them on a
 * target's scroller, leaving the other base metrics as they were.
 */
#include "widgets/goruntuleyici/hizli_sayfa_fizigi.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScroller>
#include <QWidget>

namespace kavilo {

namespace {
constexpr qreal _metreInc = 0.0254;
} // namespace

HizliSayfaFizigi::HizliSayfaFizigi(std::optional<QScrollerProperties> taban) : taban_(std::move(taban)) {}

QScrollerProperties HizliSayfaFizigi::ozellikler(qreal dpi) const {
  QScrollerProperties o = taban_.value_or(QScrollerProperties());
  // A dpi of zero or less counts as 96, where the 15 pixel drag start becomes 15 × 0.0254 / 96,
  // about 0.004 m.
  const qreal metre = _metreInc / (dpi > 0 ? dpi : 96);
  o.setScrollMetric(QScrollerProperties::DragStartDistance, suruklemeBaslangicMesafesi * metre);
  o.setScrollMetric(QScrollerProperties::MinimumVelocity, minFlingHizi * metre);
  o.setScrollMetric(QScrollerProperties::MaximumVelocity, maksFlingHizi * metre);
  return o;
}

void HizliSayfaFizigi::uygula(QObject *hedef) const {
  qreal dpi = 96;
  if (auto *w = qobject_cast<QWidget *>(hedef); w && w->screen())
    dpi = w->screen()->logicalDotsPerInch();
  else if (QGuiApplication::primaryScreen())
    dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
  // QScroller creates the target's scroller here if it has none yet.
  QScroller::scroller(hedef)->setScrollerProperties(ozellikler(dpi));
}

} // namespace kavilo
