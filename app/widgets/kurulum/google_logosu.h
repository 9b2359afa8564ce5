#pragma once

// The Google "G" mark, drawn in code at 22 × 22 logical pixels: four stroked arcs and
// the blue bar, all from the size alone. UI thread only.

#include <QWidget>

class QPainter;

namespace kavilo {

class GoogleLogosu final : public QWidget {
  Q_OBJECT
public:
  explicit GoogleLogosu(QWidget *ust = nullptr);
  // Paints the mark into a canvas of `boyut`.
  static void ciz(QPainter &p, QSizeF boyut);

protected:
  void paintEvent(QPaintEvent *) override;
};

} // namespace kavilo
